// Cancel while a long table is being converted: the question, No lets the conversion go on,
// Yes stops the worker between two rows, long before the table's end, says where the partial
// file is kept, and the wizard closes.
#include <QTest>
#include <QWizard>

#include <chrono>
#include <cstdlib>

#include "gui/wizard_shell.hpp"
#include "wizard/progress_page.hpp"
#include "wizard/wizard_program.hpp"
#include "wizard_fixture.hpp"

namespace vkp::test {
namespace {

constexpr std::uint32_t big_rows = 200000;

using WizardCancel = wizard_test;

TEST_F(WizardCancel, YesStopsTheConversionBetweenRowsAndTheWizardCloses) {
    REQUIRE_SERVER();
    std::string big = create_database(
        "big",
        "CREATE TABLE big (id INT NOT NULL PRIMARY KEY, a VARCHAR(100), b VARCHAR(100), c CHAR(32), d DATETIME,\n"
        "                  e DECIMAL(12,2), f DOUBLE);\n"
        "INSERT INTO big SELECT seq, REPEAT(CHAR(65 + seq % 26), 90), CONCAT('row ', seq, REPEAT('x', 80)), MD5(seq),\n"
        "  '2024-01-01' + INTERVAL seq SECOND, seq / 100, seq * 1.5 FROM seq_1_to_" +
            std::to_string(big_rows) + ";");
    auto profile = write_profile("big.vkp", {{big, (dir() / "big.mdb").string()}});
    // Paced so that the table takes a few seconds however fast the machine is.
    struct paced_copy {
        paced_copy() { ::setenv("VKP_TEST_PACE_ROWS_MS", "20", 1); }
        ~paced_copy() { ::unsetenv("VKP_TEST_PACE_ROWS_MS"); }
    } paced;

    wizard_program program(profile.string());
    ASSERT_TRUE(program.profile_mode());
    wizard_shell& shell = program.shell();
    const progress_record& progress = program.driver().progress();
    std::uint32_t done_at_no = 0;
    std::uint32_t done_at_yes = 0;
    std::chrono::steady_clock::time_point yes_at;
    int code = run_wizard(program, [&] {
        ASSERT_TRUE(wait_for_page(shell, 106));
        // The next tick shows the table, the database and the rows.
        ASSERT_TRUE(QTest::qWaitFor([&] { return label_text(shell, 106, 1308) == "Processing table 'big'"; }, 60000));
        EXPECT_EQ(label_text(shell, 106, 1309), "Converting database '" + big + "'");
        auto rate = [&] { return named_widget(shell, 106, "rate").property("text").toString().toStdString(); };
        EXPECT_TRUE(QTest::qWaitFor([&] { return rate().find(" of 200,000") != std::string::npos; }, 60000)) << rate();
        EXPECT_EQ(rate().rfind("Row ", 0), 0u) << rate();
        keep_screenshot(shell, "profile-106-progress");

        robot.plan_box(modal_robot::answer::no);
        press_cancel(shell);
        ASSERT_EQ(robot.boxes().size(), 1u);
        EXPECT_EQ(robot.boxes()[0].text, "Are you sure you want to exit the wizard?");
        EXPECT_EQ(robot.boxes()[0].kind, "question_box");
        done_at_no = progress.records_done.get();
        // No: the conversion goes on undisturbed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return progress.records_done.get() > done_at_no + 1000; }, 60000));
        ASSERT_EQ(current_page(shell), 106) << "the conversion ended before the test could cancel it";

        robot.plan_box(modal_robot::answer::yes);
        yes_at = std::chrono::steady_clock::now();
        done_at_yes = progress.records_done.get();
        press_cancel(shell);
    });
    EXPECT_EQ(code, wizard_exit_cancelled);
    // Before the wizard closed it said where the part converted is kept.
    ASSERT_EQ(robot.boxes().size(), 3u);
    EXPECT_EQ(robot.boxes()[2].kind, "message_box");
    const auto partial = dir() / "big.partial.mdb";
    EXPECT_EQ(robot.boxes()[2].text,
              "The conversion of " + big + " was stopped.\nWhat was converted is kept in:\n\n" + partial.string());
    EXPECT_TRUE(std::filesystem::exists(partial));
    // The worker was asked to stop when the sheet closed; wait for its end as teardown does.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !program.progress().converting(); }, 30000));
    auto stopped_after = std::chrono::steady_clock::now() - yes_at;
    std::uint32_t done_at_end = progress.records_done.get();
    EXPECT_GE(done_at_end, done_at_yes);
    EXPECT_LT(done_at_end, big_rows) << "the table was converted to its end instead of stopping";
    EXPECT_TRUE(program.driver().published().errors.empty());
    RecordProperty("stop_ms",
                   std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(stopped_after).count()));
    RecordProperty("rows_after_yes", std::to_string(done_at_end - done_at_yes));
}

}  // namespace
}  // namespace vkp::test
