// The closing summary of a run as text, and back: the driver prints its figures this way, and
// the agent running several databases at once reads each database's summary from its job and
// prints the sum in the same form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct run_summary;

struct summary_totals {
    std::uint64_t databases_converted = 0;
    std::uint64_t databases_failed = 0;
    std::uint64_t tables_converted = 0;
    std::uint64_t tables_failed = 0;
    std::uint64_t tables_left_out = 0;
    std::uint64_t views_as_queries = 0;
    std::uint64_t views_as_tables = 0;
    std::uint64_t rows_copied = 0;
    std::uint64_t values_left_empty = 0;
    std::uint64_t dates_left_empty = 0;
    std::uint64_t values_rounded = 0;
    std::uint64_t items_left_out = 0;

    summary_totals& operator+=(const summary_totals& other);
};

summary_totals totals_of(const run_summary& summary);

// "Summary: ..." to "Elapsed time: H:MM:SS", then "Log file: NAME" when a log is written.
std::vector<std::string> summary_text(const summary_totals& totals, double seconds, const std::string& log_file);

// Adds the figures of one line of summary_text to totals; false for any other line (the
// elapsed time and the log file are not figures).
bool read_summary_line(std::string_view line, summary_totals& totals);
