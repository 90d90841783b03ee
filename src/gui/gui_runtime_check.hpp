// The start-up checks of the wizard, run before anything else: is the Qt runtime at least as new
// as the one the program was built against, and can Qt open a window here?
#pragma once

#include <optional>
#include <string>

#include <QtGlobal>

// The runtime check: a message when the Qt runtime is older than the build's.
std::optional<std::string> gui_runtime_too_old(const char* runtime_version, const char* built_version);

// Held while the application object is made. Qt ends the process when its platform cannot start
// (no display, no platform plugin); the guard turns that end into the wizard's own message on the
// standard error stream and the given exit code, without Qt's complaint. Qt's other messages of
// the start are held back and passed on when the guard ends.
class gui_start_guard {
public:
    explicit gui_start_guard(int failure_exit_code);
    ~gui_start_guard();
    gui_start_guard(const gui_start_guard&) = delete;
    gui_start_guard& operator=(const gui_start_guard&) = delete;

private:
    QtMessageHandler previous_;
};
