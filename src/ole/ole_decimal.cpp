/*
 * Implements DECIMAL parsing, formatting, conversion and comparison on a 128-bit unsigned integer
 * holding the 96-bit magnitude, beside the sign flag and a power-of-ten scale. Text is read into a
 * digit string and a power of ten, then rounded half to even until it fits 96 bits and
 * DECIMAL_MAX_SCALE places; formatting goes back through a digit string without trailing fraction
 * zeros. The integer, currency and double conversions and the public ole_decimal_ helpers are
 * built on these and on rescale, which moves a value to another scale.
 */
#include "ole/ole_decimal.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace {

using u128 = unsigned __int128;
// The largest value the Hi32 and Lo64 fields hold together, 2^96 - 1, which has 29 decimal digits.
constexpr u128 max_magnitude = (u128(1) << 96) - 1;
constexpr u128 u128_max = ~u128(0);

u128 magnitude_of(const DECIMAL& d) { return (u128(d.Hi32) << 64) | d.Lo64; }

void set_magnitude(DECIMAL& d, u128 m) {
    d.Hi32 = static_cast<ULONG>(m >> 64);
    d.Lo64 = static_cast<ULONGLONG>(m);
}

bool negative(const DECIMAL& d) { return (d.sign & DECIMAL_NEG) != 0; }

u128 power_of_ten(int n) {
    u128 p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Rounds the digit string to drop fewer digits, half to even; sticky is true when digits
// already dropped before were not all zero. The result may be one digit longer (999 -> 1000).
std::string round_digits(const std::string& digits, std::size_t drop, bool sticky) {
    if (drop == 0) return digits;
    if (drop > digits.size()) return "0";
    std::string kept = digits.substr(0, digits.size() - drop);
    char first_dropped = digits[digits.size() - drop];
    bool rest_nonzero = sticky;
    for (std::size_t i = digits.size() - drop + 1; i < digits.size(); ++i)
        if (digits[i] != '0') rest_nonzero = true;
    // Half to even: "12345" with drop 2 keeps "123" since '4' is below 5; "12350" is exactly half
    // and '3' is odd, so it becomes "124"; "12250" stays "122".
    bool up = first_dropped > '5' ||
              (first_dropped == '5' && (rest_nonzero || (!kept.empty() && (kept.back() - '0') % 2 == 1)));
    // With every digit dropped the parity test saw no kept digit, so an exact half such as "5"
    // with drop 1 gives "0" and only a larger tail gives "1".
    if (kept.empty()) return up ? "1" : "0";
    if (up) {
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0 && kept[i] == '9') kept[i--] = '0';
        if (i < 0) {
            std::string carried(1, '1');
            carried += kept;
            kept = std::move(carried);
        } else ++kept[i];
    }
    return kept;
}

// The value of a digit string, when it fits in 96 bits.
bool digits_value(const std::string& digits, u128& value) {
    value = 0;
    // More than 29 digits cannot fit 96 bits, and stopping here also keeps the 128-bit
    // accumulation below from wrapping.
    if (digits.size() > 29) return false;
    for (char c : digits) value = value * 10 + static_cast<unsigned>(c - '0');
    return value <= max_magnitude;
}

HRESULT parse_decimal(std::string_view text, DECIMAL& out) {
    std::size_t i = 0, n = text.size();
    while (i < n && is_blank(text[i])) ++i;
    bool minus = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) minus = text[i++] == '-';
    std::string digits;   // significant digits, without leading zeros
    long long power = 0;  // value = digits * 10^power
    bool any_digit = false, separator = false;
    for (; i < n; ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            any_digit = true;
            if (separator) --power;
            // Leading zeros are not stored but still move the power after the separator, so
            // "0.050" gives digits "50" and power -3.
            if (c != '0' || !digits.empty()) digits.push_back(c);
        } else if ((c == '.' || c == ',') && !separator) {
            separator = true;
        } else {
            break;
        }
    }
    if (!any_digit) return DISP_E_TYPEMISMATCH;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exp_minus = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) exp_minus = text[i++] == '-';
        if (i >= n || text[i] < '0' || text[i] > '9') return DISP_E_TYPEMISMATCH;
        long long exponent = 0;
        for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
            if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
        power += exp_minus ? -exponent : exponent;
    }
    while (i < n && is_blank(text[i])) ++i;
    if (i != n) return DISP_E_TYPEMISMATCH;

    DECIMAL result{};
    result.sign = minus ? DECIMAL_NEG : 0;
    if (digits.empty()) {  // zero, keeping the scale it was written with (within range)
        result.scale = static_cast<BYTE>(power < 0 ? std::min<long long>(-power, DECIMAL_MAX_SCALE) : 0);
        out = result;
        return S_OK;
    }
    u128 value = 0;
    if (power >= 0) {
        // "1.5e3" gives digits "15" and power 2, so 15 times 100 is 1500; a power above 28 times
        // any nonzero digit exceeds 96 bits.
        if (power > 28 || !digits_value(digits, value)) return DISP_E_OVERFLOW;
        u128 factor = power_of_ten(static_cast<int>(power));
        if (value > max_magnitude / factor) return DISP_E_OVERFLOW;
        set_magnitude(result, value * factor);
        out = result;
        return S_OK;
    }
    long long scale = -power;
    // Digits beyond DECIMAL_MAX_SCALE places are rounded off first; each further pass drops one
    // more digit until the rounded digit string fits 96 bits.
    std::size_t drop = scale > DECIMAL_MAX_SCALE ? static_cast<std::size_t>(scale - DECIMAL_MAX_SCALE) : 0;
    for (;; ++drop) {
        // Dropping more digits than the scale would round into the whole part, which the 96 bits
        // already cannot hold, so this is overflow.
        if (static_cast<long long>(drop) > scale) return DISP_E_OVERFLOW;
        if (drop > digits.size()) {  // every digit rounded away
            value = 0;
            break;
        }
        if (digits_value(round_digits(digits, drop, false), value)) break;
    }
    result.scale = static_cast<BYTE>(scale - static_cast<long long>(drop));
    set_magnitude(result, value);
    out = result;
    return S_OK;
}

std::string magnitude_digits(u128 m) {
    if (m == 0) return "0";
    char buffer[40];
    int pos = 40;
    while (m > 0) {
        buffer[--pos] = static_cast<char>('0' + static_cast<int>(m % 10));
        m /= 10;
    }
    return std::string(buffer + pos, buffer + 40);
}

std::string decimal_text(const DECIMAL& d) {
    u128 m = magnitude_of(d);
    std::string digits = magnitude_digits(m);
    std::size_t scale = d.scale;
    // Pads so at least one whole digit remains: magnitude 5 at scale 3 becomes "0005", split into
    // whole "0" and fraction "005", printed "0.005".
    if (digits.size() <= scale) {
        std::string padded(scale + 1 - digits.size(), '0');
        padded += digits;
        digits = std::move(padded);
    }
    std::string whole = digits.substr(0, digits.size() - scale);
    std::string fraction = digits.substr(digits.size() - scale);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    std::string text = (negative(d) && m != 0) ? "-" : "";
    text += whole;
    if (!fraction.empty()) {
        text += '.';
        text += fraction;
    }
    return text;
}

HRESULT text_to_bstr(const std::string& text, BSTR* out) {
    if (!out) return E_INVALIDARG;
    *out = SysAllocStringByteLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Rounds (half to even) or extends the magnitude to the given scale.
HRESULT rescale(DECIMAL& d, BYTE scale, bool& inexact) {
    inexact = false;
    u128 m = magnitude_of(d);
    if (scale > d.scale) {
        u128 factor = power_of_ten(scale - d.scale);
        if (m > max_magnitude / factor) return DISP_E_OVERFLOW;
        m *= factor;
    } else if (scale < d.scale) {
        u128 factor = power_of_ten(d.scale - scale);
        u128 quotient = m / factor, remainder = m % factor;
        inexact = remainder != 0;
        u128 half = factor / 2;
        // Half to even on the quotient: 125 from scale 2 to scale 1 gives quotient 12, remainder
        // 5, exactly half with an even quotient, so 12; 135 gives 14.
        if (remainder > half || (remainder == half && (quotient & 1))) ++quotient;
        m = quotient;
    }
    d.scale = scale;
    set_magnitude(d, m);
    return S_OK;
}

}  // namespace

HRESULT VarDecFromStr(const OLECHAR* text, LCID, ULONG, DECIMAL* out) {
    if (!text || !out) return E_INVALIDARG;
    return parse_decimal(text, *out);
}

HRESULT VarBstrFromDec(const DECIMAL* in, LCID, ULONG, BSTR* out) {
    if (!in || !out) return E_INVALIDARG;
    if (in->scale > DECIMAL_MAX_SCALE) return E_INVALIDARG;
    return text_to_bstr(decimal_text(*in), out);
}

HRESULT VarBstrFromCy(CY in, LCID lcid, ULONG flags, BSTR* out) {
    DECIMAL d{};
    // CY is a count of ten-thousandths, so it becomes the same integer at scale 4 and prints with
    // trailing fraction zeros dropped.
    VarDecFromCy(in, &d);
    return VarBstrFromDec(&d, lcid, flags, out);
}

HRESULT VarDecFromI8(LONGLONG in, DECIMAL* out) {
    if (!out) return E_INVALIDARG;
    DECIMAL d{};
    d.sign = in < 0 ? DECIMAL_NEG : 0;
    // Negating in unsigned arithmetic also covers the most negative value, whose magnitude 2^63
    // has no positive LONGLONG.
    ULONGLONG m = in < 0 ? ULONGLONG(0) - static_cast<ULONGLONG>(in) : static_cast<ULONGLONG>(in);
    set_magnitude(d, m);
    *out = d;
    return S_OK;
}

HRESULT VarDecFromUI8(ULONGLONG in, DECIMAL* out) {
    if (!out) return E_INVALIDARG;
    DECIMAL d{};
    set_magnitude(d, in);
    *out = d;
    return S_OK;
}

HRESULT VarDecFromR8(double in, DECIMAL* out) {
    if (!out) return E_INVALIDARG;
    if (!std::isfinite(in)) return DISP_E_OVERFLOW;
    char text[64];
    // Fourteen places after the point give 15 significant digits for the parser; 0.5 prints as
    // "5.00000000000000e-01", parses to 500000000000000 at scale 15, and the loop below strips it
    // to 5 at scale 1.
    std::snprintf(text, sizeof text, "%.14e", in);
    DECIMAL d{};
    HRESULT hr = parse_decimal(text, d);
    if (FAILED(hr)) return hr;
    u128 m = magnitude_of(d);
    while (d.scale > 0 && m % 10 == 0) {
        m /= 10;
        --d.scale;
    }
    set_magnitude(d, m);
    *out = d;
    return S_OK;
}

HRESULT VarDecFromCy(CY in, DECIMAL* out) {
    HRESULT hr = VarDecFromI8(in.int64, out);
    if (SUCCEEDED(hr)) out->scale = 4;
    return hr;
}

HRESULT VarR8FromDec(const DECIMAL* in, double* out) {
    if (!in || !out) return E_INVALIDARG;
    *out = std::strtod(decimal_text(*in).c_str(), nullptr);
    return S_OK;
}

HRESULT VarI8FromDec(const DECIMAL* in, LONGLONG* out) {
    if (!in || !out) return E_INVALIDARG;
    DECIMAL d = *in;
    bool inexact;
    // Rounds to a whole number half to even first, so 2.5 gives 2 and 3.5 gives 4; going to scale
    // 0 only divides, so the result is not checked.
    rescale(d, 0, inexact);
    u128 m = magnitude_of(d);
    if (negative(d)) {
        if (m > u128(std::numeric_limits<LONGLONG>::max()) + 1) return DISP_E_OVERFLOW;
        *out = static_cast<LONGLONG>(ULONGLONG(0) - static_cast<ULONGLONG>(m));
    } else {
        if (m > u128(std::numeric_limits<LONGLONG>::max())) return DISP_E_OVERFLOW;
        *out = static_cast<LONGLONG>(m);
    }
    return S_OK;
}

HRESULT VarUI8FromDec(const DECIMAL* in, ULONGLONG* out) {
    if (!in || !out) return E_INVALIDARG;
    DECIMAL d = *in;
    bool inexact;
    rescale(d, 0, inexact);
    u128 m = magnitude_of(d);
    // Any nonzero negative result overflows, but a value that rounds to zero, such as -0.4, gives
    // 0.
    if (m > std::numeric_limits<ULONGLONG>::max() || (negative(d) && m != 0)) return DISP_E_OVERFLOW;
    *out = static_cast<ULONGLONG>(m);
    return S_OK;
}

HRESULT VarCyFromDec(const DECIMAL* in, CY* out) {
    if (!in || !out) return E_INVALIDARG;
    DECIMAL d = *in;
    bool inexact;
    // Reaching scale 4 multiplies when the scale is smaller and can overflow; a larger scale is
    // rounded half to even to four places.
    if (d.scale < 4) {
        if (FAILED(rescale(d, 4, inexact))) return DISP_E_OVERFLOW;
    } else {
        rescale(d, 4, inexact);
    }
    // Clearing the scale reads the magnitude as ten-thousandths: 1.5 is 15 at scale 1, 15000 at
    // scale 4, and so CY 15000.
    d.scale = 0;
    LONGLONG units;
    if (FAILED(VarI8FromDec(&d, &units))) return DISP_E_OVERFLOW;
    out->int64 = units;
    return S_OK;
}

HRESULT ole_decimal_from_text(std::string_view text, DECIMAL& out) { return parse_decimal(text, out); }

std::string ole_decimal_to_text(const DECIMAL& value) { return decimal_text(value); }

HRESULT ole_decimal_rescale(DECIMAL& value, BYTE scale) {
    if (scale > DECIMAL_MAX_SCALE) return E_INVALIDARG;
    DECIMAL d = value;
    bool inexact;
    HRESULT hr = rescale(d, scale, inexact);
    if (FAILED(hr)) return hr;
    value = d;
    // S_FALSE tells that rounding discarded nonzero digits; value is updated in both success
    // cases.
    return inexact ? S_FALSE : S_OK;
}

int ole_decimal_compare(const DECIMAL& a, const DECIMAL& b) {
    u128 ma = magnitude_of(a), mb = magnitude_of(b);
    // A zero magnitude counts as sign 0 whatever the sign flag, so negative zero compares equal to
    // zero.
    int sa = ma == 0 ? 0 : (negative(a) ? -1 : 1);
    int sb = mb == 0 ? 0 : (negative(b) ? -1 : 1);
    if (sa != sb) return sa < sb ? -1 : 1;
    if (sa == 0) return 0;
    // Compare magnitudes at a common scale; a product too large for 128 bits is the larger.
    int magnitude_order;
    auto scaled_less = [](u128 small_scale_m, int k, u128 other) {  // small_scale_m*10^k vs other
        u128 factor = power_of_ten(k);
        if (small_scale_m > u128_max / factor) return 1;
        u128 scaled = small_scale_m * factor;
        return scaled < other ? -1 : (scaled > other ? 1 : 0);
    };
    // The side with the smaller scale is multiplied up: 1.5 (15, scale 1) against 1.50 (150, scale
    // 2) scales 15 to 150 and finds them equal.
    if (a.scale <= b.scale) magnitude_order = scaled_less(ma, b.scale - a.scale, mb);
    else magnitude_order = -scaled_less(mb, a.scale - b.scale, ma);
    return sa > 0 ? magnitude_order : -magnitude_order;
}
