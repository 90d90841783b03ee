// The rows-and-speed text under the progress bars, fed the way the timer feeds it.
#include <gtest/gtest.h>

#include "wizard/progress_rate.hpp"

namespace {

using namespace std::chrono_literals;

TEST(ProgressRate, RowsOfTheTableAndTheSpeedOverTheLastSeconds) {
    progress_rate rate;
    auto t0 = progress_rate::clock::time_point{} + 100s;
    EXPECT_EQ(rate.text(), "");
    rate.sample("orders", 0, 0, t0 - 200ms);  // still counting the rows
    EXPECT_EQ(rate.text(), "");
    rate.sample("orders", 0, 1500000, t0);
    EXPECT_EQ(rate.text(), "Row 0 of 1,500,000 - 0 rows per second");
    rate.sample("orders", 10000, 1500000, t0 + 200ms);
    EXPECT_EQ(rate.text(), "Row 10,000 of 1,500,000 - 25,000 rows per second");
    // Ten seconds on, only the last three seconds count: a pause shows at once.
    for (int i = 2; i <= 50; ++i) rate.sample("orders", i <= 35 ? i * 10000 : 350000, 1500000, t0 + i * 200ms);
    EXPECT_EQ(rate.text(), "Row 350,000 of 1,500,000 - 0 rows per second");
    // Rows added after the count never read past the total.
    rate.sample("orders", 1500010, 1500000, t0 + 10400ms);
    EXPECT_EQ(rate.text().rfind("Row 1,500,000 of 1,500,000 - ", 0), 0u) << rate.text();
}

TEST(ProgressRate, ANewTableStartsAgainAndNoTableShowsNothing) {
    progress_rate rate;
    auto t0 = progress_rate::clock::time_point{} + 5s;
    rate.sample("a", 100, 200, t0);
    rate.sample("a", 200, 200, t0 + 200ms);
    rate.sample("", 0, 0, t0 + 400ms);
    EXPECT_EQ(rate.text(), "");
    rate.sample("b", 7, 1000, t0 + 600ms);
    EXPECT_EQ(rate.text(), "Row 7 of 1,000");
    rate.sample("b", 2, 1000, t0 + 800ms);  // the same name again from the start: a new table
    EXPECT_EQ(rate.text(), "Row 2 of 1,000");
}

TEST(ProgressRate, GroupsDigitsInThrees) {
    EXPECT_EQ(progress_rate::grouped(0), "0");
    EXPECT_EQ(progress_rate::grouped(999), "999");
    EXPECT_EQ(progress_rate::grouped(1000), "1,000");
    EXPECT_EQ(progress_rate::grouped(4294967295u), "4,294,967,295");
}

}  // namespace
