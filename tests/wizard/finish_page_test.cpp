// The finish page's list of failed databases: per database its name, then its messages one per
// line (a message's advice, wrapped for a narrow box, flows again), then an empty line.
#include <gtest/gtest.h>

#include "wizard/finish_page.hpp"

namespace vkp::test {
namespace {

TEST(FinishPageErrorList, MessagesOnLinesOfTheirOwnAdviceFlowing) {
    struct list_case {
        const char* what;
        std::map<std::string, std::string> errors;
        std::string shown;
    };
    const std::vector<list_case> cases{
        {"a failed table: where, the engine's text, the advice, the rows kept, the partial file",
         {{"shop",
           "Table codes, row id=2: The changes were not successful.\nDuplicate field values were found\nin the source "
           "database. Restart the program using\n\"Skip converting indexes\" option.\nRows of the table written before "
           "the failure, kept in the file: 1\nWhat was converted is kept as /tmp/shop.partial.mdb."}},
         "shop:\r\nTable codes, row id=2: The changes were not successful.\r\nDuplicate field values were found in the "
         "source database. Restart the program using \"Skip converting indexes\" option.\r\nRows of the table written "
         "before the failure, kept in the file: 1\r\nWhat was converted is kept as /tmp/shop.partial.mdb.\r\n\r\n"},
        {"two databases in the list's order; a line feed in a name and a trailing one",
         {{"b\nc", "Lost.\n"}, {"a", "Server 127.0.0.1:3306: gone\nReconnect. Then\nretry."}},
         "a:\r\nServer 127.0.0.1:3306: gone Reconnect. Then retry.\r\n\r\nb c:\r\nLost. \r\n\r\n"},
        {"a run's failure outside any database carries an empty name",
         {{"", "The DAO engine could not be loaded."}},
         ":\r\nThe DAO engine could not be loaded.\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(finish_page::error_list_text(c.errors), c.shown);
    }
}

}  // namespace
}  // namespace vkp::test
