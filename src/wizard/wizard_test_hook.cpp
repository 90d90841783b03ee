#include "wizard/wizard_test_hook.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWizard>

#include "gui/dlg_error_ex.hpp"
#include "gui/gui_text.hpp"
#include "gui/wizard_page.hpp"
#include "gui/wizard_shell.hpp"

namespace {

void print_line(const char* what, const QString& text) {
    std::string shown = gui_std(text);
    for (char& c : shown)
        if (c == '\n') c = '|';
    std::printf("%s: %s\n", what, shown.c_str());
    std::fflush(stdout);
}

bool hook_wanted() {
    const char* on = std::getenv("VKPWIZARD_TEST_HOOK");
    return on && std::strcmp(on, "1") == 0;
}

}  // namespace

bool wizard_test_hook::fails_table(std::string_view table) {
    if (!hook_wanted()) return false;
    const char* name = std::getenv("VKPWIZARD_TEST_ASSERT_TABLE");
    return name && table == name;
}

wizard_test_hook::wizard_test_hook() {
    if (!hook_wanted()) return;
    timer_ = std::make_unique<QTimer>();
    timer_->setInterval(20);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { tick(); });
    timer_->start();
}

wizard_test_hook::~wizard_test_hook() = default;

void wizard_test_hook::tick() {
    if (auto* report = dynamic_cast<dlg_error_ex*>(QApplication::activeModalWidget())) {
        if (report == answered_report_ || !report->isVisible()) return;
        answered_report_ = report;
        print_line("report", report->windowTitle() + QStringLiteral(": ") + gui_qt(report->message()));
        if (auto* ok = report->findChild<QAbstractButton*>(gui_control_name(dlg_error_ex::id_ok))) ok->click();
        return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        if (box == answered_ || !box->isVisible()) return;
        answered_ = box;
        print_line("box", box->windowTitle() + QStringLiteral(": ") + box->text());
        if (QAbstractButton* button = box->defaultButton()) button->click();
        return;
    }
    wizard_shell* shell = wizard_shell::instance_if_any();
    if (finished_ || !shell) return;
    wizard_page* page = shell->current_page();
    if (!page || page->dialog_id() != 107) return;
    // The page's buttons arrive with a queued request: wait for Finish as a user would.
    QAbstractButton* finish = shell->sheet().button(QWizard::FinishButton);
    if (!finish || !finish->isVisible() || !finish->isEnabled()) return;
    finished_ = true;
    if (auto* summary = page->control_as<QLabel>(1314)) print_line("finish", summary->text());
    if (auto* errors = page->control_as<QPlainTextEdit>(1016); errors && errors->isVisibleTo(page))
        print_line("errors", errors->toPlainText());
    print_line("buttons", QStringLiteral("finish=%1 cancel=%2")
                              .arg(finish->isEnabled())
                              .arg(shell->sheet().button(QWizard::CancelButton)->isEnabled()));
    finish->click();
}
