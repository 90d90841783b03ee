// The start-up check of the wizard, run before anything else: can Qt open a window here, with a
// Qt runtime at least as new as the one the program was built against?
#pragma once

#include <optional>
#include <string>

// Nothing when the GUI can start; otherwise the message for the standard error stream. The
// display is tried in a child process, so a platform that cannot start (no display, no platform
// plugin) cannot end this process.
std::optional<std::string> gui_start_problem();
// The runtime check alone: a message when the Qt runtime is older than the build's.
std::optional<std::string> gui_runtime_too_old(const char* runtime_version, const char* built_version);
