/*
 * Tests re_msg_converter, which takes a table of message entries and returns the server's text
 * with advice either appended to it or put in its place when an entry matches, and unchanged
 * otherwise. Two tables are checked case by case, then the trace written for each entry tried, the
 * assertions for a null table or message, and a two-million-character input.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "re/re_msg_converter.hpp"
#include "support/assertion_text.hpp"
#include "support/test_env.hpp"
#include "tk/tk_exception.hpp"
#include "tk/tk_log.hpp"

namespace {

using vkp::test::assertion_text;

// Matched whole: the second case adds one trailing space and gets the text back unchanged.
const std::string duplicate_text =
    "The changes you requested to the table were not successful because they would create duplicate values "
    "in the index, primary key, or relationship.  Change the data in the field or fields that contain "
    "duplicate data, remove the index, or redefine the index to permit duplicate entries and try again.";

// This entry replaces the message, so the expected result is this advice alone, with no copy of
// the message.
const std::string duplicate_advice =
    "Duplicate field values being used for an unique index were found\n"
    "in the source database. You can edit the database in order to\n"
    "resolve the conflict manually or restart the program using\n"
    "\"Skip converting indexes\" option for this database.\n";

}  // namespace

TEST(re_msg_converter, conversion_table) {
    const re_msg_converter converter(re_conversion_messages);
    // With an extra "s" appended this text no longer matches, so the entry must end where the
    // message ends.
    const std::string blob = "BLOB column 'notes' used in key specification without a key length";
    // The user and database names vary, yet the expected advice is appended; its "\r\n" is kept
    // exactly as the table holds it.
    const std::string denied = "Access denied for user: 'ann@localhost' to database 'shop'";
    struct {
        std::string message;
        std::string expected;
    } cases[] = {
        {duplicate_text, duplicate_advice},
        {duplicate_text + " ", duplicate_text + " "},
        {blob, blob + "\nYou can edit the corresponding index in order to resolve the conflict\n"
                      "manually or restart the program with \"Skip converting indexes\"\ncheckbox selected.\n"},
        {blob + "s", blob + "s"},
        {denied,
         denied + "\nAsk your system administrator to grant you necessary privileges\r\nto write into the database."},
        {"Table 'x' is full", "Table 'x' is full"},
        {"", ""},
    };
    // Streaming the message names the failing case; the empty message must come back empty.
    for (const auto& c : cases) EXPECT_EQ(converter.convert(c.message), c.expected) << c.message;
}

TEST(re_msg_converter, connection_table) {
    const re_msg_converter converter(re_connection_messages);
    const std::string check =
        "Check to verify that MySQL server is launched and\nthe correct host/port values were given.";
    struct {
        std::string message;
        std::string expected;
    } cases[] = {
        {"Access denied for user: 'ann@pc' (Using password: YES)",
         "Access denied for user: 'ann@pc' (Using password: YES)\nAsk your system administrator to grant you "
         "necessary privileges\nto connect to the target MySQL server."},
        {"Can't connect to MySQL server on 'db' (10061)", "Can't connect to MySQL server on 'db' (10061)\n" + check},
        {"Unknown MySQL Server Host 'nohost' (11001)", "Unknown MySQL Server Host 'nohost' (11001)\n" + check},
        {"Host 'pc' is not allowed to connect to this MySQL Server",
         "You are not allowed to connect to the specified MySQL server.\nAsk your system administrator to grant "
         "you necessary privileges\nto create new databases on target MySQL server."},
        {"Lost connection", "Lost connection"},
    };
    for (const auto& c : cases) EXPECT_EQ(converter.convert(c.message), c.expected) << c.message;
}

TEST(re_msg_converter, traces_each_try_and_guards_contracts) {
    vkp::test::scratch_dir dir;
    {
        // Traces at level 2 to a file in the scratch directory, so the converter's trace lines can
        // be read back.
        tk_logger log((dir / "t.log").string(), true, 2, false);
        // "nothing" matches none of the 4 connection entries, so each is tried in turn, traced as
        // "Try 0 of 4" through "Try 3 of 4".
        re_msg_converter(re_connection_messages).convert("nothing");
        // Binary mode keeps the "\r\n" line ends as written.
        std::ifstream in(dir / "t.log", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        EXPECT_EQ(s.str(),
                  "re_msg_converter::re_msg_converter(4 items)\r\nre_msg_converter::convert(nothing)\r\n"
                  "Try 0 of 4\r\nTry 1 of 4\r\nTry 2 of 4\r\nTry 3 of 4\r\n");
    }
    // A count of 2 with a null table trips the constructor's assertion; its captured text must
    // equal the what() of a tk_mail_assertion built with the same arguments.
    EXPECT_EQ(assertion_text([] { re_msg_converter(2, nullptr); }), tk_mail_assertion("re_msgco", 27).what());
    // A null message trips convert's assertion even when the table is empty.
    EXPECT_EQ(assertion_text([] { re_msg_converter(0, nullptr).convert(static_cast<const char*>(nullptr)); }),
              tk_mail_assertion("re_msgco", 37).what());
    // Zero entries with a null table are accepted, and every message then comes back as given.
    EXPECT_EQ(re_msg_converter(0, nullptr).convert("kept"), "kept");
}

TEST(re_msg_converter, very_long_message_comes_back_unchanged) {
    // Starts like the BLOB entry but lacks the rest of its wording, so the converter must get
    // through two million quote characters and return the text unchanged.
    const std::string huge = "BLOB column '" + std::string(2'000'000, '\'') + "' used in key";
    EXPECT_EQ(re_msg_converter(re_conversion_messages).convert(huge), huge);
}
