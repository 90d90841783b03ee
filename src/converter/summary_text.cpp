#include "converter/summary_text.hpp"

#include <charconv>
#include <cstdio>
#include <utility>

#include "converter/progress_record.hpp"

namespace {

constexpr std::string_view databases_head = "Summary: ";
constexpr std::string_view tables_head = "Tables: ";
constexpr std::string_view views_head = "Views: ";
constexpr std::string_view rows_head = "Rows copied: ";
constexpr std::string_view row_size_head = "Values left empty (row too large for Access): ";
constexpr std::string_view dates_head = "Values left empty (dates Access cannot hold): ";
constexpr std::string_view rounded_head = "Values rounded (to what Access holds): ";
constexpr std::string_view items_head = "Items Access cannot hold, left out (indexes, relationships, expressions): ";

std::string text(std::uint64_t n) { return std::to_string(n); }

// The whole numbers of a line, in order.
std::vector<std::uint64_t> numbers_in(std::string_view line) {
    std::vector<std::uint64_t> numbers;
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] < '0' || line[i] > '9') {
            ++i;
            continue;
        }
        std::uint64_t n = 0;
        auto [end, ec] = std::from_chars(line.data() + i, line.data() + line.size(), n);
        if (ec == std::errc()) numbers.push_back(n);
        i = static_cast<std::size_t>(end - line.data());
        while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    }
    return numbers;
}

}  // namespace

namespace {

// Each figure of the summary and the run's counter it is read from.
constexpr std::pair<std::uint64_t summary_totals::*, summary_counter run_summary::*> figures[] = {
    {&summary_totals::databases_converted, &run_summary::databases_converted},
    {&summary_totals::databases_failed, &run_summary::databases_failed},
    {&summary_totals::tables_converted, &run_summary::tables_converted},
    {&summary_totals::tables_failed, &run_summary::tables_failed},
    {&summary_totals::tables_left_out, &run_summary::tables_left_out},
    {&summary_totals::views_as_queries, &run_summary::views_as_queries},
    {&summary_totals::views_as_tables, &run_summary::views_as_tables},
    {&summary_totals::rows_copied, &run_summary::rows_copied},
    {&summary_totals::values_left_empty, &run_summary::values_left_empty},
    {&summary_totals::dates_left_empty, &run_summary::dates_left_empty},
    {&summary_totals::values_rounded, &run_summary::values_rounded},
    {&summary_totals::items_left_out, &run_summary::items_left_out},
};

}  // namespace

summary_totals& summary_totals::operator+=(const summary_totals& other) {
    for (const auto& [total, counter] : figures) this->*total += other.*total;
    return *this;
}

summary_totals totals_of(const run_summary& summary) {
    summary_totals totals;
    for (const auto& [total, counter] : figures) totals.*total = (summary.*counter).get();
    return totals;
}

std::vector<std::string> summary_text(const summary_totals& t, double seconds, const std::string& log_file) {
    const auto whole = static_cast<unsigned long long>(seconds);
    char elapsed[64];
    std::snprintf(elapsed, sizeof elapsed, "%llu:%02llu:%02llu", whole / 3600, whole / 60 % 60, whole % 60);
    std::vector<std::string> lines = {
        std::string(databases_head) + text(t.databases_converted) + " databases converted, " +
            text(t.databases_failed) + " failed",
        std::string(tables_head) + text(t.tables_converted) + " converted, " + text(t.tables_failed) + " failed" +
            (t.tables_left_out ? ", " + text(t.tables_left_out) + " left out by choice" : ""),
        std::string(rows_head) + text(t.rows_copied),
        std::string(row_size_head) + text(t.values_left_empty),
        std::string(dates_head) + text(t.dates_left_empty),
        std::string(rounded_head) + text(t.values_rounded),
        std::string(items_head) + text(t.items_left_out),
        std::string("Elapsed time: ") + elapsed,
    };
    if (t.views_as_queries || t.views_as_tables)
        lines.insert(lines.begin() + 2, std::string(views_head) + text(t.views_as_queries) + " saved as queries, " +
                                            text(t.views_as_tables) + " converted as tables");
    if (!log_file.empty()) lines.push_back("Log file: " + log_file);
    return lines;
}

bool read_summary_line(std::string_view line, summary_totals& t) {
    const std::vector<std::uint64_t> n = numbers_in(line);
    auto at = [&](std::size_t i) { return i < n.size() ? n[i] : 0; };
    if (line.starts_with(databases_head)) {
        t.databases_converted += at(0);
        t.databases_failed += at(1);
    } else if (line.starts_with(tables_head)) {
        t.tables_converted += at(0);
        t.tables_failed += at(1);
        t.tables_left_out += at(2);
    } else if (line.starts_with(views_head)) {
        t.views_as_queries += at(0);
        t.views_as_tables += at(1);
    } else if (line.starts_with(rows_head)) {
        t.rows_copied += at(0);
    } else if (line.starts_with(row_size_head)) {
        t.values_left_empty += at(0);
    } else if (line.starts_with(dates_head)) {
        t.dates_left_empty += at(0);
    } else if (line.starts_with(rounded_head)) {
        t.values_rounded += at(0);
    } else if (line.starts_with(items_head)) {
        t.items_left_out += at(0);
    } else {
        return false;
    }
    return true;
}
