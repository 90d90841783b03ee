// Text comparison "in the user's locale, case ignored": Unicode full case folding of UTF-8
// texts, and the letter-or-digit test on decoded code points. Every comparison of names that
// ignores case goes through these functions.
#pragma once

#include <string>
#include <string_view>

// <0, 0 or >0 as a is before, equal to or after b once both are case folded.
int tk_compare_nocase(std::string_view a, std::string_view b);
inline bool tk_equal_nocase(std::string_view a, std::string_view b) { return tk_compare_nocase(a, b) == 0; }

// The case-folded form of a UTF-8 text (a key for maps that ignore case).
std::string tk_fold_case(std::string_view text);

// True for a code point that Unicode classes as a letter or a decimal digit.
bool tk_is_letter_or_digit(char32_t code_point);

// Decodes the UTF-8 sequence at text[pos], advancing pos past it. Invalid bytes decode one at
// a time as U+FFFD, so a loop over any byte string always ends.
char32_t tk_next_code_point(std::string_view text, size_t& pos);
