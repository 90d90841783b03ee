// Text conversions: UTF-8 (the system's narrow text) <-> UTF-16, and bytes to hexadecimal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 to UTF-16. Each byte that is not part of a valid UTF-8 sequence becomes U+FFFD.
std::u16string tk_to_wide(std::string_view utf8);
// UTF-16 to UTF-8. An unpaired surrogate becomes U+FFFD.
std::string tk_to_narrow(std::u16string_view utf16);
// Appends the UTF-8 form (one to four bytes) of a code point. The caller passes a value up to
// U+10FFFF; reading UTF-8 back is tk_next_code_point (tk_nocase.hpp).
void tk_append_utf8(std::string& out, char32_t code_point);
// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool tk_is_valid_utf8(std::string_view text);

// Writes each byte as two uppercase hexadecimal digits, then a terminating zero, into out
// (2 * count + 1 characters). A null out is the tk_utils line 387 assertion.
void tk_to_hex(const void* bytes, std::size_t count, char* out);
std::string tk_to_hex(std::string_view bytes);
