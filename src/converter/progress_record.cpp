#include "converter/progress_record.hpp"

#include <algorithm>

// Integer percentages, each division truncating, computed in 64 bits: 100 times a count of more
// than 42 million rows does not fit in 32.
unsigned progress_database_percent(std::uint32_t tables_done, std::uint32_t tables_total, std::uint32_t records_done,
                                   std::uint32_t records_total) {
    if (tables_total == 0) return 100;
    std::uint64_t percent = std::uint64_t{tables_done} * 100 / tables_total;
    if (records_total != 0) {
        // Rows added to the source after it was counted must not carry the bar past the table.
        std::uint64_t done = std::min(records_done, records_total);
        percent += done * 100 / records_total / tables_total;
    }
    return static_cast<unsigned>(percent);
}

unsigned progress_total_percent(std::uint32_t databases_done, std::uint32_t databases_total, std::uint32_t tables_done,
                                std::uint32_t tables_total) {
    if (databases_total == 0) return 100;
    std::uint64_t percent = std::uint64_t{databases_done} * 100 / databases_total;
    if (tables_total != 0) percent += std::uint64_t{tables_done} * 100 / tables_total / databases_total;
    return static_cast<unsigned>(percent);
}
