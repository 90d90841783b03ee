// The agent's command-line vocabulary: its option table for tk_cmdli and its usage text.
#pragma once

#include "tk/tk_cmdli.hpp"

enum agent_option_id : int {
    agent_option_logfile = 0,
    agent_option_silent = 2,
    agent_option_profile = 3,
    agent_option_verbose = 4,
    agent_option_jobs = 5,
    agent_option_database = 6,
};

// "--profile=" 3, "--logfile=" 0, "--silent" 2, "--verbose" 4, "--jobs=" 5, "--database=" 6,
// then the end entry.
inline constexpr tk_cmdli_option agent_options[] = {
    {agent_option_profile, "--profile="},
    {agent_option_logfile, "--logfile="},
    {agent_option_silent, "--silent"},
    {agent_option_verbose, "--verbose"},
    {agent_option_jobs, "--jobs="},
    {agent_option_database, "--database="},
    {0, ""},
};

// The most databases --jobs= converts at once.
inline constexpr unsigned agent_max_jobs = 64;

inline constexpr const char* agent_program_name = "VKPAGENT";
inline constexpr const char* agent_version = "1.3";

// The whole usage text: a line with the program name and version, then the option list.
inline constexpr const char* agent_usage_text =
    "VKPAGENT version 1.3\n"
    "Usage: VKPAGENT.EXE OPTIONS\n\n"
    "   --logfile=...  path to the file where execution trace will be written\n"
    "   --profile=...  path to the file to load conversion settings from\n"
    "   --silent       disable program output\n"
    "   --verbose      also log each step: what was left out or changed, and why\n"
    "   --jobs=N       convert up to N databases of the profile at once (default 1)\n"
    "   --database=... convert only this source database of the profile\n";
