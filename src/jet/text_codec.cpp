#include "jet/text_codec.hpp"

#include <bit>
#include <cstring>
#include <utility>

namespace jet {

namespace {

// Next code point of a UTF-8 text; malformed sequences yield U+FFFD and skip one byte.
char32_t next_code_point(std::string_view s, std::size_t& pos) {
    auto c = static_cast<unsigned char>(s[pos]);
    if (c < 0x80) {
        ++pos;
        return c;
    }
    int extra = (c >= 0xC2 && c < 0xE0) ? 1 : (c >= 0xE0 && c < 0xF0) ? 2 : (c >= 0xF0 && c < 0xF5) ? 3 : -1;
    if (extra < 0 || pos + std::size_t(extra) >= s.size()) {
        ++pos;
        return 0xFFFD;
    }
    char32_t cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        auto cc = static_cast<unsigned char>(s[pos + std::size_t(k)]);
        if ((cc & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000))) ||
        (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
        ++pos;
        return 0xFFFD;
    }
    pos += std::size_t(extra) + 1;
    return cp;
}

constexpr std::uint64_t high_bits = 0x8080808080808080ull;
constexpr std::uint64_t low_bits = 0x0101010101010101ull;

// Length of the run of ASCII bytes at the start of p[0..n); sets zero when the run holds a NUL
// byte. Eight bytes at a time: stored texts are mostly ASCII, also around other characters.
// A NUL byte is found by the borrow of subtracting one from every byte; a borrow only reaches
// bytes above a NUL, so the bits below the first non-ASCII byte tell exactly.
std::size_t ascii_run(const unsigned char* p, std::size_t n, bool& zero) {
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + k, 8);
        const std::uint64_t high = w & high_bits;
        const std::uint64_t nul = (w - low_bits) & ~w & high_bits;
        if (high) {
            if constexpr (std::endian::native != std::endian::little) break;
            const auto ascii_bytes = static_cast<unsigned>(std::countr_zero(high)) / 8;
            if (nul & ((std::uint64_t(1) << (8 * ascii_bytes)) - 1)) zero = true;
            return k + ascii_bytes;
        }
        if (nul) zero = true;
    }
    for (; k < n && p[k] < 0x80; ++k) zero |= p[k] == 0;
    return k;
}

// Writes n ASCII bytes as UTF-16LE code units: each byte, then a zero byte. On a little-endian
// machine eight bytes are spread into two words at a time.
void widen_ascii(const unsigned char* p, std::size_t n, uint8_t* out) {
    std::size_t k = 0;
    if constexpr (std::endian::native == std::endian::little) {
        const auto spread = [](std::uint64_t half) {
            half = (half | half << 16) & 0x0000FFFF0000FFFFull;
            return (half | half << 8) & 0x00FF00FF00FF00FFull;
        };
        for (; k + 8 <= n; k += 8) {
            std::uint64_t w;
            std::memcpy(&w, p + k, 8);
            const std::uint64_t low = spread(w & 0xFFFFFFFFu), high = spread(w >> 32);
            std::memcpy(out + 2 * k, &low, 8);
            std::memcpy(out + 2 * k + 8, &high, 8);
        }
    }
    for (; k < n; ++k) {
        out[2 * k] = p[k];
        out[2 * k + 1] = 0;
    }
}

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Writes the code point as UTF-8 at p and returns the end.
char* put_utf8(char* p, char32_t cp) {
    if (cp < 0x80) {
        *p++ = char(cp);
    } else if (cp < 0x800) {
        *p++ = char(0xC0 | (cp >> 6));
        *p++ = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *p++ = char(0xE0 | (cp >> 12));
        *p++ = char(0x80 | ((cp >> 6) & 0x3F));
        *p++ = char(0x80 | (cp & 0x3F));
    } else {
        *p++ = char(0xF0 | (cp >> 18));
        *p++ = char(0x80 | ((cp >> 12) & 0x3F));
        *p++ = char(0x80 | ((cp >> 6) & 0x3F));
        *p++ = char(0x80 | (cp & 0x3F));
    }
    return p;
}

// UTF-16 code units in, UTF-8 out, pairing surrogates (lone ones become U+FFFD), written
// through a pointer into room made beforehand: a unit takes at most three bytes, a pair four.
struct utf8_sink {
    char* p;
    char32_t high = 0;  // a high surrogate waiting for its low one

    void unit(char32_t u) {
        if (high) {
            const char32_t first = std::exchange(high, 0);
            if (u >= 0xDC00 && u < 0xE000) {
                p = put_utf8(p, 0x10000 + ((first - 0xD800) << 10) + (u - 0xDC00));
                return;
            }
            p = put_utf8(p, 0xFFFD);
        }
        if (u >= 0xD800 && u < 0xDC00) {
            high = u;
            return;
        }
        p = put_utf8(p, (u >= 0xDC00 && u < 0xE000) ? 0xFFFD : u);
    }

    char* finish() {
        if (high) p = put_utf8(p, 0xFFFD);
        high = 0;
        return p;
    }
};

// Appends UTF-16 code units as UTF-8.
template <typename Unit>
void units_to_utf8(std::string& out, Unit next_unit, std::size_t count) {
    const std::size_t start = out.size();
    out.resize(start + 3 * count);
    char* const first = out.data();
    utf8_sink sink{first + start};
    for (std::size_t k = 0; k < count; ++k) sink.unit(next_unit(k));
    out.resize(static_cast<std::size_t>(sink.finish() - first));
}

}  // namespace

std::size_t utf16_length(std::string_view utf8) {
    bool latin1 = false;
    return measure_text(utf8, latin1);
}

std::size_t measure_text(std::string_view utf8, bool& latin1) {
    bool ascii = false;
    return measure_text(utf8, latin1, ascii);
}

std::size_t measure_text(std::string_view utf8, bool& latin1, bool& ascii) {
    const unsigned char* p = bytes_of(utf8);
    const std::size_t n = utf8.size();
    std::size_t units = 0;
    bool zero = false, wide = false;
    ascii = true;
    for (std::size_t pos = 0; pos < n;) {
        const std::size_t run = ascii_run(p + pos, n - pos, zero);
        units += run;
        pos += run;
        if (pos == n) break;
        ascii = false;
        const char32_t cp = next_code_point(utf8, pos);
        units += cp >= 0x10000 ? 2 : 1;
        wide |= cp > 0xFF;
    }
    latin1 = !zero && !wide;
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
    const unsigned char* p = bytes_of(utf8);
    const std::size_t n = utf8.size();
    if (compress) {
        *out++ = 0xFF;
        *out++ = 0xFE;
    }
    bool zero = false;
    for (std::size_t pos = 0; pos < n;) {
        const std::size_t run = ascii_run(p + pos, n - pos, zero);
        if (compress) {
            std::memcpy(out, p + pos, run);
            out += run;
        } else {
            widen_ascii(p + pos, run, out);
            out += 2 * run;
        }
        pos += run;
        if (pos == n) break;
        char32_t cp = next_code_point(utf8, pos);
        if (compress) {
            *out++ = uint8_t(cp);
        } else if (cp >= 0x10000) {
            cp -= 0x10000;
            char32_t hi = 0xD800 + (cp >> 10), lo = 0xDC00 + (cp & 0x3FF);
            *out++ = uint8_t(hi);
            *out++ = uint8_t(hi >> 8);
            *out++ = uint8_t(lo);
            *out++ = uint8_t(lo >> 8);
        } else {
            *out++ = uint8_t(cp);
            *out++ = uint8_t(cp >> 8);
        }
    }
}

void encode_ascii_text(std::string_view ascii, bool compress, uint8_t* out) {
    const unsigned char* p = bytes_of(ascii);
    if (!compress) {
        widen_ascii(p, ascii.size(), out);
        return;
    }
    *out++ = 0xFF;
    *out++ = 0xFE;
    std::memcpy(out, p, ascii.size());
}

std::string decode_text(std::span<const uint8_t> s) {
    std::string out;
    if (s.size() >= 2 && s[0] == 0xFF && s[1] == 0xFE) {
        // Runs of one-byte units (U+0001 to U+00FF) and of two-byte ones, a zero byte switching
        // between them, decoded straight into UTF-8: no more units than bytes.
        out.resize(3 * s.size());
        char* const first = out.data();
        utf8_sink sink{first};
        bool compressed = true;
        for (std::size_t k = 2; k < s.size();) {
            if (s[k] == 0) {
                compressed = !compressed;
                ++k;
            } else if (compressed) {
                const uint8_t b = s[k++];
                if (b < 0x80 && !sink.high) *sink.p++ = char(b);
                else sink.unit(b);
            } else {
                if (k + 1 >= s.size()) break;
                sink.unit(char32_t(s[k] | (s[k + 1] << 8)));
                k += 2;
            }
        }
        out.resize(static_cast<std::size_t>(sink.finish() - first));
        return out;
    }
    units_to_utf8(
        out, [&](std::size_t k) { return char32_t(s[2 * k] | (s[2 * k + 1] << 8)); }, s.size() / 2);
    return out;
}

std::vector<uint8_t> utf16le_bytes(std::string_view utf8) {
    std::vector<uint8_t> out(utf16_length(utf8) * 2);
    encode_text(utf8, false, out.data());
    return out;
}

std::string utf8_from_utf16le(std::span<const uint8_t> bytes) {
    std::string out;
    units_to_utf8(
        out, [&](std::size_t k) { return char32_t(bytes[2 * k] | (bytes[2 * k + 1] << 8)); }, bytes.size() / 2);
    return out;
}

}  // namespace jet
