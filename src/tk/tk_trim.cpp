/*
 * Strips leading and trailing spaces; empty or all-blank text gives an empty string.
 */
#include "tk/tk_trim.hpp"

std::string tk_trim(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}
