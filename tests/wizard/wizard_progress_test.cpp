// The progress page at the moments of a run that a real conversion passes too quickly to stop
// at: the ticks of the real timer read a replayed progress record, and the percentages come
// from the driver's own formulas.
#include <QProgressBar>
#include <QTest>

#include "converter/progress_record.hpp"
#include "gui/wizard_shell.hpp"
#include "wizard/progress_page.hpp"
#include "wizard/wizard_program.hpp"
#include "wizard_fixture.hpp"

namespace vkp::test {
namespace {

// A moment holds the counters the replayed record reports, followed by the bar values and label
// texts the page must then show.
struct moment {
    const char* what;
    std::uint32_t databases_done, databases_total, tables_done, tables_total, records_done, records_total;
    std::string database, table;
    int database_bar, total_bar;
    std::string table_text, database_text;
};

using WizardProgress = wizard_test;

TEST_F(WizardProgress, BarsAndTextsAtTheMomentsOfARun) {
    REQUIRE_SERVER();
    auto profile = write_profile("none.vkp", {});
    // At 300 characters, the name is longer than the 255-character limit that the label text is
    // cut to.
    std::string long_name(300, 't');
    const std::vector<moment> moments{
        {"one of three done, 2 of 4 tables, between tables", 1, 3, 2, 4, 0, 0, "shop", "", 50, 49, "",
         "Converting database 'shop'"},
        {"half of the third table", 1, 3, 2, 4, 50, 100, "shop", "orders", 62, 49, "Processing table 'orders'",
         "Converting database 'shop'"},
        {"a database without tables", 1, 3, 0, 0, 0, 0, "empty", "", 100, 33, "", "Converting database 'empty'"},
        {"a name too long for the text is cut", 1, 3, 0, 1, 0, 10, "shop", long_name, 0, 33,
         ("Processing table '" + long_name).substr(0, 255), "Converting database 'shop'"},
        {"between databases", 2, 3, 0, 0, 0, 0, "", "", 100, 66, "", "Converting database ''"},
        {"the last database's end before its counters are reset", 2, 3, 4, 4, 0, 0, "last", "", 100, 99, "",
         "Converting database 'last'"},
    };

    wizard_program program(profile.string());
    wizard_shell& shell = program.shell();
    // now starts at the first moment, so ticks that run before the loop already read valid
    // counters.
    moment now = moments.front();
    bool done = false;
    // Every tick of the page's timer calls this source, which captures now and done by reference,
    // so setting them in the loop changes what the next tick reads.
    program.progress().set_progress_source([&] {
        progress_snapshot s;
        // Once done is set, the record reads three of three databases with no tables, which is the
        // state that moves the page on with the total bar at 100.
        std::uint32_t databases_done = done ? 3 : now.databases_done;
        std::uint32_t tables_total = done ? 0 : now.tables_total;
        s.database_percent =
            progress_database_percent(now.tables_done, tables_total, now.records_done, now.records_total);
        s.total_percent = progress_total_percent(databases_done, now.databases_total, now.tables_done, tables_total);
        s.table = now.table;
        s.database = now.database;
        s.records_done = now.records_done;
        s.records_total = now.records_total;
        return s;
    });
    int code = run_wizard(program, [&] {
        ASSERT_TRUE(wait_for_page(shell, 106));
        auto& database_bar = dynamic_cast<QProgressBar&>(control(shell, 106, 1321));
        auto& total_bar = dynamic_cast<QProgressBar&>(control(shell, 106, 1322));
        for (const moment& m : moments) {
            SCOPED_TRACE(m.what);
            now = m;
            // The labels change on a tick, so the test waits up to 5 seconds for both texts before
            // it reads the bars set on that same tick.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    return label_text(shell, 106, 1309) == m.database_text &&
                           label_text(shell, 106, 1308) == m.table_text;
                },
                5000));
            EXPECT_EQ(database_bar.value(), m.database_bar);
            EXPECT_EQ(total_bar.value(), m.total_bar);
            // No moment may end the page. Even four of four tables in the last database gives a
            // total of 99, not 100.
            EXPECT_EQ(current_page(shell), 106);
        }
        // The counters reset and the last database counted: the next tick reads 100 and moves on.
        done = true;
        EXPECT_TRUE(wait_for_page(shell, 107, 5000));
        EXPECT_EQ(total_bar.value(), 100);
        // The timer stops once the finish page is shown, so nothing reads the source after the run
        // ends.
        EXPECT_FALSE(shell.timer_running());
        press_finish(shell);
    });
    EXPECT_EQ(code, wizard_exit_finished);
}

}  // namespace
}  // namespace vkp::test
