#include "gui/wizard_sheet.hpp"

#include <QAbstractButton>
#include <QPushButton>
#include <QShortcut>

#include "gui/gui_guard.hpp"
#include "gui/wizard_page.hpp"
#include "gui/wizard_shell.hpp"

wizard_sheet::wizard_sheet(wizard_shell& shell) : shell_(shell) {
    setWizardStyle(QWizard::ModernStyle);
    setOptions(QWizard::HaveHelpButton | QWizard::IndependentPages | QWizard::NoBackButtonOnStartPage);
    setObjectName(QStringLiteral("wizard_shell"));

    // The shell navigates: the buttons' own connections to next() and back() are replaced.
    QAbstractButton* next = button(QWizard::NextButton);
    QAbstractButton* back = button(QWizard::BackButton);
    QObject::disconnect(next, &QAbstractButton::clicked, nullptr, nullptr);
    QObject::disconnect(back, &QAbstractButton::clicked, nullptr, nullptr);
    QObject::connect(next, &QAbstractButton::clicked, this,
                     [this] { gui_guarded(this, [this] { shell_.go_next(); }); });
    QObject::connect(back, &QAbstractButton::clicked, this,
                     [this] { gui_guarded(this, [this] { shell_.go_back(); }); });
    QObject::connect(this, &QWizard::helpRequested, this,
                     [this] { gui_guarded(this, [this] { shell_.help_request(); }); });
    QObject::connect(this, &QWizard::currentIdChanged, this,
                     [this](int id) { gui_guarded(this, [this, id] { shell_.page_changed(id); }); });

    auto* f1 = new QShortcut(QKeySequence::HelpContents, this);
    f1->setContext(Qt::WindowShortcut);
    QObject::connect(f1, &QShortcut::activated, this, [this] { gui_guarded(this, [this] { shell_.help_request(); }); });
}

int wizard_sheet::nextId() const {
    if (jump_ != 0) return jump_;
    const std::vector<int>& order = shell_.page_order();
    for (std::size_t i = 0; i + 1 < order.size(); ++i)
        if (order[i] == currentId()) return order[i + 1];
    return -1;
}

void wizard_sheet::accept() {
    bool finish = false;
    gui_guarded(this, [&] { finish = shell_.finish_requested(); });
    if (finish) QDialog::accept();
}

void wizard_sheet::reject() {
    // A failure kept by a handler closes the sheet without asking the page.
    bool close = gui_failure_pending();
    if (!close) gui_guarded(this, [&] { close = shell_.cancel_requested(); });
    if (close || gui_failure_pending()) QDialog::reject();
}

void wizard_sheet::apply_buttons(unsigned bits) {
    button(QWizard::BackButton)->setEnabled(bits & wizb_back);
    const bool finish = bits & wizb_finish;
    button(QWizard::FinishButton)->setVisible(finish);
    button(QWizard::FinishButton)->setEnabled(finish);
    button(QWizard::NextButton)->setVisible(!finish);
    button(QWizard::NextButton)->setEnabled(!finish && (bits & wizb_next));
    QAbstractButton* primary = button(finish ? QWizard::FinishButton : QWizard::NextButton);
    if (auto* push = qobject_cast<QPushButton*>(primary)) push->setDefault(primary->isEnabled());
}

bool wizard_sheet::back_to(int dialog_id) {
    if (!visitedIds().contains(dialog_id)) return false;
    while (currentId() != dialog_id) back();
    return true;
}
