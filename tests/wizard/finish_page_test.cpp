// The finish page's list of failed databases: per database its name, then its messages one per
// line (a message's advice, wrapped for a narrow box, flows again), then an empty line.
#include <gtest/gtest.h>

#include "wizard/finish_page.hpp"
#include "wizard/progress_page.hpp"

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

// What became of each database, one entry each in the run's order, and the details with the
// log's path.
TEST(FinishPageResults, EachOutcomeWithItsFileAndFigures) {
    using outcome = database_result::outcome;
    const std::vector<database_result> results{
        {"shop", outcome::converted, "/out/shop.mdb", "/out/shop.mdb", 2, 1234567, ""},
        {"one", outcome::converted, "/out/one.mdb", "/out/one.mdb", 1, 1, ""},
        {"bad", outcome::failed, "/out/bad.mdb", "/out/bad.partial.mdb", 1, 3, "Table codes: duplicate\nAdvice."},
        {"lost", outcome::failed, "/no/lost.mdb", "", 0, 0, "Destination path does not exist.\nPlease verify."},
        {"kept", outcome::skipped, "/out/kept.mdb", "/out/kept.mdb", 0, 0, ""},
        {"big", outcome::interrupted, "/out/big.mdb", "/out/big.partial.mdb", 4, 100, ""},
        {"early", outcome::interrupted, "/out/early.mdb", "", 0, 0, ""},
    };
    EXPECT_EQ(
        finish_page::results_text(results),
        "shop: converted into /out/shop.mdb (2 tables, 1,234,567 rows)\n"
        "one: converted into /out/one.mdb (1 table, 1 row)\n"
        "bad: failed (/out/bad.mdb) - Table codes: duplicate\n    what was converted is kept in /out/bad.partial.mdb\n"
        "lost: failed (/no/lost.mdb) - Destination path does not exist.\n"
        "kept: skipped; /out/kept.mdb already exists and was left as it was\n"
        "big: interrupted; what was converted is kept in /out/big.partial.mdb\n"
        "early: interrupted");

    struct details_case {
        std::uint64_t left_empty, left_out;
        std::string log, shown;
    };
    const std::vector<details_case> cases{
        {0, 0, "", ""},
        {0, 0, "/logs/run.log", "Log file: /logs/run.log"},
        {3, 0, "/logs/run.log",
         "Values left empty (row too large for Access): 3\nDetails are in the log file: /logs/run.log"},
        {0, 2, "",
         "Items Access cannot hold, left out (indexes, relationships, expressions): 2\nCheck 'Write results into "
         "logfile' in Advanced mode to learn which ones."},
    };
    for (const auto& c : cases) EXPECT_EQ(finish_page::details_text(c.left_empty, c.left_out, c.log), c.shown) << c.log;
}

// What the progress page says while no rows move.
TEST(ProgressPhase, SaysWhatIsGoingOn) {
    progress_snapshot now;
    now.table = "orders";
    now.file = "/out/shop.mdb";
    const std::vector<std::pair<progress_phase, std::string>> cases{
        {progress_phase::idle, ""},
        {progress_phase::reading_table, "Reading table 'orders' from the server..."},
        {progress_phase::copying_rows, ""},
        {progress_phase::adding_relationships, "Adding the relationships between the tables..."},
        {progress_phase::writing_file, "Building the indexes and writing the file /out/shop.mdb..."},
    };
    for (const auto& [phase, text] : cases) {
        now.phase = phase;
        EXPECT_EQ(phase_text(now), text);
    }
}

}  // namespace
}  // namespace vkp::test
