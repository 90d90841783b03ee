// The destination of one database: what it refuses before anything is written, the lock that
// keeps a second writer out, and the rename of the finished partial file over the old one.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "converter/destination_file.hpp"
#include "support/test_env.hpp"
#include "tk/tk_exception.hpp"

using vkp::test::scratch_dir;

namespace {

std::string content(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// The refusal's message for the path, or "" when the destination was accepted.
std::string refusal(const std::filesystem::path& path, const std::vector<destination_file::own_file>& own = {}) {
    try {
        destination_file d(path.string(), own);
        return "";
    } catch (const tk_exception& e) {
        return e.what();
    }
}

}  // namespace

TEST(DestinationFile, PartialAndLockNames) {
    EXPECT_EQ(destination_file::partial_path_of("/x/Shop.MDB"), "/x/Shop.partial.mdb");
    EXPECT_EQ(destination_file::partial_path_of("/x/shop"), "/x/shop.partial.mdb");
    EXPECT_EQ(destination_file::lock_path_of("/x/shop.mdb"), "/x/shop.mdb.lock");
}

TEST(DestinationFile, PathsThatMustNotBeWrittenAreRefusedByWhatTheyAre) {
    scratch_dir dir;
    std::filesystem::create_directory(dir / "folder.mdb");
    ASSERT_EQ(::mkfifo((dir / "pipe.mdb").c_str(), 0644), 0);
    write(dir / "run.vkp", "[MySQL settings]\n");
    write(dir / "run.log", "log\n");
    ASSERT_EQ(::link((dir / "run.vkp").c_str(), (dir / "linked.mdb").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "run.log").c_str(), (dir / "pointing.mdb").c_str()), 0);
    std::filesystem::create_directory(dir / "p.partial.mdb");
    const std::vector<destination_file::own_file> own = {{"the profile being run", (dir / "run.vkp").string()},
                                                         {"the log file being written", (dir / "run.log").string()}};
    const std::string missing = "Destination path does not exist.\nPlease verify the correct path was given.";
    const struct {
        std::filesystem::path path;
        std::string message;
        std::filesystem::path named = {};  // the path the message names, when not the destination
    } cases[] = {
        {dir / "folder.mdb", "The destination is a directory and cannot be written."},
        {"/dev/null", "The destination is a device and cannot be written."},
        {dir / "pipe.mdb", "The destination is a FIFO (named pipe) and cannot be written."},
        {dir / "linked.mdb", "The destination is the profile being run."},
        {dir / "pointing.mdb", "The destination is the log file being written."},
        {dir / "run.log", "The destination is the log file being written."},
        {dir / "p.mdb", "The destination's partial file is a directory and cannot be written.", dir / "p.partial.mdb"},
        {dir / "no" / "x.mdb", missing + "\nFolder: " + (dir / "no").string()},
        {"", missing},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal(c.path, own), c.message + "\nDestination: " + (c.named.empty() ? c.path : c.named).string());
    EXPECT_EQ(content(dir / "run.log"), "log\n");
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe.mdb"));
    EXPECT_EQ(refusal(dir / "fine.mdb", own), "");
}

// Held for the whole database: a second taker is refused naming the lock and this process; the
// partial file replaces the old one only by commit; the lock file goes with its holder.
TEST(DestinationFile, LockedUntilCommittedAndReleased) {
    scratch_dir dir;
    const auto dest = dir / "shop.mdb", partial = dir / "shop.partial.mdb", lock = dir / "shop.mdb.lock";
    write(dest, "old");
    write(partial, "left by an earlier run");
    {
        destination_file first(dest.string(), {});
        EXPECT_TRUE(first.exists());
        EXPECT_EQ(refusal(dest), "Another run (process " + std::to_string(::getpid()) +
                                     ") is converting into this file; its lock is " + lock.string() +
                                     ".\nDestination: " + dest.string());
        first.remove_leftover_partial();
        EXPECT_FALSE(std::filesystem::exists(partial));
        write(partial, "new");
        EXPECT_EQ(content(dest), "old");
        first.commit();
        EXPECT_EQ(content(dest), "new");
        EXPECT_FALSE(std::filesystem::exists(partial));
        EXPECT_TRUE(std::filesystem::exists(lock));
    }
    EXPECT_FALSE(std::filesystem::exists(lock));
}
