// The agent's command-line walk: acts on each option as it is reached.
#pragma once

#include "converter/agent_options.hpp"

// Acts on every recognised option, in order: "--logfile=" validates the path and switches the
// log on, "--silent" sets silent, "--profile=" loads the profile. Failures are raised as
// tk_exception. Returns true when no argument was unrecognised.
bool parse_cmd_line(int argc, const char* const* argv);
