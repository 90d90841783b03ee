// The QWizard under the shell. Its own navigation is replaced by the shell's: Next and Back run
// the page's on_wizard_next / on_wizard_back and may jump to any dialog number, Finish and Cancel
// (and the close box, and Escape) ask the page first, F1 asks the page for help, and every page
// that becomes current is activated through the shell.
#pragma once

#include <QWizard>

class wizard_shell;

class wizard_sheet : public QWizard {
public:
    explicit wizard_sheet(wizard_shell& shell);

    // The page the next call of next() goes to (0: the next page in order).
    void set_jump(int dialog_id) { jump_ = dialog_id; }
    int nextId() const override;
    // The shell has asked the page already.
    bool validateCurrentPage() override { return true; }
    void accept() override;
    void reject() override;

    // Back, Next and Finish as set_wizard_buttons asked for them (wizb_* bits).
    void apply_buttons(unsigned bits);
    // Back to a page of the history, one step at a time; false when it is not in the history.
    bool back_to(int dialog_id);

private:
    wizard_shell& shell_;
    int jump_ = 0;
};
