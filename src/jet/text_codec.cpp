#include "jet/text_codec.hpp"

#include <cstring>

namespace jet {

namespace {

// Next code point of a UTF-8 text; malformed sequences yield U+FFFD and skip one byte.
char32_t next_code_point(std::string_view s, std::size_t& pos) {
    auto c = static_cast<unsigned char>(s[pos]);
    if (c < 0x80) { ++pos; return c; }
    int extra = (c >= 0xC2 && c < 0xE0) ? 1 : (c >= 0xE0 && c < 0xF0) ? 2 : (c >= 0xF0 && c < 0xF5) ? 3 : -1;
    if (extra < 0 || pos + std::size_t(extra) >= s.size()) { ++pos; return 0xFFFD; }
    char32_t cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        auto cc = static_cast<unsigned char>(s[pos + std::size_t(k)]);
        if ((cc & 0xC0) != 0x80) { ++pos; return 0xFFFD; }
        cp = (cp << 6) | (cc & 0x3F);
    }
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000))) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
        ++pos;
        return 0xFFFD;
    }
    pos += std::size_t(extra) + 1;
    return cp;
}

bool all_ascii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

// Appends UTF-16 code units as UTF-8, pairing surrogates (lone ones become U+FFFD).
template <typename Unit>
void units_to_utf8(std::string& out, Unit next_unit, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        char32_t u = next_unit(k);
        if (u >= 0xD800 && u < 0xDC00 && k + 1 < count) {
            char32_t v = next_unit(k + 1);
            if (v >= 0xDC00 && v < 0xE000) {
                append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                ++k;
                continue;
            }
        }
        append_utf8(out, (u >= 0xD800 && u < 0xE000) ? 0xFFFD : u);
    }
}

}  // namespace

std::size_t utf16_length(std::string_view utf8) {
    if (all_ascii(utf8)) return utf8.size();
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < utf8.size();) n += next_code_point(utf8, pos) >= 0x10000 ? 2 : 1;
    return n;
}

std::size_t measure_text(std::string_view utf8, bool& latin1) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    std::size_t n = utf8.size(), k = 0;
    bool zero = false;
    // ASCII run first: one unit per byte.
    while (k < n && p[k] < 0x80) zero |= p[k++] == 0;
    if (k == n) {
        latin1 = !zero;
        return n;
    }
    std::size_t units = k;
    latin1 = !zero;
    for (std::size_t pos = k; pos < n;) {
        char32_t cp = next_code_point(utf8, pos);
        units += cp >= 0x10000 ? 2 : 1;
        if (cp == 0 || cp > 0xFF) latin1 = false;
    }
    return units;
}

bool compressible(std::string_view utf8, std::size_t units) {
    if (units < 3 || units > 1024) return false;
    for (std::size_t pos = 0; pos < utf8.size();) {
        char32_t cp = next_code_point(utf8, pos);
        if (cp == 0 || cp > 0xFF) return false;
    }
    return true;
}

void encode_text(std::string_view utf8, bool compress, uint8_t* out) {
    if (all_ascii(utf8)) {
        if (compress) {
            *out++ = 0xFF;
            *out++ = 0xFE;
            std::memcpy(out, utf8.data(), utf8.size());
        } else {
            for (char c : utf8) {
                *out++ = uint8_t(c);
                *out++ = 0;
            }
        }
        return;
    }
    if (compress) {
        *out++ = 0xFF;
        *out++ = 0xFE;
        for (std::size_t pos = 0; pos < utf8.size();) *out++ = uint8_t(next_code_point(utf8, pos));
        return;
    }
    for (std::size_t pos = 0; pos < utf8.size();) {
        char32_t cp = next_code_point(utf8, pos);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            char32_t hi = 0xD800 + (cp >> 10), lo = 0xDC00 + (cp & 0x3FF);
            *out++ = uint8_t(hi); *out++ = uint8_t(hi >> 8);
            *out++ = uint8_t(lo); *out++ = uint8_t(lo >> 8);
        } else {
            *out++ = uint8_t(cp); *out++ = uint8_t(cp >> 8);
        }
    }
}

std::string decode_text(std::span<const uint8_t> s) {
    std::string out;
    if (s.size() >= 2 && s[0] == 0xFF && s[1] == 0xFE) {
        std::u16string units;
        units.reserve(s.size());
        bool compressed = true;
        for (std::size_t k = 2; k < s.size();) {
            if (s[k] == 0) {
                compressed = !compressed;
                ++k;
            } else if (compressed) {
                units.push_back(s[k++]);
            } else {
                if (k + 1 >= s.size()) break;
                units.push_back(char16_t(s[k] | (s[k + 1] << 8)));
                k += 2;
            }
        }
        out.reserve(units.size());
        units_to_utf8(out, [&](std::size_t k) { return char32_t(units[k]); }, units.size());
        return out;
    }
    out.reserve(s.size() / 2);
    units_to_utf8(out, [&](std::size_t k) { return char32_t(s[2 * k] | (s[2 * k + 1] << 8)); }, s.size() / 2);
    return out;
}

std::vector<uint8_t> utf16le_bytes(std::string_view utf8) {
    std::vector<uint8_t> out(utf16_length(utf8) * 2);
    encode_text(utf8, false, out.data());
    return out;
}

std::string utf8_from_utf16le(std::span<const uint8_t> bytes) {
    std::string out;
    units_to_utf8(out, [&](std::size_t k) { return char32_t(bytes[2 * k] | (bytes[2 * k + 1] << 8)); }, bytes.size() / 2);
    return out;
}

}  // namespace jet
