// Runs the independent .mdb readers on a file and returns what they saw, for tests that check
// our files against them: mdbtools (mdb-tables, mdb-schema, mdb-export) and mdb-reader (node,
// tests/tools/node/mdb-dump.mjs).
//
// Values are texts as each reader prints them, null as std::nullopt:
//   mdbtools:   mdb-export -b hex with dates as "YYYY-MM-DD HH:MM:SS", booleans 0/1, binary in
//               upper-case hex, currency with 4 decimals;
//   mdb-reader: JSON numbers as printed, booleans "true"/"false", dates as ISO texts
//               ("1974-09-21T00:00:00.000Z"), binary as lower-case hex.
// Column types are each reader's own names (mdb-schema: "Long Integer", "Text (50)", ...;
// mdb-reader: "long", "text", ...).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vkp::test {

struct reader_column {
    std::string name;
    std::string type;
    long size = 0;  // mdb-reader only
};

struct reader_table {
    std::string name;
    std::vector<reader_column> columns;
    std::vector<std::vector<std::optional<std::string>>> rows;  // values in column order
    const reader_column* column(const std::string& name) const;
    int column_index(const std::string& name) const;  // -1 when absent
};

struct reader_result {
    bool ok = false;
    std::string error;                 // what failed (exit status and output) when !ok
    std::vector<reader_table> tables;  // user tables in the reader's order
    const reader_table* table(const std::string& name) const;
};

// mdb-tables -1, mdb-schema and (with_rows) mdb-export of every user table.
reader_result read_with_mdbtools(const std::filesystem::path& file, bool with_rows = true);
// node mdb-dump.mjs FILE [--no-rows] [--system]; with_system adds the system tables.
reader_result read_with_mdb_reader(const std::filesystem::path& file, bool with_rows = true, bool with_system = false);

// Lower-case hex of bytes, for comparing binary values.
std::string hex_lower(const std::string& bytes);

}  // namespace vkp::test
