#include "gui/tk_clipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>

#include "gui/gui_text.hpp"
#include "gui/gui_thread_call.hpp"
#include "tk/tk_log.hpp"

void tk_copy_to_clipboard(const std::string& text) {
    TK_LOG(1, "tk_copy_to_clipboard");
    gui_call_void([&] {
        if (!qGuiApp) return;
        // The application's clipboard object owns the data for the life of the program.
        qGuiApp->clipboard()->setText(gui_qt(text), QClipboard::Clipboard);
    });
}
