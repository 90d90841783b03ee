#include "wizard/finish_page.hpp"

#include <algorithm>

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "converter/mordel_convertor.hpp"
#include "gui/gui_text.hpp"
#include "tk/tk_log.hpp"
#include "wizard/page_layout.hpp"
#include "gui/wizard_shell.hpp"

namespace {

std::string without_line_feeds(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

bool is_capital(char c) { return c >= 'A' && c <= 'Z'; }
bool ends_sentence(char c) { return c == '.' || c == ':' || c == '!' || c == '?' || (c >= '0' && c <= '9'); }

// A database's messages as lines of their own: a line feed between a sentence's end (or a
// figure) and a capital parts two messages, or a message from its advice, and starts a new
// line; any other line feed only wraps a long text for a narrow box and becomes a blank, so
// the list's own word wrap lays the text out.
std::string message_lines(const std::string& message) {
    std::string text;
    text.reserve(message.size() + 8);
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (message[i] != '\n') {
            text += message[i];
            continue;
        }
        bool parts = i > 0 && i + 1 < message.size() && ends_sentence(message[i - 1]) && is_capital(message[i + 1]);
        text += parts ? "\r\n" : " ";
    }
    return text;
}

}  // namespace

finish_page::finish_page(mordel_convertor& driver)
    : wizard_page({dialog_id, "", "", true, false, wizb_finish}), driver_(driver) {
    auto* layout = new QVBoxLayout(this);
    title_ = add_label(layout, this, "Conversion is Completed", 1313);
    layout->addSpacing(8);
    summary_ = add_label(layout, this, "", 1314);
    summary_->setWordWrap(true);
    errors_ = new QPlainTextEdit(this);
    errors_->setObjectName(control_name(1016));
    errors_->setReadOnly(true);
    errors_->hide();
    layout->addWidget(errors_, 1);
    layout->addStretch(0);
}

std::string finish_page::error_list_text(const std::map<std::string, std::string>& errors) {
    std::string text;
    for (const auto& [database, message] : errors)
        text += without_line_feeds(database) + ":\r\n" + message_lines(message) + "\r\n\r\n";
    return text;
}

bool finish_page::page_init() {
    TK_LOG(2, "finish_page::page_init");
    set_bold_title_font(1313);
    wizard_shell& shell = wizard_shell::instance();
    shell.enable_button(2, false);
    shell.enable_button(9, false);
    const auto& errors = driver_.errors();
    if (!errors.empty()) {
        summary_->setText(
            QStringLiteral("There were some errors while converting databases.\nClick 'Finish' to exit the wizard."));
        errors_->setPlainText(gui_qt_display(error_list_text(errors)));
        errors_->show();
    } else {
        summary_->setMinimumHeight(summary_->sizeHint().height() + 16);
        summary_->setText(QStringLiteral(
            "Wizard has converted your MySQL databases into\nMS Access format successfully.\n\nClick 'Finish' to exit "
            "the wizard."));
        errors_->hide();
    }
    return true;
}
