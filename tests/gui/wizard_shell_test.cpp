// The shell and the page base driven through the sheet's own buttons and keys: navigation with
// jumps and refused pages, the buttons a page asks for, Cancel, Help and F1, the progress timer,
// the sheet's buttons, check boxes, control enabling and the title font.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWizard>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "gui/help_window.hpp"
#include "gui/plain_check_box.hpp"
#include "gui/wizard_page.hpp"
#include "gui_fixture.hpp"
#include "gui_support/gui_test_support.hpp"
#include "support/assertion_text.hpp"
#include "tk/tk_exception.hpp"

namespace {

using namespace vkp::test;

// A page that records what the sheet asks of it and answers as the test says.
class probe_page : public wizard_page {
public:
    probe_page(int id, unsigned buttons, int help_topic, bool watermark = false)
        : wizard_page({id, watermark ? "" : "Step", watermark ? "" : "Subtitle", watermark, true, buttons}),
          help_topic_(help_topic) {
        auto* layout = new QVBoxLayout(this);
        auto* title = new QLabel(QStringLiteral("Title"), this);
        title->setObjectName(QStringLiteral("1337"));
        box = new plain_check_box(QStringLiteral("&Advanced mode"), this);
        box->setObjectName(QStringLiteral("1201"));
        first = new QLineEdit(this);
        first->setObjectName(QStringLiteral("1017"));
        second = new QLineEdit(this);
        second->setObjectName(QStringLiteral("1018"));
        layout->addWidget(title);
        layout->addWidget(box);
        layout->addWidget(first);
        layout->addWidget(second);
        QObject::connect(box, &QCheckBox::clicked, this, [this] { invert_chbox(1201); });
    }
    bool page_init() override {
        ++activations;
        if (on_init) on_init();
        return accept_activation;
    }
    int on_wizard_next() override { return next_result; }
    int on_wizard_back() override { return back_result; }
    bool on_kill_active() override { return may_leave; }
    bool on_wizard_finish() override { return may_finish; }
    void on_help() override {
        if (help_topic_ >= 0) wizard_shell::instance().display_help(help_topic_);
        else wizard_shell::instance().display_help();
    }
    void on_timer(int id) override {
        timer_ids.push_back(id);
        timer_on_gui_thread = timer_on_gui_thread && QThread::currentThread() == qApp->thread();
    }

    int activations = 0;
    bool accept_activation = true;
    int next_result = wiz_default_page;
    int back_result = wiz_default_page;
    bool may_leave = true;
    bool may_finish = true;
    std::function<void()> on_init;
    std::vector<int> timer_ids;
    bool timer_on_gui_thread = true;
    plain_check_box* box;
    QLineEdit* first;
    QLineEdit* second;

private:
    int help_topic_;
};

class Shell : public gui_test {
protected:
    void SetUp() override {
        gui_test::SetUp();
        shell_.emplace("Varnook Pro 1.5 ", 501, 311, 312);
        welcome_ = new probe_page(102, wizb_next, 1017, true);
        advanced_ = new probe_page(103, wizb_back | wizb_next, 1010);
        connection_ = new probe_page(119, wizb_back | wizb_next, 1012);
        progress_ = new probe_page(106, wizb_back | wizb_next, -1);
        finish_ = new probe_page(107, wizb_finish, -1, true);
        for (probe_page* page : {welcome_, advanced_, connection_, progress_, finish_}) shell_->add_page(page);
    }
    void TearDown() override {
        shell_.reset();  // deletes the pages still in the sheet
        gui_test::TearDown();
    }
    QWizard& sheet() { return shell_->sheet(); }
    QAbstractButton& button(QWizard::WizardButton which) { return *sheet().button(which); }
    void show() {
        sheet().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet()));
        QApplication::processEvents();
    }
    // Lets queued requests (the buttons a page asks for) arrive.
    static void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

    std::optional<wizard_shell> shell_;
    probe_page* welcome_;
    probe_page* advanced_;
    probe_page* connection_;
    probe_page* progress_;
    probe_page* finish_;
};

// Next and Back through the real buttons: the default order, a jump over a page, a jump back,
// staying, and a refused page passed over in the direction of the move.
TEST_F(Shell, NavigationFollowsThePages) {
    show();
    EXPECT_EQ(sheet().currentId(), 102);
    EXPECT_EQ(welcome_->activations, 1);

    welcome_->next_result = 119;  // Advanced mode off: the advanced page is skipped
    click(button(QWizard::NextButton));
    EXPECT_EQ(sheet().currentId(), 119);
    save_shot(sheet(), "shell-inner-page");
    EXPECT_EQ(advanced_->activations, 0);

    connection_->back_result = 102;
    click(button(QWizard::BackButton));
    EXPECT_EQ(sheet().currentId(), 102);
    EXPECT_EQ(welcome_->activations, 2);

    welcome_->next_result = wiz_default_page;
    click(button(QWizard::NextButton));
    EXPECT_EQ(sheet().currentId(), 103);

    advanced_->next_result = wiz_stay;
    click(button(QWizard::NextButton));
    EXPECT_EQ(sheet().currentId(), 103);
    advanced_->next_result = wiz_default_page;
    advanced_->may_leave = false;
    click(button(QWizard::NextButton));
    EXPECT_EQ(sheet().currentId(), 103);
    advanced_->may_leave = true;

    connection_->accept_activation = false;  // refused: the sheet goes on to the next page
    click(button(QWizard::NextButton));
    settle();
    EXPECT_EQ(sheet().currentId(), 106);
    EXPECT_EQ(connection_->activations, 2);

    click(button(QWizard::BackButton));  // back over the refused page as well
    settle();
    EXPECT_EQ(sheet().currentId(), 103);
}

// The buttons a page asks for at activation, a later request of the same activation winning,
// Finish on the last page, and the Help button only where the page has help.
TEST_F(Shell, WizardButtons) {
    show();
    settle();
    EXPECT_FALSE(button(QWizard::BackButton).isEnabled());
    EXPECT_TRUE(button(QWizard::NextButton).isEnabled());

    progress_->on_init = [this] { progress_->set_wizard_buttons(0); };
    shell_->select_page(106);
    settle();
    EXPECT_FALSE(button(QWizard::BackButton).isEnabled());
    EXPECT_FALSE(button(QWizard::NextButton).isEnabled());
    EXPECT_TRUE(button(QWizard::CancelButton).isEnabled());

    finish_->on_init = [this] {
        shell_->enable_button(wizard_shell::button_cancel, false);
        shell_->enable_button(wizard_shell::button_help, false);
    };
    shell_->select_page(107);
    settle();
    EXPECT_TRUE(button(QWizard::FinishButton).isVisible());
    EXPECT_TRUE(button(QWizard::FinishButton).isEnabled());
    EXPECT_FALSE(button(QWizard::NextButton).isVisible());
    EXPECT_FALSE(button(QWizard::CancelButton).isEnabled());
    EXPECT_FALSE(button(QWizard::HelpButton).isEnabled());
    EXPECT_NE(log_text().find("wizard_shell::enable_button("), std::string::npos);
    save_shot(sheet(), "shell-finish-page");

    finish_->may_finish = false;
    click(button(QWizard::FinishButton));
    EXPECT_TRUE(sheet().isVisible());
    finish_->may_finish = true;
    click(button(QWizard::FinishButton));
    EXPECT_FALSE(sheet().isVisible());
    EXPECT_EQ(sheet().result(), QDialog::Accepted);
}

// Cancel, Escape and the close box ask "Are you sure you want to exit the wizard?"; Enter
// answers No and the wizard stays; Yes closes it, run() then returning 0.
TEST_F(Shell, CancelAsksFirst) {
    show();
    box_view seen;
    when_modal_shows([&](QWidget& box) {
        seen = read_box(box);
        press_key(box, Qt::Key_Return);
    });
    click(button(QWizard::CancelButton));
    EXPECT_EQ(seen.caption, QStringLiteral("Varnook Pro 1.5  Question"));
    EXPECT_EQ(seen.text, QStringLiteral("Are you sure you want to exit the wizard?"));
    EXPECT_TRUE(sheet().isVisible());

    when_modal_shows([](QWidget& box) { press_key(box, Qt::Key_Return); });
    press_key(sheet(), Qt::Key_Escape);
    EXPECT_TRUE(sheet().isVisible());

    when_modal_shows([](QWidget& box) { press_key(box, Qt::Key_Return); });
    sheet().close();
    EXPECT_TRUE(sheet().isVisible());
    sheet().hide();

    // The modal run: Cancel answered Yes ends it with 0.
    QTimer::singleShot(0, [this] {
        when_modal_shows([](QWidget& box) { answer_yes(box); }, &sheet());
        click(button(QWizard::CancelButton));
    });
    EXPECT_EQ(shell_->run(), 0);
}

// first_show: the title, the icon and the sheet centred in the screen's available area, once.
TEST_F(Shell, FirstShow) {
    EXPECT_FALSE(shell_->shown());
    show();
    EXPECT_TRUE(shell_->shown());
    EXPECT_EQ(sheet().windowTitle(), QStringLiteral("Varnook Pro 1.5 "));
    EXPECT_FALSE(sheet().windowIcon().isNull());
    const QRect work = sheet().screen()->availableGeometry();
    EXPECT_LE(std::abs(sheet().frameGeometry().center().x() - work.center().x()), 2);
    EXPECT_TRUE(work.contains(sheet().frameGeometry()));
    sheet().setWindowTitle(QStringLiteral("changed"));
    shell_->first_show();
    EXPECT_EQ(sheet().windowTitle(), QStringLiteral("changed"));
    save_shot(sheet(), "shell-welcome-page");
}

// F1 and the Help button open the same topic in one non-modal help window, scrolled to it; the
// default topic for a page without a number.
TEST_F(Shell, HelpButtonAndF1) {
    show();
    click(button(QWizard::HelpButton));
    help_window* help = shell_->help();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->topic(), 1017);
    EXPECT_TRUE(help->isVisible());
    EXPECT_FALSE(help->isModal());
    help->hide();

    press_key(sheet(), Qt::Key_F1);
    EXPECT_EQ(shell_->help(), help) << "the help window is reused";
    EXPECT_EQ(help->topic(), 1017);
    EXPECT_TRUE(help->isVisible());
    EXPECT_NE(help->browser().toPlainText().indexOf(QStringLiteral("Advanced mode")), -1);

    shell_->select_page(106);
    QApplication::setActiveWindow(&sheet());  // F1 belongs to the window that has the keyboard
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet()));
    press_key(sheet(), Qt::Key_F1);
    EXPECT_EQ(help->topic(), 0);
    EXPECT_NE(log_text().find("wizard_shell::display_help(1017)"), std::string::npos);
    EXPECT_NE(log_text().find("wizard_shell::display_help\r\n"), std::string::npos);
    save_shot(*help, "help-window");
}

// Without the help file: the error box with the title and " Error", and no help window.
TEST_F(Shell, MissingHelpFile) {
    std::filesystem::remove(wizard_shell::help_file_path());
    show();
    box_view seen;
    when_modal_shows([&](QWidget& box) {
        seen = read_box(box);
        press_key(box, Qt::Key_Return);
    });
    press_key(sheet(), Qt::Key_F1);
    install_help_file();
    EXPECT_EQ(seen.caption, QStringLiteral("Varnook Pro 1.5  Error"));
    EXPECT_EQ(seen.text, QStringLiteral("Help file does not exist. Reinstall the program."));
    EXPECT_EQ(shell_->help(), nullptr);
}

// The progress timer: ticks reach the current page with 0x10000 on the GUI thread, also when a
// worker started it; other identifiers are consumed; starting twice is the g_wiz_sh 152 report.
TEST_F(Shell, ProgressTimer) {
    show();
    shell_->select_page(106);
    std::thread worker([this] { shell_->start_timer(10); });
    EXPECT_TRUE(wait_until([&] { return progress_->timer_ids.size() >= 3; }));
    worker.join();
    EXPECT_TRUE(shell_->timer_running());
    EXPECT_TRUE(progress_->timer_on_gui_thread);
    for (int id : progress_->timer_ids) EXPECT_EQ(id, wizard_shell::progress_timer_id);

    EXPECT_EQ(assertion_text([&] { shell_->start_timer(10); }), tk_mail_assertion("g_wiz_sh", 152).what());

    shell_->stop_timer();
    EXPECT_FALSE(shell_->timer_running());
    QTest::qWait(50);
    progress_->timer_ids.clear();
    shell_->on_timer(7);
    EXPECT_TRUE(progress_->timer_ids.empty());
    shell_->on_timer(wizard_shell::progress_timer_id);
    EXPECT_EQ(progress_->timer_ids, std::vector<int>{wizard_shell::progress_timer_id});
    QTest::qWait(50);
    EXPECT_EQ(progress_->timer_ids.size(), 1u) << "ticks after stop_timer";

    shell_->start_timer(10);  // stopped: may start again
    shell_->stop_timer();
}

// The page's own controls: a plain check box turns over only through invert_chbox (one turn per
// click, also by Space); invert_chbox on a control that is no check box is the g_wiz_pg 108
// report; enable_ctrl leaves the focus on the last control enabled; the bold title font.
TEST_F(Shell, PageControls) {
    show();
    QApplication::setActiveWindow(&sheet());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet()));
    click(*welcome_->box, QPoint(6, welcome_->box->height() / 2));  // on the box itself
    EXPECT_TRUE(welcome_->box->isChecked());
    welcome_->box->setFocus();
    QTest::keyClick(welcome_->box, Qt::Key_Space);
    EXPECT_FALSE(welcome_->box->isChecked());
    EXPECT_NE(log_text().find("wizard_page::invert_chbox(1201)"), std::string::npos);

    EXPECT_EQ(assertion_text([&] { welcome_->invert_chbox(1017); }), tk_mail_assertion("g_wiz_pg", 108).what());
    EXPECT_EQ(assertion_text([&] { welcome_->invert_chbox(4242); }), tk_mail_assertion("g_wiz_pg", 108).what());

    welcome_->enable_ctrl(1017, false);
    welcome_->enable_ctrl(1018, false);
    EXPECT_FALSE(welcome_->first->isEnabled());
    welcome_->enable_ctrl(1018, true);
    welcome_->enable_ctrl(1017, true);
    EXPECT_TRUE(welcome_->first->hasFocus());
    welcome_->enable_ctrl(1018, true);
    EXPECT_TRUE(welcome_->second->hasFocus());
    EXPECT_NE(log_text().find("wizard_page::enable_ctrl(1017=0)"), std::string::npos);

    EXPECT_EQ(welcome_->bold_title_font(), nullptr);
    welcome_->set_bold_title_font(1337);
    const QFont font = welcome_->control(1337)->font();
    EXPECT_TRUE(font.bold());
    EXPECT_GT(font.pointSizeF(), QApplication::font().pointSizeF()) << "a title stands above the body text";
    EXPECT_EQ(font.family(), QApplication::font().family());
    EXPECT_EQ(&*welcome_->bold_title_font(), welcome_->bold_title_font());
}

// A page removed before the shell goes (the program destroys its pages first) leaves the sheet.
TEST_F(Shell, PageDestroyedBeforeShell) {
    show();
    delete finish_;
    EXPECT_EQ(sheet().page(107), nullptr);
    EXPECT_EQ(shell_->page(107), nullptr);
}

// One shell at a time.
TEST_F(Shell, SingleInstance) {
    EXPECT_EQ(&wizard_shell::instance(), &*shell_);
    EXPECT_EQ(assertion_text([] { wizard_shell second("x", 0, 0, 0); }), tk_mail_assertion("tk_singl", 35).what());
}

}  // namespace
