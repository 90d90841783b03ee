// The lock one run holds on a destination: a second taker is refused and told the holder's
// process id, the kernel frees it when the holder dies however it ends, and the lock file goes
// with its holder.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <system_error>

#include "support/test_env.hpp"
#include "tk/tk_file_lock.hpp"

using vkp::test::scratch_dir;

TEST(TkFileLock, SecondTakerLearnsTheHolderAndTheFileGoesWithIt) {
    scratch_dir dir;
    const std::string path = (dir / "shop.mdb.lock").string();
    {
        tk_file_lock first(path);
        ASSERT_TRUE(first.held());
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), std::to_string(::getpid()) + "\n");

        tk_file_lock second(path);
        EXPECT_FALSE(second.held());
        EXPECT_EQ(second.holder(), ::getpid());
        EXPECT_TRUE(std::filesystem::exists(path)) << "a refused taker leaves the holder's file";
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    tk_file_lock again(path);
    EXPECT_TRUE(again.held());
}

// A holder killed outright (no destructor runs) leaves its file, but not its lock.
TEST(TkFileLock, KilledHolderReleasesTheLock) {
    scratch_dir dir;
    const std::string path = (dir / "shop.mdb.lock").string();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    if (child == 0) {
        tk_file_lock held(path);
        char c = held.held() ? 'y' : 'n';
        (void)::write(ready[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    {
        tk_file_lock busy(path);
        EXPECT_FALSE(busy.held());
        EXPECT_EQ(busy.holder(), child);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    tk_file_lock taken(path);
    EXPECT_TRUE(taken.held());
}

TEST(TkFileLock, AFolderThatCannotHoldItRaises) {
    scratch_dir dir;
    try {
        tk_file_lock lock((dir / "no" / "such.lock").string());
        FAIL() << "no error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENOENT);
    }
}
