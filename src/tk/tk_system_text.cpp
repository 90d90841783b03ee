#include "tk/tk_system_text.hpp"

#include <cerrno>
#include <cstring>

std::string tk_get_error_text(int error_number) {
    if (error_number == 0) return {};
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not live in the buffer.
    const char* text = strerror_r(error_number, buffer, sizeof buffer);
    return text ? std::string(text) : std::string();
}

std::string tk_get_last_error_text() { return tk_get_error_text(errno); }
