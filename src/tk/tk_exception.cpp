/*
 * Builds the messages of the exception classes. Each text passes through set_message or starts as
 * the fixed fallback, so no exception ends with an empty message; assertion locations become
 * hexadecimal codes.
 */
#include "tk/tk_exception.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tk/tk_system_text.hpp"

namespace {
constexpr const char* unknown_exception = "Unknown exception";
}

tk_exception::tk_exception() : message_(unknown_exception) {}

tk_exception::tk_exception(std::string message) { set_message(std::move(message)); }

// A null pointer becomes the empty text, which set_message then replaces with the fallback.
tk_exception::tk_exception(const char* message) : tk_exception(std::string(message ? message : "")) {}

void tk_exception::set_message(std::string message) {
    message_ = message.empty() ? std::string(unknown_exception) : std::move(message);
}

tk_exception_ex::tk_exception_ex() : tk_exception(tk_get_last_error_text()) {}

std::string tk_assertion_code(const char* source, int line) {
    std::string location = source ? source : "";
    location += '\\';
    location += std::to_string(line);
    static constexpr char digits[] = "0123456789abcdef";
    std::string code;
    code.reserve(location.size() * 2);
    for (unsigned char c : location) {
        code += digits[c >> 4];
        code += digits[c & 0x0F];
    }
    return code;
}

tk_mail_assertion::tk_mail_assertion(const char* source, int line)
    : tk_exception("Internal error: \ncode=" + tk_assertion_code(source, line)) {}
