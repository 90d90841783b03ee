// The one way the system replaces a file: a temporary file beside it, renamed over it when
// complete; nothing left behind by a failure; stale temporary files of dead processes removed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support/test_env.hpp"
#include "tk/tk_atomic_file.hpp"

using vkp::test::scratch_dir;

namespace {

std::string content(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> names_in(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The id of a process that has ended (a child that exited and was reaped).
pid_t dead_pid() {
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

void touch(const std::filesystem::path& file) { std::ofstream(file) << "x"; }

}  // namespace

TEST(TkAtomicFile, CommitReplacesAndAnUncommittedFileLeavesNothing) {
    scratch_dir dir;
    auto target = dir / "settings.reg";
    touch(target);
    {
        tk_atomic_file file(target.string(), 0600);
        EXPECT_EQ(file.temp_path(), (dir / (".settings.reg." + std::to_string(::getpid()) + ".0.tmp")).string());
        file.write_all("half");
        EXPECT_EQ(content(target), "x") << "the old content stays until commit";
    }
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"settings.reg"});
    EXPECT_EQ(content(target), "x");

    tk_write_file_atomically(target.string(), "new content", 0600);
    EXPECT_EQ(content(target), "new content");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u) << "a file asked for 0600 is readable by no one else";
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"settings.reg"});

    // Two writers of one process at once get two temporary names.
    tk_atomic_file a(target.string()), b(target.string());
    EXPECT_NE(a.temp_path(), b.temp_path());
}

TEST(TkAtomicFile, MissingFolderIsAnErrorNumber) {
    scratch_dir dir;
    try {
        tk_write_file_atomically((dir / "no" / "such.txt").string(), "x");
        FAIL();
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENOENT);
    }
}

// A temporary file is stale when no writer holds its lock, whatever process id its name
// carries: one whose id is still in use (reused, or a writer in another PID namespace that has
// died) goes, one being written (by a tk_atomic_file, or locked by another opener) stays.
TEST(TkAtomicFile, StaleTemporaryFilesAreThoseNoWriterHolds) {
    scratch_dir dir;
    const std::string dead = std::to_string(dead_pid()), alive = std::to_string(::getppid());
    const std::vector<std::string> kept = {
        ".shop.mdb." + dead + ".x.tmp",  // not our pattern
        "shop.mdb." + dead + ".0.tmp",   // not hidden
        "." + dead + ".0.tmp",           // no name
        "shop.mdb",
    };
    for (const auto& name : kept) touch(dir / name);
    touch(dir / (".shop.mdb." + dead + ".0.tmp"));
    touch(dir / (".a.b.c.mdb." + dead + ".12.tmp"));
    touch(dir / (".unheld.mdb." + alive + ".0.tmp"));
    std::filesystem::create_directory(dir / (".folder." + dead + ".0.tmp"));
    const std::string locked = ".locked.mdb." + dead + ".0.tmp";
    touch(dir / locked);
    int holder = ::open((dir / locked).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    tk_atomic_file writing((dir / "busy.mdb").string());

    EXPECT_EQ(tk_remove_stale_temp_files(dir.path().string()), 3);
    std::vector<std::string> expected = kept;
    expected.push_back(".folder." + dead + ".0.tmp");
    expected.push_back(locked);
    expected.push_back(std::filesystem::path(writing.temp_path()).filename());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(dir.path()), expected);
    ::close(holder);
    writing.discard();
    EXPECT_EQ(tk_remove_stale_temp_files(dir.path().string()), 1) << "its holder has let it go";
}
