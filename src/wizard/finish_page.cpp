/*
 * Fills the wizard's last page after a conversion run. The constructor lays out the title, a
 * summary, an error box hidden until needed, a box of results per database and a details line.
 * page_init reads the snapshot the driver last published and turns its errors, its results and its
 * figures into text through three static formatters. The error box appears only when there were
 * errors, and the details line only when it has text.
 */
#include "wizard/finish_page.hpp"

#include <algorithm>

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "converter/mordel_convertor.hpp"
#include "gui/gui_text.hpp"
#include "tk/tk_log.hpp"
#include "wizard/progress_rate.hpp"
#include "wizard/page_layout.hpp"
#include "gui/wizard_shell.hpp"

namespace {

// Database names pass through here so each heading in the error list stays on one line.
std::string without_line_feeds(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

bool is_capital(char c) { return c >= 'A' && c <= 'Z'; }
// A digit counts as a sentence's end, so a line feed after a figure and before a capital also
// starts a new line.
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
        // For example, "Failed.\nCheck the log" becomes "Failed.\r\nCheck the log", but "could
        // not\nbe read" becomes "could not be read". A line feed at the very start or end always
        // becomes a blank.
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
    // What became of each database, and where the details are.
    auto* results_label = add_label(layout, this, "What was &done:");
    results_ = new QPlainTextEdit(this);
    results_->setObjectName(QStringLiteral("results"));
    results_->setReadOnly(true);
    results_label->setBuddy(results_);
    layout->addWidget(results_, 1);
    details_ = add_label(layout, this, "");
    details_->setObjectName(QStringLiteral("details"));
    details_->setTextFormat(Qt::PlainText);
    details_->setWordWrap(true);
    details_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addStretch(0);
}

// One line per database, each in the input's order. Table and row counts take the singular for
// exactly 1, and a failure shows only its message's first line (the whole message when it has no
// line feed).
std::string finish_page::results_text(const std::vector<database_result>& results) {
    std::string text;
    for (const database_result& r : results) {
        if (!text.empty()) text += "\n";
        text += r.database + ": ";
        switch (r.result) {
        case database_result::outcome::converted:
            text += "converted into " + r.file + " (" + progress_rate::grouped(r.tables) +
                    (r.tables == 1 ? " table, " : " tables, ") + progress_rate::grouped(r.rows) +
                    (r.rows == 1 ? " row)" : " rows)");
            break;
        case database_result::outcome::failed: {
            const std::string first = r.message.substr(0, r.message.find('\n'));
            text += "failed (" + r.destination + ")" + (first.empty() ? std::string() : " - " + first);
            // A failed database that still left a file says so on an indented line of its own.
            if (!r.file.empty()) text += "\n    what was converted is kept in " + r.file;
            break;
        }
        case database_result::outcome::skipped:
            text += "skipped; " + r.file + " already exists and was left as it was";
            break;
        case database_result::outcome::interrupted:
            text += "interrupted";
            if (!r.file.empty()) text += "; what was converted is kept in " + r.file;
            break;
        }
    }
    return text;
}

// Zero figures add no line. A log path alone reads "Log file: path"; with figures it reads
// "Details are in the log file: path". Without a log, the advice line follows only when some
// figure is not zero. Trailing line feeds are dropped, so zero figures and no log give an empty
// text.
std::string finish_page::details_text(std::uint64_t values_left_empty, std::uint64_t items_left_out,
                                      const std::string& log_path) {
    std::string text;
    if (values_left_empty != 0)
        text += "Values left empty (row too large for Access): " + progress_rate::grouped(values_left_empty) + "\n";
    if (items_left_out != 0)
        text += "Items Access cannot hold, left out (indexes, relationships, expressions): " +
                progress_rate::grouped(items_left_out) + "\n";
    if (!log_path.empty()) {
        text += (text.empty() ? "Log file: " : "Details are in the log file: ") + log_path;
    } else if (!text.empty()) {
        text += "Check 'Write results into logfile' in Advanced mode to learn which ones.";
    }
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::string finish_page::error_list_text(const std::map<std::string, std::string>& errors) {
    std::string text;
    // The map gives one entry per database in name order, each followed by a blank line.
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
    // The run's state as its worker last published it: the worker has ended by now, but the
    // page reads nothing the worker writes.
    const run_snapshot run = driver_.published();
    const auto& errors = run.errors;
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
    results_->setPlainText(gui_qt(results_text(run.results)));
    const tk_logger* log = tk_logger::instance_if_any();
    // A log path is shown only when a logger exists and is enabled.
    const std::string log_path = log && log->enabled() ? log->file_name() : std::string();
    details_->setText(gui_qt(details_text(run.figures.values_left_empty, run.figures.items_left_out, log_path)));
    // An empty details text hides the line instead of leaving a blank gap.
    details_->setVisible(!details_->text().isEmpty());
    return true;
}
