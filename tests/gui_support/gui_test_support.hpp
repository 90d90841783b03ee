// Helpers of the GUI tests: acting on the modal window a call under test opens (a box, a dialog)
// while that call waits in its own event loop, and keeping pictures of windows.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <string>

namespace vkp::test {

// Runs action on the next modal window that is not `except` once it shows, from the event loop
// of whoever waits for it. The action sees the window and answers it (keys, clicks).
void when_modal_shows(std::function<void(QWidget&)> action, QWidget* except = nullptr);
// Forgets the actions whose window never showed; returns how many there were.
int drop_modal_actions();
// Processes events until the condition holds or the time runs out; returns the condition.
bool wait_until(const std::function<bool()>& condition, int timeout_ms = 5000);
// The modal window on top, or null.
QWidget* top_modal();
// Keeps a picture of the window under $VKP_SCREENSHOT_DIR (when set) as <name>.png.
void save_shot(QWidget& window, const std::string& name);

// A box's parts as a test reads them.
struct box_view {
    QString caption;
    QString text;
    int icon = 0;            // QMessageBox::Icon
    QStringList buttons;     // button texts, in order
    QString default_button;  // text of the default button
};
box_view read_box(QWidget& box);

}  // namespace vkp::test

namespace vkp::test {

// A real key press and release on the window's focus widget (the window itself without one).
void press_key(QWidget& window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Answers a question box with Yes through its mnemonic (Alt+Y), once the box has the keyboard.
void answer_yes(QWidget& box);
// A real mouse click in the middle of a widget, or at a point of it.
void click(QWidget& widget);
void click(QWidget& widget, QPoint at);

}  // namespace vkp::test
