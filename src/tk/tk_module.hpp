// The running program's own path.
#pragma once

#include <string>

// Full path of the running executable (/proc/self/exe). Failure is the tk_utils line 73 assertion.
std::string tk_get_module_name();
// Drive and directory of that path (the drive is empty here; the directory ends with '/').
std::string tk_get_module_dir();
