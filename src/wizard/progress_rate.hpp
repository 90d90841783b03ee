// The text under the progress bars: how many rows of the current table are done, of how many,
// and how fast rows are being copied. The progress page feeds it the counters it reads on
// every tick of its timer; the speed is measured over the last few seconds of samples, so a
// pause (a box waiting for the user, a slow table) shows within that time.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

class progress_rate {
public:
    using clock = std::chrono::steady_clock;

    // How far back the speed is measured.
    static constexpr std::chrono::milliseconds window{3000};

    // One reading of the counters. A different table, or fewer rows done than before, starts
    // a new measurement.
    void sample(const std::string& table, std::uint32_t records_done, std::uint32_t records_total,
                clock::time_point now);
    // "Row 1,234 of 200,000 - 45,678 rows per second"; the speed is left out until two samples
    // of the same table exist; empty between tables and while the table's rows are counted.
    std::string text() const;

    // 1234567 -> "1,234,567".
    static std::string grouped(std::uint64_t value);

private:
    struct point {
        clock::time_point at;
        std::uint32_t done;
    };
    std::string table_;
    std::uint32_t total_ = 0;
    std::deque<point> points_;
};
