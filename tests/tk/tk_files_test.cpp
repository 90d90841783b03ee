#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/test_env.hpp"
#include "tk/tk_files.hpp"

namespace {

std::string cwd() { return std::filesystem::current_path().string(); }

// Runs the check in a child process that has dropped root's privileges when the tests run as
// root, which ignores permission bits; returns the child's result.
bool as_unprivileged(bool (*check)(const std::string&), const std::string& path) {
    if (::geteuid() != 0) return check(path);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(2);
        _exit(check(path) ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "cannot drop privileges";
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

}  // namespace

TEST(tk_files, file_exist_by_mode) {
    vkp::test::scratch_dir dir;
    std::ofstream(dir / "rw.txt") << "x";
    std::ofstream(dir / "ro.txt") << "x";
    ::chmod((dir / "ro.txt").c_str(), 0444);
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_TRUE(tk_is_file_exist(dir / "rw.txt", tk_file_mode_read_write));
    EXPECT_TRUE(tk_is_file_exist(dir / "rw.txt", tk_file_mode_read));
    EXPECT_TRUE(tk_is_file_exist(dir / "ro.txt", tk_file_mode_read));
    EXPECT_TRUE(tk_is_file_exist(dir / "ro.txt", 0));
    EXPECT_FALSE(tk_is_file_exist(dir / "absent.txt", tk_file_mode_read));
    EXPECT_FALSE(tk_is_file_exist(dir.path(), tk_file_mode_read));  // a directory is no file
    EXPECT_TRUE(
        as_unprivileged([](const std::string& p) { return tk_is_file_exist(p, tk_file_mode_read); }, dir / "ro.txt"));
    EXPECT_FALSE(as_unprivileged([](const std::string& p) { return tk_is_file_exist(p, tk_file_mode_read_write); },
                                 dir / "ro.txt"));
}

TEST(tk_files, path_exist_leaves_current_directory_alone) {
    vkp::test::scratch_dir dir;
    std::filesystem::create_directory(dir / "sub");
    std::ofstream(dir / "file") << "x";
    const std::string before = cwd();
    EXPECT_TRUE(tk_is_path_exist(dir / "sub"));
    EXPECT_FALSE(tk_is_path_exist(dir / "missing"));
    EXPECT_FALSE(tk_is_path_exist(dir / "file"));
    EXPECT_TRUE(tk_is_path_exist(""));
    EXPECT_EQ(cwd(), before);
}

TEST(tk_files, cwd_guard_restores_directory) {
    vkp::test::scratch_dir dir;
    const std::string before = cwd();
    {
        tk_cwd_guard guard(dir.path().string());
        EXPECT_TRUE(guard.changed());
        EXPECT_EQ(cwd(), std::filesystem::canonical(dir.path()).string());
    }
    EXPECT_EQ(cwd(), before);
    {
        tk_cwd_guard guard((dir / "missing").string());
        EXPECT_FALSE(guard.changed());
        EXPECT_EQ(cwd(), before);
    }
    EXPECT_EQ(cwd(), before);
}
