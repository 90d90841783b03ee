/*
 * Writes each line and a newline to out_, flushing at once.
 */
#include "converter/console_host.hpp"

void console_host::print_line(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}
