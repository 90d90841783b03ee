// The user settings that survive from one run to the next, kept in the per-user registry
// under HKEY_CURRENT_USER\Software\Quenlor\Varnook PRO. The conversion driver holds one of these:
// it loads them when it is constructed (serialize(0)) and stores them when it is destroyed
// (serialize(1)).
#pragma once

#include <string>

#include "tk/tk_regk.hpp"

inline constexpr const char* converter_settings_key = "Software\\Quenlor\\Varnook PRO";

struct converter_settings {
    static constexpr int load = 0;
    static constexpr int store = 1;

    std::string logfile_path;  // "logfile path", REG_SZ
    std::string profile_path;  // "profile path", REG_SZ
    bool logfile = false;      // "logfile", REG_DWORD: write the trace log
    bool profile = false;      // "profile": a session profile is to be loaded
    bool silent = false;       // "silent": no alert windows or output while converting
    bool advanced = false;     // "advanced": the wizard shows its advanced page (true when absent)
    // "verbose": the log takes level-2 lines too (each column's mapping, every item left out
    // and every value changed, by name); false when absent.
    bool verbose = false;

    tk_regk registry{converter_settings_key};

    // Exchanges the values in one direction; true when every one was exchanged. Loading
    // sets a flag to its default (false; true for advanced) when its value is missing or
    // unusable and leaves a path as it is. When the key cannot be opened nothing is exchanged.
    bool serialize(int direction);
};
