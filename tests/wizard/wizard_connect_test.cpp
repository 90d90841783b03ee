// The connection page never freezes the wizard: the connection is made on a thread of its own
// while the window goes on (busy cursor, "Connecting to HOST..."), and Cancel or Escape give
// the attempt up within a second and keep the page. What the page refuses before connecting: a
// remote host left empty, a port that is no number.
#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWizard>

#include <chrono>

#include "gui/wizard_shell.hpp"
#include "wizard/sql_settings_page.hpp"
#include "wizard/wizard_program.hpp"
#include "wizard_fixture.hpp"

namespace vkp::test {
namespace {

using WizardConnect = wizard_test;

std::string status_text(wizard_shell& shell) {
    return named_widget(shell, 119, "status").property("text").toString().toStdString();
}

TEST_F(WizardConnect, ASilentServerCanBeCancelledWithinASecond) {
    silent_listener listener;
    wizard_program program("");
    program.driver().settings().advanced = false;
    wizard_shell& shell = program.shell();
    auto& page = dynamic_cast<sql_settings_page&>(*shell.page(119));
    int code = run_wizard(program, [&] {
        ASSERT_TRUE(wait_for_page(shell, 102));
        press_next(shell);
        ASSERT_TRUE(wait_for_page(shell, 119));
        click_control(shell, 119, 1330);
        EXPECT_EQ(shell.sheet().focusWidget(), &control(shell, 119, 1014)) << "Remote puts the cursor in Host";
        type_into(control(shell, 119, 1014), "127.0.0.1");
        type_into(control(shell, 119, 1015), std::to_string(listener.port()));

        for (const bool by_escape : {true, false}) {
            using clock = std::chrono::steady_clock;
            std::string status_while;
            bool busy = false, buttons_off = false, repainted = false;
            clock::time_point cancelled;
            // While the attempt waits, the window still runs its events: look, then cancel.
            QTimer::singleShot(600, [&] {
                repainted = true;
                status_while = status_text(shell);
                busy = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
                buttons_off = !sheet_button(shell, QWizard::NextButton).isEnabled() &&
                              !sheet_button(shell, QWizard::BackButton).isEnabled();
                cancelled = clock::now();
                if (by_escape) QTest::keyClick(&shell.sheet(), Qt::Key_Escape);
                else press_cancel(shell);
            });
            press_next(shell);
            const auto waited = clock::now() - cancelled;
            EXPECT_TRUE(repainted);
            EXPECT_EQ(status_while, "Connecting to 127.0.0.1...");
            EXPECT_TRUE(busy) << "the busy cursor while connecting";
            EXPECT_TRUE(buttons_off) << "only Cancel while connecting";
            EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 1000)
                << (by_escape ? "Escape" : "Cancel");
            EXPECT_FALSE(page.connecting());
            EXPECT_EQ(current_page(shell), 119);
            EXPECT_TRUE(shell.sheet().isVisible()) << "cancelling the attempt does not close the wizard";
            EXPECT_EQ(status_text(shell), "The connection attempt was cancelled.");
            EXPECT_EQ(QApplication::overrideCursor(), nullptr);
            EXPECT_TRUE(QTest::qWaitFor([&] { return sheet_button(shell, QWizard::NextButton).isEnabled(); }))
                << "Back and Next again after the attempt";
            EXPECT_TRUE(robot.boxes().empty()) << robot.boxes()[0].text;
        }
        // Not connecting any more: Cancel asks whether to leave, as everywhere.
        robot.plan_box(modal_robot::answer::yes);
        press_cancel(shell);
    });
    EXPECT_EQ(code, wizard_exit_cancelled);
    ASSERT_EQ(robot.boxes().size(), 1u);
    EXPECT_EQ(robot.boxes()[0].text, "Are you sure you want to exit the wizard?");
}

// Remote with no host, and ports that are no port numbers, are refused with a message before
// any connection is tried; the field in question gets the cursor.
TEST_F(WizardConnect, RefusesAnEmptyHostAndAPortThatIsNoNumber) {
    wizard_program program("");
    program.driver().settings().advanced = false;
    wizard_shell& shell = program.shell();
    int code = run_wizard(program, [&] {
        ASSERT_TRUE(wait_for_page(shell, 102));
        press_next(shell);
        ASSERT_TRUE(wait_for_page(shell, 119));
        click_control(shell, 119, 1330);
        type_into(control(shell, 119, 1014), "  ");
        type_into(control(shell, 119, 1015), "3306");
        press_next(shell);
        ASSERT_EQ(robot.boxes().size(), 1u);
        EXPECT_EQ(robot.boxes()[0].text,
                  "Enter the network name or IP address of the MySQL server in Host, or choose Local.");
        EXPECT_EQ(shell.sheet().focusWidget(), &control(shell, 119, 1014));
        robot.clear_boxes();

        type_into(control(shell, 119, 1014), "127.0.0.1");
        for (const char* port : {"33o61", "0", "65536", "-1", "3306x", "1e3"}) {
            type_into(control(shell, 119, 1015), port);
            press_next(shell);
            ASSERT_EQ(robot.boxes().size(), 1u) << port;
            EXPECT_EQ(robot.boxes()[0].text, "Invalid port number") << port;
            EXPECT_EQ(shell.sheet().focusWidget(), &control(shell, 119, 1015)) << port;
            EXPECT_EQ(current_page(shell), 119);
            robot.clear_boxes();
        }
        robot.plan_box(modal_robot::answer::yes);
        press_cancel(shell);
    });
    EXPECT_EQ(code, wizard_exit_cancelled);
}

}  // namespace
}  // namespace vkp::test
