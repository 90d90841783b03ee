#include <gtest/gtest.h>

#include <unistd.h>

#include "support/test_env.hpp"
#include "tk/tk_exception.hpp"
#include "tk/tk_files.hpp"
#include "tk/tk_fname.hpp"
#include "tk/tk_module.hpp"

TEST(tk_fname, splits_absolute_paths) {
    struct {
        const char* path;
        const char* dir;
        const char* name;
        const char* ext;
    } cases[] = {
        {"/home/ann/shop.mdb", "/home/ann/", "shop", ".mdb"},
        {"/home/ann/archive.tar.gz", "/home/ann/", "archive.tar", ".gz"},
        {"/home/ann/README", "/home/ann/", "README", ""},
        {"/home/ann/.profile", "/home/ann/", "", ".profile"},
        {"/home/ann/", "/home/ann/", "", ""},
        {"/", "/", "", ""},
        {"//home//./ann/../bob/x.vkp", "/home/bob/", "x", ".vkp"},
        {"/../x.log", "/", "x", ".log"},
        {"/home/ann/..", "/home/", "", ""},
    };
    for (const auto& c : cases) {
        const tk_fname f(c.path);
        EXPECT_EQ(f.drive(), "") << c.path;
        EXPECT_EQ(f.dir(), c.dir) << c.path;
        EXPECT_EQ(f.name(), c.name) << c.path;
        EXPECT_EQ(f.ext(), c.ext) << c.path;
        EXPECT_EQ(f.get_full_path(), std::string(c.dir) + c.name + c.ext) << c.path;
        EXPECT_EQ(f.get_dir(), c.dir) << c.path;
    }
}

TEST(tk_fname, relative_path_resolves_against_current_directory) {
    vkp::test::scratch_dir dir;
    tk_cwd_guard guard(dir.path().string());
    ASSERT_TRUE(guard.changed());
    EXPECT_EQ(tk_fname("sub/run.log").get_full_path(), dir.path().string() + "/sub/run.log");
    EXPECT_EQ(tk_fname("./run.log").get_dir(), dir.path().string() + "/");
}

TEST(tk_fname, set_ext_with_or_without_dot) {
    tk_fname a("/x/prog"), b("/x/prog.exe"), c("/x/prog.exe");
    a.set_ext("log");
    b.set_ext(".log");
    c.set_ext("");
    EXPECT_EQ(a.get_full_path(), "/x/prog.log");
    EXPECT_EQ(b.get_full_path(), "/x/prog.log");
    EXPECT_EQ(c.get_full_path(), "/x/prog");
}

TEST(tk_fname, empty_path_is_the_program_without_name) {
    const tk_fname self("");
    const tk_fname module(tk_get_module_name());
    EXPECT_EQ(self.dir(), module.dir());
    EXPECT_EQ(self.ext(), module.ext());
    EXPECT_EQ(self.name(), "");
    EXPECT_EQ(tk_get_module_dir(), module.get_dir());
    EXPECT_EQ(module.name(), "test_tk");
}

TEST(tk_fname, null_and_overlong_paths_are_assertions) {
    EXPECT_THROW(tk_fname(static_cast<const char*>(nullptr)), tk_mail_assertion);
    EXPECT_THROW(tk_fname("/" + std::string(5000, 'a')), tk_mail_assertion);
}
