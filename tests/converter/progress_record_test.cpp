#include "converter/progress_record.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

struct database_case {
    std::uint32_t tables_done, tables_total, records_done, records_total;
    unsigned expected;
};

TEST(ProgressRecord, DatabasePercent) {
    const database_case cases[] = {
        {0, 0, 0, 0, 100},                      // no tables: complete
        {1, 4, 50, 200, 31},                    // 25 + 25/4 truncated
        {2, 4, 0, 0, 50},                       // between tables
        {0, 3, 1, 3, 11},                       // 33 / 3 truncated
        {3, 4, 300, 200, 100},                  // more rows than counted stops at the table's share
        {0, 1, 4000000000u, 4000000000u, 100},  // counts beyond 2^32/100 do not overflow
        {0, 1, 2000000000u, 4000000000u, 50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(progress_database_percent(c.tables_done, c.tables_total, c.records_done, c.records_total), c.expected)
            << c.tables_done << "/" << c.tables_total << " tables, " << c.records_done << "/" << c.records_total;
}

TEST(ProgressRecord, TotalPercent) {
    struct {
        std::uint32_t databases_done, databases_total, tables_done, tables_total;
        unsigned expected;
    } cases[] = {
        {0, 0, 0, 0, 100},  // empty list, or the run could not start
        {0, 2, 1, 4, 12},   // 0 + 25/2
        {1, 3, 2, 4, 49},   // 33 + 50/3
        {2, 3, 4, 4, 99},   // last database ended, counters not reset yet
        {3, 3, 0, 0, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(progress_total_percent(c.databases_done, c.databases_total, c.tables_done, c.tables_total),
                  c.expected);
}

// A reader thread always sees one of the whole texts the writer published, never a torn one.
TEST(ProgressRecord, PublishedTextReadWhileReplaced) {
    published_text text;
    const std::string a(1000, 'a'), b(3000, 'b');
    text.set(a);
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) text.set(i % 2 ? a : b);
    });
    for (int i = 0; i < 20000; ++i) {
        std::string seen = text.get();
        ASSERT_TRUE(seen == a || seen == b) << seen.size();
    }
    writer.join();
}

}  // namespace
