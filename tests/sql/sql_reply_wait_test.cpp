#include "sql/sql_reply_wait.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace {

struct socket_pair {
    int ends[2]{-1, -1};
    socket_pair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0); }
    ~socket_pair() {
        close(ends[0]);
        close(ends[1]);
    }
    void reply() const { ASSERT_EQ(write(ends[1], "x", 1), 1); }
    void drain() const {
        char byte;
        ASSERT_EQ(read(ends[0], &byte, 1), 1);
    }
};

TEST(SqlReplyWait, SeesAReplyAndRestsAfterRepeatedMisses) {
    if (std::thread::hardware_concurrency() <= 1) GTEST_SKIP() << "one processor: the wait never looks";
    socket_pair pair;
    sql_reply_wait wait;
    pair.reply();
    EXPECT_TRUE(wait.before_read(pair.ends[0]));
    pair.drain();

    // A miss or two and then a reply: still looking.
    EXPECT_FALSE(wait.before_read(pair.ends[0]));
    EXPECT_FALSE(wait.before_read(pair.ends[0]));
    pair.reply();
    EXPECT_TRUE(wait.before_read(pair.ends[0]));
    pair.drain();

    // Misses in a row: the wait rests for a while, even when a reply is there, then looks again.
    for (unsigned k = 0; k < sql_reply_wait::misses_before_rest; ++k) EXPECT_FALSE(wait.before_read(pair.ends[0]));
    pair.reply();
    for (unsigned k = 0; k < sql_reply_wait::rest_statements; ++k) ASSERT_FALSE(wait.before_read(pair.ends[0]));
    EXPECT_TRUE(wait.before_read(pair.ends[0]));

    // No socket (a closed connection): nothing to look at.
    EXPECT_FALSE(wait.before_read(-1));
}

}  // namespace
