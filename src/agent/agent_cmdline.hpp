// The agent's command-line walk: acts on each option as it is reached.
#pragma once

#include <string>

#include "converter/agent_options.hpp"

// What of the command line the agent itself acts on, rather than the driver.
struct agent_run_options {
    unsigned jobs = 1;     // databases converted at once
    std::string database;  // only this source database of the profile; empty: all
};

// Acts on every recognised option, in order: "--logfile=" validates the path and switches the
// log on, "--silent" sets silent, "--profile=" loads the profile (only the "--database=" one,
// wherever that option stands), "--jobs=" takes a whole number from 1 to agent_max_jobs.
// Failures are raised as tk_exception. Returns true when no argument was unrecognised.
bool parse_cmd_line(int argc, const char* const* argv, agent_run_options& run);
