/*
 * Keeps a cursor into argv and a count of the arguments left. Each move onto an argument, from the
 * constructor or from next, classifies it at once, so id and value describe the current argument
 * whenever has_more holds.
 */
#include "tk/tk_cmdli.hpp"

#include <cstring>

#include "tk/tk_sites.hpp"

tk_cmdli::tk_cmdli(int argc, const char* const* argv, const tk_cmdli_option* table)
    : cursor_(argv ? argv + 1 : nullptr), remaining_(argv && argc > 1 ? argc - 1 : 0), table_(table) {
    if (has_more()) classify();
}

void tk_cmdli::next() {
    TK_ASSERT(has_more(), tk_cmdli_60);
    ++cursor_;
    --remaining_;
    if (has_more()) classify();
}

int tk_cmdli::id() const {
    TK_ASSERT(has_more(), tk_cmdli_hpp_133);
    return id_;
}

const std::string& tk_cmdli::value() const {
    TK_ASSERT(has_more(), tk_cmdli_hpp_147);
    return value_;
}

void tk_cmdli::classify() {
    TK_ASSERT(has_more(), tk_cmdli_19);
    const char* argument = *cursor_ ? *cursor_ : "";
    // The first matching entry wins, so a longer prefix must come before a shorter one it starts
    // with: with "-o" listed before "-out", "-outfile" matches "-o" with the value "utfile".
    for (const tk_cmdli_option* entry = table_; entry; ++entry) {
        const size_t length = std::strlen(entry->prefix);
        if (length == 0) break;
        if (std::strncmp(argument, entry->prefix, length) == 0) {
            id_ = entry->id;
            value_ = argument + length;
            return;
        }
    }
    id_ = -1;
    value_ = argument;
    // The assertion fires before a twenty-first unrecognised argument would be stored.
    TK_ASSERT(unrecognised_.size() < max_unrecognised, tk_cmdli_hpp_29);
    unrecognised_.emplace_back(argument);
}
