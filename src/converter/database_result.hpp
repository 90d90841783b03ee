// What became of one database of a conversion run, for the wizard's closing page: converted
// (its file, tables and rows), failed (its message), skipped (the user kept the existing file)
// or interrupted (the partial file kept).
#pragma once

#include <cstdint>
#include <string>

struct database_result {
    enum class outcome { converted, failed, skipped, interrupted };

    std::string database;
    outcome result = outcome::converted;
    std::string destination;  // the Access file the database was to be written to
    // converted: the destination; skipped: the existing destination left as it was; failed and
    // interrupted: the partial file kept, or empty when none is.
    std::string file;
    std::uint64_t tables = 0;  // converted completely
    std::uint64_t rows = 0;
    std::string message;  // failed: the messages recorded for the database
};
