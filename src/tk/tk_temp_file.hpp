// Unnamed temporary files for work that does not fit in memory (sorted runs of an index). They
// live in $TMPDIR, else /tmp, have no name (O_TMPFILE where the file system has it, otherwise a
// name removed at once), and vanish with their last descriptor, also when the process is killed.
#pragma once

#include <string>

// The folder temporary files go to: $TMPDIR when set and not empty, else /tmp.
std::string tk_temp_folder();

// A new unnamed file in the folder, open for reading and writing. Failures raise
// std::system_error carrying the errno value and naming the folder.
int tk_open_unnamed_temp(const std::string& folder);
