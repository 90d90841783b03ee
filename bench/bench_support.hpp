// Measurements the append benchmarks print: peak memory of the process and one result line per
// run. Header-only because each bench/*.cpp is a program of its own.
#pragma once

#include <sys/resource.h>

#include <cstdio>
#include <filesystem>

namespace bench {

// Peak resident set size of this process so far, in KiB.
inline long peak_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// One line: rows, seconds, rows/s, size of the written file, MB/s and peak memory.
inline void report(const char* what, long rows, double seconds, const std::filesystem::path& file) {
    double mb = double(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
    std::printf("%-7s %9ld rows  %7.2f s  %10.0f rows/s  %8.1f MB  %7.1f MB/s  peak RSS %ld MB\n", what, rows, seconds,
                rows / seconds, mb, mb / seconds, peak_kb() / 1024);
}

}  // namespace bench
