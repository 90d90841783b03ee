/*
 * Converts VARIANTs assigned to a column into a cell, and stored values back into VARIANTs. On the
 * way in, each VARIANT is first reduced to a private `number`: either exact (a 128-bit decimal
 * magnitude with a scale) or a double. The column's type then picks the checks and the rounding,
 * and `rescale` and `to_integer` round half to even. Dates, GUIDs and byte arrays have their own
 * parsers, and every refusal throws through `conversion_error` or `overflow`. On the way out, one
 * shared `set_variant` builds the VARIANT from either a stored value or a cell.
 */
#include "jet/model/model_convert.hpp"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "jet/date_time_ext.hpp"
#include "jet/jet_errors.hpp"
#include "jet/model/model_support.hpp"
#include "ole/ole_variant_time.hpp"
#include "tk/tk_nocase.hpp"

namespace jet::model {

namespace {

using u128 = unsigned __int128;

// A number taken from a VARIANT: exact (decimal magnitude and scale) or floating.
struct number {
    // False means only `d` is meaningful; true means the value is `magnitude` / 10^`scale`, with
    // `negative` giving the sign.
    bool exact = true;
    bool negative = false;
    u128 magnitude = 0;
    int scale = 0;
    double d = 0;
};

[[noreturn]] void conversion_error() { fail(jet_error_code::type_conversion); }
[[noreturn]] void overflow() { fail(jet_error_code::numeric_overflow); }

// Exact only while 10^n fits in 128 bits; callers here pass scales of up to 38.
u128 pow10(int n) {
    u128 r = 1;
    while (n-- > 0) r *= 10;
    return r;
}

std::string trim(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return std::string(s.substr(a, b - a));
}

// "[-+]digits[.digits]" exactly, or any full strtod number; nullopt when the text is no number.
std::optional<number> parse_number(std::string_view raw) {
    // Leading and trailing white space is ignored, so " 12 " reads as 12.
    std::string s = trim(raw);
    if (s.empty()) return std::nullopt;
    number n;
    std::size_t p = 0;
    if (s[p] == '-' || s[p] == '+') n.negative = s[p++] == '-';
    bool digits = false, overflowed = false;
    int scale = 0;
    bool point = false;
    for (; p < s.size(); ++p) {
        char c = s[p];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        digits = true;
        // A digit that could overflow the magnitude, or one past 38 fractional digits, is still
        // consumed but marks the text as not exact; the text then falls through to strtod and
        // becomes a double.
        if (n.magnitude > (~u128(0) - 9) / 10 || scale >= 38) {
            overflowed = true;
            continue;
        }
        n.magnitude = n.magnitude * 10 + u128(c - '0');
        if (point) ++scale;
    }
    // The exact form needs at least one digit and no text left over: "1e5" stops at 'e' and "."
    // has no digit, so both go to strtod.
    if (digits && p == s.size() && !overflowed) {
        n.scale = scale;
        return n;
    }
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    // The whole trimmed text must be consumed and the result finite, so overflowing exponents give
    // nullopt.
    if (end == s.c_str() || *end != '\0' || !std::isfinite(d)) return std::nullopt;
    number f;
    f.exact = false;
    f.d = d;
    return f;
}

double to_double(const number& n) {
    if (!n.exact) return n.d;
    // For example, magnitude 12345 with scale 2 gives 123.45, computed in long double before
    // narrowing.
    long double v = static_cast<long double>(n.magnitude) / std::pow(10.0L, n.scale);
    return static_cast<double>(n.negative ? -v : v);
}

// Rounds an exact number to `scale` digits after the point, half to even.
u128 rescale(const number& n, int scale) {
    // Scaling up multiplies by 10^(difference) and throws numeric_overflow if the product would
    // not fit in 128 bits.
    if (n.scale <= scale) {
        u128 f = pow10(scale - n.scale);
        if (n.magnitude != 0 && n.magnitude > ~u128(0) / f) overflow();
        return n.magnitude * f;
    }
    u128 f = pow10(n.scale - scale);
    u128 q = n.magnitude / f, r = n.magnitude % f, half = f / 2;
    // Example to scale 0: 2.5 gives q=2, r=5, half=5 and stays 2 because q is even; 3.5 becomes 4;
    // 2.51 (r=51 > half=50) becomes 3.
    if (r > half || (r == half && (q & 1))) ++q;
    return q;
}

int64_t to_integer(const number& n, int64_t lo, int64_t hi) {
    if (!n.exact) {
        if (!std::isfinite(n.d)) overflow();
        double r = std::nearbyint(n.d);  // the default rounding mode: half to even
        if (r < static_cast<double>(lo) || r > static_cast<double>(hi)) overflow();
        return static_cast<int64_t>(r);
    }
    u128 m = rescale(n, 0);
    // The magnitude may reach INT64_MAX+1 only for a negative value, so -9223372036854775808 fits
    // and the same magnitude positive is refused by the next check.
    if (m > u128(uint64_t(INT64_MAX)) + 1) overflow();
    int64_t v = n.negative ? static_cast<int64_t>(-static_cast<__int128>(m)) : static_cast<int64_t>(m);
    if (m > u128(uint64_t(INT64_MAX)) && !n.negative) overflow();
    if (v < lo || v > hi) overflow();
    return v;
}

std::string format_double(double d, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*g", digits, d);
    return buf;
}

std::string format_exact(bool negative, u128 magnitude, int scale) {
    std::string digits;
    do {
        digits.insert(digits.begin(), char('0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    while (static_cast<int>(digits.size()) <= scale) digits.insert(digits.begin(), '0');
    std::string out = negative ? "-" : "";
    if (scale == 0) return out + digits;
    std::string whole = digits.substr(0, digits.size() - scale);
    std::string frac = digits.substr(digits.size() - scale);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    // An all-zero fraction with a zero whole part prints as "0", with no minus sign.
    if (whole == "0" && frac.empty()) return "0";
    return out + whole + (frac.empty() ? "" : "." + frac);
}

// A DECIMAL's 96-bit magnitude: Hi32 above the 64 bits of Lo64.
u128 decimal_magnitude(const DECIMAL& d) { return (u128(d.Hi32) << 64) | u128(d.Lo64); }

bool valid_date(int y, int m, int d) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    // February gets its 29th day in Gregorian leap years: 2000 and 2024, but not 1900.
    int dim = days[m - 1] + (m == 2 && (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)));
    return d <= dim;
}

// Dates as "YYYY-MM-DD", "MM/DD/YYYY", "DD.MM.YYYY", each with an optional time
// "HH:MM[:SS[.fff]] [AM|PM]", or a time alone.
std::optional<double> parse_date(std::string_view raw) {
    std::string s = trim(raw);
    // Access-style "#...#" delimiters are stripped and the inside trimmed again.
    if (s.size() >= 2 && s.front() == '#' && s.back() == '#') s = trim(std::string_view(s).substr(1, s.size() - 2));
    if (s.empty()) return std::nullopt;
    // These defaults are day 0 of OLE dates, so a time given alone lands on 1899-12-30.
    int y = 1899, mo = 12, d = 30, h = 0, mi = 0;
    double sec = 0;
    bool has_date = false;
    std::size_t pos = 0;
    // Reads at most max_digits digits at pos and returns whether any were read.
    auto read_int = [&](int& out, int max_digits) {
        std::size_t start = pos;
        int v = 0;
        while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos])) && int(pos - start) < max_digits)
            v = v * 10 + (s[pos++] - '0');
        out = v;
        return pos > start;
    };
    int a = 0, b = 0, c = 0;
    std::size_t save = pos;
    // The separator after the first number picks the order: '-' is year-month-day, '/' is
    // month/day/year and '.' is day.month.year. The second separator must be the same character.
    if (read_int(a, 4) && pos < s.size() && (s[pos] == '-' || s[pos] == '/' || s[pos] == '.')) {
        char sep = s[pos++];
        if (!read_int(b, 2) || pos >= s.size() || s[pos] != sep) return std::nullopt;
        ++pos;
        if (!read_int(c, 4)) return std::nullopt;
        if (sep == '-') {
            y = a;
            mo = b;
            d = c;
        } else if (sep == '/') {
            mo = a;
            d = b;
            y = c;
        } else {
            d = a;
            mo = b;
            y = c;
        }
        if (!valid_date(y, mo, d)) return std::nullopt;
        has_date = true;
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == 'T')) ++pos;
    } else {
        // No date: the text is read again from the start as a time alone.
        pos = save;
    }
    if (pos < s.size()) {
        if (!read_int(h, 2) || pos >= s.size() || s[pos] != ':') return std::nullopt;
        ++pos;
        if (!read_int(mi, 2)) return std::nullopt;
        if (pos < s.size() && s[pos] == ':') {
            ++pos;
            int whole = 0;
            if (!read_int(whole, 2)) return std::nullopt;
            sec = whole;
            if (pos < s.size() && s[pos] == '.') {
                ++pos;
                double scale = 0.1;
                while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
                    // Any number of fractional digits is added: "05.25" gives 5.25 seconds.
                    sec += (s[pos++] - '0') * scale;
                    scale /= 10;
                }
            }
        }
        while (pos < s.size() && s[pos] == ' ') ++pos;
        if (pos < s.size()) {
            std::string marker = s.substr(pos);
            if (tk_equal_nocase(marker, "PM")) {
                // 12 PM stays 12 and 1 PM becomes 13, while 12 AM becomes 0; any other trailing
                // text refuses the date.
                if (h < 12) h += 12;
            } else if (tk_equal_nocase(marker, "AM")) {
                if (h == 12) h = 0;
            } else return std::nullopt;
            pos = s.size();
        }
        if (h > 23 || mi > 59 || sec >= 60) return std::nullopt;
    } else if (!has_date) {
        return std::nullopt;
    }
    return ole_date_of(y, mo, d, h, mi, sec);
}

std::optional<guid_bytes> parse_guid(std::string_view raw) {
    std::string s = trim(raw);
    // The braces are optional; without them the text must be 36 characters with dashes at 8, 13,
    // 18 and 23.
    if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
    if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return std::nullopt;
    uint8_t text_order[16];
    std::size_t k = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '-') continue;
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        };
        int hi = hex(s[i]), lo = i + 1 < s.size() ? hex(s[i + 1]) : -1;
        if (hi < 0 || lo < 0) return std::nullopt;
        text_order[k++] = static_cast<uint8_t>(hi * 16 + lo);
        ++i;
    }
    // Data1..Data3 little-endian in storage, Data4 as written.
    static const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    guid_bytes g{};
    // For example, text beginning "00112233-4455-6677" is stored as 33 22 11 00 55 44 77 66.
    for (int i = 0; i < 16; ++i) g[i] = text_order[order[i]];
    return g;
}

std::optional<std::vector<uint8_t>> variant_bytes(const VARIANT& v) {
    // Only one-dimensional byte arrays qualify; other arrays and types give nullopt.
    if (v.vt != (VT_ARRAY | VT_UI1) || !v.parray) return std::nullopt;
    SAFEARRAY* a = v.parray;
    if (SafeArrayGetDim(a) != 1) return std::nullopt;
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(a, 1, &lo);
    SafeArrayGetUBound(a, 1, &hi);
    std::vector<uint8_t> out;
    // An array whose upper bound is below its lower bound gives an empty vector, not nullopt.
    if (hi >= lo) {
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(a, &data))) return std::nullopt;
        const auto* p = static_cast<const uint8_t*>(data);
        out.assign(p, p + (hi - lo + 1));
        SafeArrayUnaccessData(a);
    }
    return out;
}

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte fixes how many continuation bytes (10xxxxxx) must follow: 110xxxxx needs
        // 1, 1110xxxx 2 and 11110xxx 3; a stray continuation byte is refused.
        int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (n < 0) return false;
        for (int k = 1; k <= n; ++k)
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n + 1;
    }
    return true;
}

// A lead byte starts a character; a four-byte sequence needs a surrogate pair.
std::size_t utf16_units_of_byte(unsigned char c) { return ((c & 0xC0) != 0x80 ? 1 : 0) + ((c & 0xF8) == 0xF0 ? 1 : 0); }

std::size_t utf16_length(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t n = 0, i = 0;
    // Eight ASCII bytes are eight characters: most texts are counted a word at a time.
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        // The word holds only ASCII when none of its high bits is set.
        if ((w & 0x8080808080808080ull) == 0) {
            n += 8;
            continue;
        }
        for (std::size_t k = 0; k < 8; ++k) n += utf16_units_of_byte(p[i + k]);
    }
    // The last bytes, fewer than eight, are counted one by one.
    for (; i < s.size(); ++i) n += utf16_units_of_byte(p[i]);
    return n;
}

// The VARIANT as a number, or nullopt when it holds no number (texts that are no number,
// byte arrays, dispatch interfaces).
std::optional<number> variant_number(const VARIANT& v) {
    number n;
    if (auto i = variant_integer(v)) {
        n.negative = *i < 0;
        n.magnitude = n.negative ? u128(-static_cast<__int128>(*i)) : u128(*i);
        // VT_UI8 is taken from ullVal as an unsigned magnitude, replacing the signed reading.
        if (v.vt == VT_UI8) {
            n.negative = false;
            n.magnitude = v.ullVal;
        }
        return n;
    }
    switch (v.vt) {
    case VT_R4:
        n.exact = false;
        n.d = v.fltVal;
        return n;
    case VT_R8:
        n.exact = false;
        n.d = v.dblVal;
        return n;
    case VT_DATE:
        n.exact = false;
        n.d = v.date;
        return n;
    // Currency is a 64-bit count of ten-thousandths, so 12345 is exactly 1.2345.
    case VT_CY:
        n.negative = v.cyVal.int64 < 0;
        n.magnitude = n.negative ? u128(-static_cast<__int128>(v.cyVal.int64)) : u128(v.cyVal.int64);
        n.scale = 4;
        return n;
    case VT_DECIMAL:
        // In a DECIMAL, bit 0x80 of sign marks a negative value.
        n.negative = (v.decVal.sign & 0x80) != 0;
        n.magnitude = decimal_magnitude(v.decVal);
        n.scale = v.decVal.scale;
        return n;
    default: break;
    }
    // A text becomes a number only if all of it parses, as in `parse_number`.
    if (auto s = variant_string(v)) return parse_number(*s);
    return std::nullopt;
}

std::string variant_as_text(const VARIANT& v) {
    // The order matters: a string is returned as it is before any number formatting is tried.
    if (auto s = variant_string(v)) return *s;
    switch (v.vt) {
    case VT_BOOL: return v.boolVal ? "True" : "False";
    // 7 significant digits for a float and 15 for a double, in %g form: 0.1f prints as "0.1".
    case VT_R4: return format_double(v.fltVal, 7);
    case VT_R8: return format_double(v.dblVal, 15);
    case VT_DATE: return ::ole_date_text(v.date);  // the value layer's date text
    default: break;
    }
    if (auto b = variant_bytes(v)) {
        std::string s(b->begin(), b->end());
        // Bytes become text only if they are well-formed UTF-8.
        if (!valid_utf8(s)) conversion_error();
        return s;
    }
    auto n = variant_number(v);
    if (!n) conversion_error();
    // Exact kinds keep all their digits: a DECIMAL of 1.50 prints as "1.5".
    return n->exact ? format_exact(n->negative, n->magnitude, n->scale) : format_double(n->d, 15);
}

void set_decimal(const column_def& column, const number& n, cell& out) {
    number e = n;
    if (!n.exact) {
        // A double goes through its 15-digit text, so 0.1 becomes exactly 1 with scale 1 rather
        // than its binary expansion. Text in exponent form, such as "1e+20", does not parse
        // exactly and is refused as overflow.
        auto parsed = parse_number(format_double(n.d, 15));
        if (!parsed || !parsed->exact) overflow();
        e = *parsed;
    }
    u128 m = rescale(e, column.scale);
    // The digit count is checked after rounding: with precision 5 and scale 2, 999.994 rounds to
    // 99999 and fits, but 999.995 rounds to 100000 and overflows.
    if (m >= pow10(column.precision)) overflow();
    out.kind = value_kind::decimal;
    // A value that rounds to zero is stored unsigned, so -0.001 at scale 2 gives 0 rather than -0.
    out.dec.negative = e.negative && m != 0;
    out.dec.scale = column.scale;
    out.dec.high = static_cast<uint64_t>(m >> 64);
    out.dec.low = static_cast<uint64_t>(m);
}

}  // namespace

value_ref cell::ref() const {
    switch (kind) {
    case value_kind::null: return value_ref::null();
    case value_kind::boolean: return value_ref::of_bool(b);
    case value_kind::integer: return value_ref::of_int(i);
    case value_kind::floating: return value_ref::of_double(d);
    // Currency and the extended date both travel in the integer field, the OLE date in the double.
    case value_kind::currency: return value_ref::of_currency(i);
    case value_kind::date_time: return value_ref::of_date(d);
    case value_kind::date_time_ext: return value_ref::of_date_ext(i);
    case value_kind::text: return value_ref::of_text(text);
    case value_kind::binary: return value_ref::of_binary(bytes);
    case value_kind::guid: return value_ref::of_guid(guid);
    case value_kind::decimal: return value_ref::of_decimal(dec);
    }
    // Reached only for a kind value outside the enumeration.
    return value_ref::null();
}

double ole_date_of(int year, int month, int day, int hour, int minute, double second) {
    double days = ole_day_of_calendar(year, month, day);
    double time = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    // For example, 1899-12-29 06:00 is day -1, and the quarter day is subtracted to give -1.25.
    return days < 0 ? days - time : days + time;
}

void convert_assignment(const column_def& column, const VARIANT& v, cell& out) {
    // The cell starts as null, so an early return leaves a null value.
    out.kind = value_kind::null;
    if (v.vt == VT_EMPTY || v.vt == VT_NULL) {
        // A Yes/No field has no null: Jet keeps its value in the null mask.
        if (column.type == column_type::boolean) {
            out.kind = value_kind::boolean;
            out.b = false;
        }
        return;
    }
    switch (column.type) {
    case column_type::boolean: {
        out.kind = value_kind::boolean;
        if (auto s = variant_string(v)) {
            std::string t = trim(*s);
            // Words are compared without regard to case after trimming; any other text is read as
            // a number, so "2" is true and "maybe" is refused.
            for (const char* w : {"true", "yes", "on"})
                if (tk_equal_nocase(t, w)) {
                    out.b = true;
                    return;
                }
            for (const char* w : {"false", "no", "off"})
                if (tk_equal_nocase(t, w)) {
                    out.b = false;
                    return;
                }
        }
        auto n = variant_number(v);
        if (!n) conversion_error();
        // Any nonzero number, 0.1 included, is true.
        out.b = n->exact ? n->magnitude != 0 : n->d != 0;
        return;
    }
    case column_type::byte:
    case column_type::integer:
    case column_type::long_integer:
    case column_type::big_integer: {
        // For example, 300 into a byte column or 40000 into an integer column throws
        // numeric_overflow.
        int64_t lo = column.type == column_type::byte          ? 0
                     : column.type == column_type::integer     ? INT16_MIN
                     : column.type == column_type::big_integer ? INT64_MIN
                                                               : INT32_MIN;
        int64_t hi = column.type == column_type::byte          ? 255
                     : column.type == column_type::integer     ? INT16_MAX
                     : column.type == column_type::big_integer ? INT64_MAX
                                                               : INT32_MAX;
        // A whole number already, the usual case (a 32-bit integer most often), needs only its
        // range checked.
        if (auto i = v.vt == VT_I4    ? std::optional<int64_t>(v.lVal)
                     : v.vt == VT_UI8 ? std::nullopt
                                      : variant_integer(v)) {
            // VT_I4 is read directly, while VT_UI8 is sent on to `variant_number` so that values
            // above INT64_MAX are range-checked by `to_integer`.
            if (*i < lo || *i > hi) overflow();
            out.kind = value_kind::integer;
            out.i = *i;
            return;
        }
        auto n = variant_number(v);
        if (!n) conversion_error();
        out.kind = value_kind::integer;
        // Fractions round half to even here: 2.5 stores 2 and 3.5 stores 4.
        out.i = to_integer(*n, lo, hi);
        return;
    }
    case column_type::currency: {
        auto n = variant_number(v);
        if (!n) conversion_error();
        out.kind = value_kind::currency;
        if (!n->exact) {
            // Doubles are scaled to ten-thousandths and rounded half to even. The bounds are
            // ±2^63, which also refuses NaN.
            double r = std::nearbyint(n->d * 10000.0);
            if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18)) overflow();
            out.i = static_cast<int64_t>(r);
        } else {
            number scaled = *n;
            // Exact values are rounded to 4 places first: 1.23456 becomes 12346, so the stored
            // value is 1.2346.
            scaled.magnitude = rescale(*n, 4);
            scaled.scale = 0;
            out.i = to_integer(scaled, INT64_MIN, INT64_MAX);
        }
        return;
    }
    case column_type::single:
    case column_type::double_float: {
        // The dblVal member is used only when the VARIANT really is VT_R8; other types are
        // replaced below.
        double d = v.dblVal;
        if (v.vt != VT_R8) {
            auto n = variant_number(v);
            if (!n) conversion_error();
            d = to_double(*n);
        }
        if (column.type == column_type::single && std::isfinite(d) && std::fabs(d) > FLT_MAX) overflow();
        if (!std::isfinite(d)) overflow();
        out.kind = value_kind::floating;
        // Single columns keep only float precision: the value is narrowed to float and widened
        // again.
        out.d = column.type == column_type::single ? static_cast<double>(static_cast<float>(d)) : d;
        return;
    }
    case column_type::date_time: {
        out.kind = value_kind::date_time;
        if (auto s = variant_string(v)) {
            auto d = parse_date(*s);
            if (!d) {
                // A text that is no date is tried as a day number, so "45000.5" is noon of that
                // day.
                auto n = parse_number(*s);
                if (!n) conversion_error();
                d = to_double(*n);
            }
            out.d = *d;
            return;
        }
        if (v.vt == VT_DATE) {
            out.d = v.date;
        } else {
            auto n = variant_number(v);
            if (!n) conversion_error();
            out.d = to_double(*n);
        }
        // 0100-01-01 to 9999-12-31, with any time of day: before day 0 the time counts away
        // from it, so 0100-01-01 12:00 is -657434.5.
        if (out.d <= -657435.0 || out.d >= 2958466.0) overflow();
        return;
    }
    case column_type::text:
    case column_type::memo: {
        if (v.vt == VT_BSTR) {
            BSTR b = v.bstrVal;
            // The BSTR's bytes are copied as they are, up to its byte length; a null BSTR gives an
            // empty text.
            out.text.assign(b ? reinterpret_cast<const char*>(b) : "", b ? SysStringByteLen(b) : 0);
        } else {
            out.text = variant_as_text(v);
        }
        // A text never has more UTF-16 units than UTF-8 bytes: only a long one needs counting.
        if (column.type == column_type::text && out.text.size() > column.size / 2u) {
            // With size 100 the limit is 50 units: a 60-byte text is counted, and only more than
            // 50 units refuses it, unless the column grows to fit and the text stays within
            // max_text_units.
            const std::size_t units = utf16_length(out.text);
            if (units > column.size / 2u && !(column.grows_to_fit && units <= max_text_units))
                fail(jet_error_code::field_too_small);
        }
        out.kind = value_kind::text;
        return;
    }
    case column_type::binary:
    case column_type::ole: {
        // A byte array is taken as it is; otherwise a text is stored as its bytes.
        if (auto b = variant_bytes(v)) out.bytes = std::move(*b);
        else if (auto s = variant_string(v)) out.bytes.assign(s->begin(), s->end());
        else conversion_error();
        // Only binary columns are checked against their size here; OLE values are not limited.
        if (column.type == column_type::binary && out.bytes.size() > column.size) fail(jet_error_code::field_too_small);
        out.kind = value_kind::binary;
        return;
    }
    case column_type::guid: {
        std::optional<guid_bytes> g;
        if (auto s = variant_string(v)) g = parse_guid(*s);
        else if (auto b = variant_bytes(v); b && b->size() == 16) {
            guid_bytes x{};
            std::memcpy(x.data(), b->data(), 16);
            g = x;
        }
        if (!g) conversion_error();
        out.kind = value_kind::guid;
        out.guid = *g;
        return;
    }
    case column_type::numeric: {
        auto n = variant_number(v);
        if (!n) conversion_error();
        set_decimal(column, *n, out);
        return;
    }
    case column_type::date_time_ext: {
        // A text carries every 100 ns (the form the field hands out); a date or a number is an
        // OLE date, kept to its millisecond. A text in another date form is read as one too.
        std::optional<int64_t> ticks;
        if (auto s = variant_view(v)) {
            ticks = parse_date_time_ext(*s);
            if (!ticks) {
                auto d = parse_date(*s);
                if (!d) conversion_error();
                ticks = date_time_ext_of_ole(*d);
            }
        } else if (v.vt == VT_DATE) {
            ticks = date_time_ext_of_ole(v.date);
        } else {
            auto n = variant_number(v);
            if (!n) conversion_error();
            ticks = date_time_ext_of_ole(to_double(*n));
        }
        // A missing result from the OLE date conversion is refused as overflow.
        if (!ticks) overflow();
        out.kind = value_kind::date_time_ext;
        out.i = *ticks;
        return;
    }
    // Complex columns take no assigned value: they fall through to the conversion error below.
    case column_type::complex: break;
    }
    conversion_error();
}

namespace {

void set_bytes(std::span<const uint8_t> bytes, VARIANT* out) {
    // The vector is zero-based; an empty input still gets an array, of length 0.
    SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    if (!a) throw std::bad_alloc();
    if (!bytes.empty()) {
        void* data = nullptr;
        SafeArrayAccessData(a, &data);
        std::memcpy(data, bytes.data(), bytes.size());
        SafeArrayUnaccessData(a);
    }
    out->vt = VT_ARRAY | VT_UI1;
    out->parray = a;
}

void set_variant(value_kind kind, bool b, int64_t i, double d, std::string_view text, std::span<const uint8_t> bytes,
                 const decimal_value& dec, column_type type, VARIANT* out) {
    // Initialised first, so an unhandled kind leaves the VARIANT as VT_EMPTY.
    VariantInit(out);
    switch (kind) {
    case value_kind::null: out->vt = VT_NULL; return;
    case value_kind::boolean:
        out->vt = VT_BOOL;
        out->boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
        return;
    case value_kind::integer:
        // The VARIANT width follows the column type rather than the value: a long integer column
        // always yields VT_I4.
        if (type == column_type::byte) {
            out->vt = VT_UI1;
            out->bVal = static_cast<uint8_t>(i);
        } else if (type == column_type::integer) {
            out->vt = VT_I2;
            out->iVal = static_cast<int16_t>(i);
        } else if (type == column_type::big_integer) {
            out->vt = VT_I8;
            out->llVal = i;
        } else {
            out->vt = VT_I4;
            out->lVal = static_cast<int32_t>(i);
        }
        return;
    case value_kind::floating:
        if (type == column_type::single) {
            out->vt = VT_R4;
            out->fltVal = static_cast<float>(d);
        } else {
            out->vt = VT_R8;
            out->dblVal = d;
        }
        return;
    case value_kind::currency:
        out->vt = VT_CY;
        // The stored integer already counts ten-thousandths, which is the VT_CY representation.
        out->cyVal.int64 = i;
        return;
    case value_kind::date_time:
        out->vt = VT_DATE;
        out->date = d;
        return;
    case value_kind::date_time_ext:
        // A double cannot hold every 100 ns of four millennia: the exact text instead.
        out->vt = VT_BSTR;
        out->bstrVal = make_bstr(date_time_ext_text(i));
        return;
    case value_kind::text:
        out->vt = VT_BSTR;
        out->bstrVal = make_bstr(text);
        return;
    case value_kind::binary:
    // A GUID is handed out as its 16 storage bytes, in a byte array.
    case value_kind::guid: set_bytes(bytes, out); return;
    case value_kind::decimal:
        out->vt = VT_DECIMAL;
        out->decVal.scale = dec.scale;
        out->decVal.sign = dec.negative ? 0x80 : 0;
        // Only the low 32 bits of `high` can be stored, since a DECIMAL has 96 bits.
        out->decVal.Hi32 = static_cast<uint32_t>(dec.high);
        out->decVal.Lo64 = dec.low;
        return;
    }
}

}  // namespace

void value_to_variant(const value& v, column_type type, VARIANT* out) {
    set_variant(v.kind, v.b, v.i, v.d, v.text, v.bytes, v.dec, type, out);
}

void cell_to_variant(const cell& c, column_type type, VARIANT* out) {
    std::span<const uint8_t> bytes =
        c.kind == value_kind::guid ? std::span<const uint8_t>(c.guid) : std::span<const uint8_t>(c.bytes);
    set_variant(c.kind, c.b, c.i, c.d, c.text, bytes, c.dec, type, out);
}

}  // namespace jet::model
