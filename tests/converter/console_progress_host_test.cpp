#include "converter/console_progress_host.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace {

// Captures what the host writes to its two streams.
struct captured_streams {
    captured_streams() : out(open_memstream(&out_text, &out_size)), err(open_memstream(&err_text, &err_size)) {}
    ~captured_streams() {
        std::fclose(out);
        std::fclose(err);
        std::free(out_text);
        std::free(err_text);
    }
    std::string out_now() {
        std::fflush(out);
        return std::string(out_text, out_size);
    }
    std::string err_now() {
        std::fflush(err);
        return std::string(err_text, err_size);
    }
    char* out_text = nullptr;
    char* err_text = nullptr;
    size_t out_size = 0, err_size = 0;
    std::FILE* out;
    std::FILE* err;
};

// A long table on a terminal: a live line rewritten in place, erased before the next output
// line and when the table ends; a short one shows nothing.
TEST(ConsoleProgressHost, LiveLineForALongTableOnly) {
    captured_streams s;
    console_progress_host host(s.out, s.err, true);
    host.table_started("short", 10);
    host.table_progress(5);
    host.table_finished();
    EXPECT_EQ(s.err_now(), "");

    host.table_started("orders", 5000);
    std::this_thread::sleep_for(console_progress_host::show_after + std::chrono::milliseconds(50));
    host.table_progress(1024);
    std::string live = s.err_now();
    EXPECT_EQ(live.rfind("\rorders: 1024 of 5000 rows, ", 0), 0u) << live;
    EXPECT_NE(live.find(" rows/s\033[K"), std::string::npos) << live;
    host.table_progress(2048);  // too soon to redraw
    EXPECT_EQ(s.err_now(), live);
    host.print_line("an error line");
    EXPECT_EQ(s.err_now(), live + "\r\033[K");
    EXPECT_EQ(s.out_now(), "an error line\n");
    host.table_finished();
    EXPECT_EQ(s.err_now(), live + "\r\033[K");  // already erased
}

// Not a terminal: nothing on the error stream, however long the table.
TEST(ConsoleProgressHost, NothingWhenNotATerminal) {
    captured_streams s;
    console_progress_host host(s.out, s.err, false);
    host.table_started("orders", 5000);
    std::this_thread::sleep_for(console_progress_host::show_after + std::chrono::milliseconds(50));
    host.table_progress(1024);
    host.table_finished();
    host.print_line("Converting table x (1 records)");
    EXPECT_EQ(s.err_now(), "");
    EXPECT_EQ(s.out_now(), "Converting table x (1 records)\n");
}

}  // namespace
