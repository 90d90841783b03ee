/*
 * Converts between UTF-8 and UTF-16 and writes bytes as hexadecimal. tk_to_wide decodes with
 * tk_next_code_point and splits code points above U+FFFF into surrogate pairs. tk_to_narrow joins
 * the pairs again and encodes each code point with tk_append_utf8. tk_is_valid_utf8 reuses the
 * same decoder to find bad bytes.
 */
#include "tk/tk_text.hpp"

#include "tk/tk_nocase.hpp"
#include "tk/tk_sites.hpp"

std::u16string tk_to_wide(std::string_view utf8) {
    std::u16string out;
    // UTF-16 never needs more units than UTF-8 has bytes, since a code point takes one or two
    // units but one to four bytes.
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t cp = tk_next_code_point(utf8, pos);
        if (cp < 0x10000) {
            out += static_cast<char16_t>(cp);
        } else {
            // For U+1F600: 0x1F600 - 0x10000 = 0xF600; its high ten bits 0x3D give 0xD83D and its
            // low ten bits 0x200 give 0xDE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
    }
    return out;
}

void tk_append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // For U+00E9 this gives 0xC3 (0xC0 | 3) and then 0xA9 (0x80 | 0x29).
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string tk_to_narrow(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        char32_t cp = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            cp = 0xFFFD;
        }
        tk_append_utf8(out, cp);
    }
    return out;
}

bool tk_is_valid_utf8(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = pos;
        if (tk_next_code_point(text, pos) == 0xFFFD) {
            // A genuine U+FFFD is the three bytes EF BF BD; anything else decoded as one is invalid.
            if (text.substr(start, pos - start) != "\xEF\xBF\xBD") return false;
        }
    }
    return true;
}

void tk_to_hex(const void* bytes, std::size_t count, char* out) {
    TK_ASSERT(out != nullptr, tk_utils_387);
    static constexpr char digits[] = "0123456789ABCDEF";
    const auto* in = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < count; ++i) {
        *out++ = digits[in[i] >> 4];
        *out++ = digits[in[i] & 0x0F];
    }
    *out = '\0';
}

std::string tk_to_hex(std::string_view bytes) {
    std::string out(bytes.size() * 2 + 1, '\0');
    tk_to_hex(bytes.data(), bytes.size(), out.data());
    // The buffer makes room for the terminating zero that the pointer form writes; dropping it
    // leaves exactly the 2n digits.
    out.pop_back();
    return out;
}
