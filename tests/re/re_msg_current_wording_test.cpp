// The messages today's servers and client library send get the same advice as the old wording.
#include <gtest/gtest.h>

#include "re/re_msg_converter.hpp"

TEST(re_msg_current_wording, server_and_client_texts_of_today_get_the_advice) {
    struct {
        const re_msg_entry* table;
        std::size_t count;
        const char* message;
        // Index in the table of the entry expected to match this message.
        std::size_t entry;
    } cases[] = {
        {re_connection_messages, 4, "Access denied for user 'me'@'localhost' (using password: YES)", 0},
        {re_connection_messages, 4, "Can't connect to server on '127.0.0.1' (115)", 1},
        {re_connection_messages, 4, "Can't connect to MySQL server on '127.0.0.1:3306' (111)", 1},
        {re_connection_messages, 4, "Unknown server host 'nohost' (-2)", 2},
        {re_connection_messages, 4, "Unknown MySQL server host 'nohost' (-2)", 2},
        {re_connection_messages, 4, "Host '10.0.0.9' is not allowed to connect to this MariaDB server", 3},
        {re_conversion_messages, 3, "Access denied for user 'me'@'localhost' to database 'shop'", 2},
        {re_conversion_messages, 3, "BLOB/TEXT column 'notes' used in key specification without a key length", 1},
    };
    for (const auto& c : cases) {
        // The count is passed explicitly: 4 connection entries, 3 conversion entries.
        const re_msg_converter converter(c.count, c.table);
        const re_msg_entry& e = c.table[c.entry];
        // The expected text comes from the entry itself: in replace mode the advice alone,
        // otherwise the message, a newline and the advice.
        const std::string expected =
            e.mode == re_msg_replace ? std::string(e.advice) : std::string(c.message) + "\n" + e.advice;
        EXPECT_EQ(converter.convert(c.message), expected) << c.message;
    }
}
