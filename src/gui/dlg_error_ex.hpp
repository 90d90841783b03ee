// The dialog for a broken internal contract (an assertion report): the report's text with "Send
// bug" (the default, so Enter mails it), "OK" and "Copy to clipboard". Only the three buttons
// close it; Escape and the close box do nothing. The caption is the shell's title and " Error",
// or "Error" without a shell.
#pragma once

#include <QDialog>

#include <string>

class dlg_error_ex : public QDialog {
public:
    static constexpr int id_ok = 1;
    static constexpr int id_copy = 1108;
    static constexpr int id_send_bug = 1112;
    static constexpr int id_message = 1320;

    explicit dlg_error_ex(std::string message, QWidget* owner = nullptr);

    // Shows the dialog modally; the result is the button that closed it (id_ok, id_copy, id_send_bug).
    int run();
    const std::string& message() const { return message_; }

    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void on_init();
    std::string message_;
};

// Shows the dialog on the GUI thread for a report caught on any thread, owned by the window
// active at that moment; the result as run() gives it (id_ok when it cannot be shown).
int show_error_ex(const std::string& message);
