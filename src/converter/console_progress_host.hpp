// A console program's host: the lines of the run on the standard output and, when the standard
// error stream is a terminal, a live line for a long table (rows done of the total, rows per second)
// that is rewritten in place and erased when the table ends. Nothing of it reaches a file or a
// pipe.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "converter/console_host.hpp"

class console_progress_host : public console_host {
public:
    // live: whether to draw the live line (whether the error stream is a terminal).
    console_progress_host(std::FILE* out, std::FILE* err, bool live);

    void print_line(std::string_view line) override;
    void table_started(std::string_view name, std::uint32_t total) override;
    void table_progress(std::uint32_t done) override;
    void table_finished() override;

    // A table must run this long before its live line appears; the line is redrawn at most this often.
    static constexpr std::chrono::milliseconds show_after{700};
    static constexpr std::chrono::milliseconds redraw_every{200};

private:
    void erase();

    std::FILE* err_;
    bool live_;
    bool shown_ = false;
    bool in_table_ = false;
    std::string table_;
    std::uint32_t total_ = 0;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point drawn_;
};
