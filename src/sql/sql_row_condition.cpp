/*
 * Scans a row condition once, left to right, skipping quoted stretches and tracking parenthesis
 * depth. It throws through refuse at the first ";", comment opener, unbalanced parenthesis or
 * unclosed quote.
 */
#include "sql/sql_row_condition.hpp"

#include "tk/tk_exception.hpp"

namespace {

[[noreturn]] void refuse(const std::string& table, const std::string& why) {
    throw tk_exception("The row condition of table " + table + " " + why +
                       ": it must be one MySQL expression, as written after WHERE.");
}

bool is_blank_or_control(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

void sql_check_row_condition(std::string_view text, const std::string& table) {
    // Depth counts the open parentheses outside quotes. It must never drop below zero and must end
    // at zero, so a text such as ") OR (1" is refused at its first character.
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '\'':
        case '"':
        case '`': {
            // A quoted text or name ends at the same quote not doubled; a backslash escapes the
            // next character inside texts (names take no escapes).
            std::size_t j = i + 1;
            for (;; ++j) {
                if (j >= text.size()) refuse(table, "has a quote that is not closed");
                if (c != '`' && text[j] == '\\') {
                    ++j;
                    continue;
                }
                if (text[j] != c) continue;
                // A doubled quote, as in 'it''s', stays inside the text: j steps over the second
                // quote and the scan goes on.
                if (j + 1 < text.size() && text[j + 1] == c) {
                    ++j;
                    continue;
                }
                break;
            }
            // Resuming after the closing quote means a ";" or "#" inside quotes is never checked.
            i = j;
            break;
        }
        case '(': ++depth; break;
        case ')':
            if (--depth < 0) refuse(table, "closes a parenthesis it did not open");
            break;
        // No break is needed here because refuse never returns.
        case ';': refuse(table, "holds a \";\" outside quotes");
        case '#': refuse(table, "holds a comment (\"#\")");
        case '/':
            if (i + 1 < text.size() && text[i + 1] == '*') refuse(table, "holds a comment (\"/*\")");
            break;
        case '-':
            // "--" opens a comment only when a blank, a control character or the end follows.
            if (i + 1 < text.size() && text[i + 1] == '-' && (i + 2 == text.size() || is_blank_or_control(text[i + 2])))
                refuse(table, "holds a comment (\"-- \")");
            break;
        default: break;
        }
    }
    if (depth != 0) refuse(table, "opens a parenthesis it does not close");
}
