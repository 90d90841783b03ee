/*
 * Draws a self-erasing progress line on err_ between the run's output lines. table_started records
 * the table, its total and the start time. table_progress draws only after show_after has passed
 * and redraws at most every redraw_every. Each output line and each table start or end first
 * erases the live line.
 */
#include "converter/console_progress_host.hpp"

console_progress_host::console_progress_host(std::FILE* out, std::FILE* err, bool live)
    : console_host(out), err_(err), live_(live) {}

void console_progress_host::print_line(std::string_view line) {
    erase();
    console_host::print_line(line);
}

void console_progress_host::table_started(std::string_view name, std::uint32_t total) {
    erase();
    in_table_ = true;
    table_.assign(name);
    total_ = total;
    started_ = std::chrono::steady_clock::now();
}

void console_progress_host::table_progress(std::uint32_t done) {
    if (!live_ || !in_table_) return;
    auto now = std::chrono::steady_clock::now();
    // At 500 ms into a table nothing is drawn; once it is shown, the next draw waits until 200 ms
    // after the last one.
    if (now - started_ < show_after || (shown_ && now - drawn_ < redraw_every)) return;
    double seconds = std::chrono::duration<double>(now - started_).count();
    auto rate = static_cast<unsigned long long>(seconds > 0 ? done / seconds : 0);
    // Carriage return, the line, then erase whatever a longer previous line left.
    std::fprintf(err_, "\r%s: %u of %u rows, %llu rows/s\033[K", table_.c_str(), done, total_, rate);
    std::fflush(err_);
    shown_ = true;
    drawn_ = now;
}

void console_progress_host::table_finished() {
    erase();
    in_table_ = false;
}

void console_progress_host::erase() {
    if (!shown_) return;
    std::fputs("\r\033[K", err_);
    std::fflush(err_);
    shown_ = false;
}
