// Files the program keeps writing beside its real work (the trace log, the settings file) and
// whose loss would otherwise go unnoticed: the first failed write of each is printed once on the
// standard error stream, naming the file and the system's reason; later failures of that file
// are silent and the program goes on. A program asks at its end whether any write failed (the
// agent's exit code says so).
#pragma once

#include <string>

// Reports a failed write: what the file is ("log file", "settings file"), its path and the
// errno value. Thread-safe; never throws and never writes the trace log.
void tk_report_write_failure(const char* what, const std::string& path, int error_number) noexcept;

// Whether any write reported so far failed.
bool tk_any_write_failed() noexcept;
