#include "gui/gui_runtime_check.hpp"

#include <QString>
#include <QVersionNumber>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

std::optional<std::string> gui_runtime_too_old(const char* runtime_version, const char* built_version) {
    const QVersionNumber runtime = QVersionNumber::fromString(QString::fromLatin1(runtime_version));
    const QVersionNumber built = QVersionNumber::fromString(QString::fromLatin1(built_version));
    if (runtime.isNull() || runtime < built)
        return std::string("The Qt libraries installed (") + runtime_version + ") are older than the " + built_version +
               " this program needs. Please update the Qt 6 packages.";
    return std::nullopt;
}

namespace {

// The message shown when the platform could not start, naming the display the process was given.
std::string gui_no_window_message() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string where;
    if ((!display || !*display) && (!wayland || !*wayland))
        where = "no graphical session was found (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    else where = std::string("the display ") + (wayland && *wayland ? wayland : display) + " could not be opened";
    return "The wizard cannot open a window: " + where +
           ".\nStart it inside a desktop session, or convert with a saved profile using VKPAGENT.";
}

// A message of Qt's start, kept with the parts of its context that outlive the call (Qt's file,
// function and category names are literals).
struct held_message {
    QtMsgType type;
    const char* file;
    int line;
    const char* function;
    const char* category;
    QString text;
};

// Qt takes a plain function as its handler, so the guard's state is the process's.
std::mutex held_mutex;
std::vector<held_message> held;
int failure_code = 0;

void hold_start_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        // Qt aborts once this returns: nothing has started yet that needs an orderly end.
        std::fprintf(stderr, "%s\n", gui_no_window_message().c_str());
        std::fflush(stderr);
        std::_Exit(failure_code);
    }
    std::lock_guard lock(held_mutex);
    held.push_back({type, context.file, context.line, context.function, context.category, text});
}

}  // namespace

gui_start_guard::gui_start_guard(int failure_exit_code) {
    failure_code = failure_exit_code;
    previous_ = qInstallMessageHandler(hold_start_message);
}

gui_start_guard::~gui_start_guard() {
    qInstallMessageHandler(previous_);
    std::vector<held_message> messages;
    {
        std::lock_guard lock(held_mutex);
        messages.swap(held);
    }
    for (const held_message& m : messages) {
        const QMessageLogContext context(m.file, m.line, m.function, m.category);
        if (previous_) previous_(m.type, context, m.text);
        else std::fprintf(stderr, "%s\n", qFormatLogMessage(m.type, context, m.text).toLocal8Bit().constData());
    }
}
