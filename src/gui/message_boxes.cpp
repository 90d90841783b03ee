#include "gui/message_boxes.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

#include "gui/gui_text.hpp"
#include "gui/gui_thread_call.hpp"
#include "gui/wizard_shell.hpp"
#include "tk/tk_log.hpp"

namespace {

QWidget* box_owner() {
    wizard_shell* shell = wizard_shell::instance_if_any();
    return shell ? shell->owner_window() : nullptr;
}

// Shows one box on the GUI thread and returns the button pressed.
QMessageBox::StandardButton show_box(QMessageBox::Icon icon, const char* kind, const std::string& text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button,
                                     QMessageBox::StandardButton escape_button) {
    QMessageBox box(icon, gui_qt(gui_box_caption(kind)), gui_qt_display(text), buttons, box_owner());
    box.setObjectName(QString::fromLatin1(kind).toLower() + QStringLiteral("_box"));
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(default_button);
    box.setEscapeButton(escape_button);
    box.setWindowModality(box.parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    return clicked ? box.standardButton(clicked) : escape_button;
}

// A box that cannot be shown (no application object, or the window has closed and the caller
// is another thread) still reaches the user on the standard error stream.
void box_to_stderr(const char* kind, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", gui_box_caption(kind).c_str(), text.c_str());
}

}  // namespace

std::string gui_box_caption(const char* kind) {
    wizard_shell* shell = wizard_shell::instance_if_any();
    return shell ? shell->title() + " " + kind : std::string(kind);
}

void error_box(std::string text) {
    const bool shown = gui_call<bool>(
        [&] {
            if (!QApplication::instance()) return false;
            show_box(QMessageBox::Critical, "Error", text, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok);
            return true;
        },
        false);
    if (!shown) box_to_stderr("Error", text);
    tk_log_text(3, text);
}

void message_box(std::string text) {
    const bool shown = gui_call<bool>(
        [&] {
            if (!QApplication::instance()) return false;
            show_box(QMessageBox::Information, "Message", text, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok);
            return true;
        },
        false);
    if (!shown) box_to_stderr("Message", text);
    tk_log_text(3, text);
}

bool question_box(std::string text, unsigned extra_style) {
    const QMessageBox::StandardButton default_button =
        (extra_style & mb_defbutton2) ? QMessageBox::No : QMessageBox::Yes;
    return gui_call<bool>(
        [&] {
            if (!QApplication::instance()) return false;
            return show_box(QMessageBox::Question, "Question", text, QMessageBox::Yes | QMessageBox::No, default_button,
                            QMessageBox::No) == QMessageBox::Yes;
        },
        false);
}
