/*
 * Provides helpers over column types and cell values: type classification and fixed sizes, a view
 * from an owning value to value_ref, day counts of the proleptic Gregorian calendar in both
 * directions, and the display text of values. to_display_text switches on the value's kind. It
 * uses decimal_text for currency and decimal magnitudes, and date_time_text, which is built on
 * civil_from_days, for OLE dates.
 */
#include "jet/jet_types.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "jet/date_time_ext.hpp"

namespace jet {

// Codes 0x0D and 0x0E are refused, as are the complex, big_integer and date_time_ext codes, which
// lie above 0x10.
bool is_known_type(uint8_t code) { return (code >= 0x01 && code <= 0x0C) || code == 0x0F || code == 0x10; }

// Variable-length types and complex fall to the default and get 0, the same value boolean gets for
// living in the null mask.
uint16_t fixed_size(column_type type) {
    switch (type) {
    case column_type::boolean: return 0;
    case column_type::byte: return 1;
    case column_type::integer: return 2;
    case column_type::long_integer: return 4;
    case column_type::currency: return 8;
    case column_type::single: return 4;
    case column_type::double_float: return 8;
    case column_type::date_time: return 8;
    case column_type::guid: return 16;
    case column_type::numeric: return 17;
    case column_type::big_integer: return 8;
    case column_type::date_time_ext: return 42;
    default: return 0;
    }
}

bool is_long_value(column_type type) { return type == column_type::memo || type == column_type::ole; }

bool is_variable(column_type type) {
    return type == column_type::text || type == column_type::binary || is_long_value(type);
}

// The switch names every enumerator. "Unknown" is reached only by values cast from codes outside
// the enum.
const char* type_name(column_type type) {
    switch (type) {
    case column_type::boolean: return "Yes/No";
    case column_type::byte: return "Byte";
    case column_type::integer: return "Integer";
    case column_type::long_integer: return "Long Integer";
    case column_type::currency: return "Currency";
    case column_type::single: return "Single";
    case column_type::double_float: return "Double";
    case column_type::date_time: return "Date/Time";
    case column_type::binary: return "Binary";
    case column_type::text: return "Text";
    case column_type::ole: return "OLE Object";
    case column_type::memo: return "Memo";
    case column_type::guid: return "Replication ID";
    case column_type::numeric: return "Decimal";
    case column_type::complex: return "Attachment or multi-valued";
    case column_type::big_integer: return "Large Number";
    case column_type::date_time_ext: return "Date/Time Extended";
    }
    return "Unknown";
}

// Scalars are copied, but text and bytes are views into this value's strings, so the result must
// not outlive this value or its contents changing.
value_ref value::ref() const {
    value_ref r;
    r.kind = kind;
    r.b = b;
    r.i = i;
    r.d = d;
    r.text = text;
    r.bytes = bytes;
    r.dec = dec;
    return r;
}

namespace {

// Digits are produced from the least significant end, and zeros are padded in until there is one
// digit before the point. For example, mag 5 with scale 4 becomes "00005" and then "0.0005". A
// minus sign is added only if some digit is nonzero, so a negative zero shows as "0.0000".
std::string decimal_text(unsigned __int128 mag, unsigned scale, bool negative) {
    std::string digits;
    do {
        digits.insert(digits.begin(), char('0' + int(mag % 10)));
        mag /= 10;
    } while (mag != 0);
    while (digits.size() <= scale) digits.insert(digits.begin(), '0');
    if (scale > 0) digits.insert(digits.end() - scale, '.');
    if (negative && digits.find_first_not_of("0.") != std::string::npos) digits.insert(digits.begin(), '-');
    return digits;
}

}  // namespace

// Days are counted internally from 0000-03-01 (day 719468 before 1970-01-01), so that the leap
// day ends each 400-year era's year.
int64_t days_from_civil(int year, unsigned month, unsigned day) {
    // January and February count as months 10 and 11 of the previous year, so each year ends with
    // the leap day. The era is floored for negative years by subtracting 399 before the division.
    const int64_t y = int64_t(year) - (month <= 2);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // This is the day of the year from March 1. For example, March 1 gives 0 and January 1 gives
    // (153*10+2)/5 = 306.
    const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Worked check for 1970-01-01: y=1969, era=4, yoe=369, doy=306, doe=134685+92-3+306=135080.
    // Then 4*146097+135080 = 719468, and subtracting 719468 gives day 0.
    return era * 146097 + int64_t(doe) - 719468;
}

void civil_from_days(int64_t z, int& y, unsigned& m, unsigned& d) {
    // This inverts days_from_civil. The shift moves day 0 to 0000-03-01, and the era is floored
    // for negative counts by subtracting 146096.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // mp 0..9 are March to December, and 10 and 11 are January and February. Those two belong to
    // the next civil year, which is why (m <= 2) is added to y.
    m = mp < 10 ? mp + 3 : mp - 9;
    y = int(int64_t(yoe) + era * 400 + (m <= 2));
}

std::string date_time_text(double ole) {
    // Non-finite dates and dates more than 3e6 days from the base return a marker instead of
    // calling the calendar routine.
    if (!std::isfinite(ole) || std::fabs(ole) > 3e6) return "invalid date";
    double whole = std::trunc(ole);
    // The fraction is taken as an absolute value, so time counts forward even before the base day.
    // For example, -1.25 gives day -1 at 06:00:00, which is 1899-12-29. Rounding can reach 86400,
    // as with 0.9999999, which then becomes 00:00:00 of the next day.
    auto seconds = int64_t(std::llround(std::fabs(ole - whole) * 86400.0));
    auto days = int64_t(whole);
    if (seconds >= 86400) {
        seconds -= 86400;
        days += 1;
    }  // the next calendar day, whatever the sign
    int y;
    unsigned m, d;
    // OLE day 25569 is 1970-01-01, which is day 0 of civil_from_days.
    civil_from_days(days - 25569, y, m, d);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d", y, m, d, int(seconds / 3600),
                  int(seconds / 60 % 60), int(seconds % 60));
    return buf;
}

// A null gives "", and a boolean gives "1" or "0".
std::string to_display_text(const value& v, column_type type) {
    char buf[64];
    switch (v.kind) {
    case value_kind::null: return {};
    case value_kind::boolean: return v.b ? "1" : "0";
    case value_kind::integer: return std::to_string(v.i);
    case value_kind::floating: {
        // Single columns are printed as float, so to_chars gives the shortest text of the stored
        // float, for example "0.1" rather than the digits of its double widening.
        auto r = type == column_type::single ? std::to_chars(buf, buf + sizeof buf, float(v.d))
                                             : std::to_chars(buf, buf + sizeof buf, v.d);
        return std::string(buf, r.ptr);
    }
    case value_kind::currency: {
        bool neg = v.i < 0;
        // Adding 1 before negating keeps INT64_MIN from overflowing. For example, -12345 becomes
        // magnitude 12345 and prints as "-1.2345".
        unsigned __int128 mag = neg ? (unsigned __int128)(-(v.i + 1)) + 1 : (unsigned __int128)v.i;
        return decimal_text(mag, 4, neg);
    }
    case value_kind::date_time: return date_time_text(v.d);
    case value_kind::date_time_ext: return date_time_ext_text(v.i);
    case value_kind::text: return v.text;
    case value_kind::binary: {
        std::string out;
        out.reserve(v.bytes.size() * 2);
        static const char hex[] = "0123456789abcdef";
        for (uint8_t c : v.bytes) {
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
        return out;
    }
    case value_kind::guid: {
        const auto& g = v.bytes;
        // A GUID value whose byte count is not 16 shows as "".
        if (g.size() != 16) return {};
        // The first three groups are printed byte-reversed because they are stored little-endian.
        // The last eight bytes are printed in storage order.
        std::snprintf(buf, sizeof buf, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g[3],
                      g[2], g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
        return buf;
    }
    case value_kind::decimal: {
        // The 128-bit magnitude is rebuilt from its two halves before the scale places the point.
        unsigned __int128 mag = ((unsigned __int128)v.dec.high << 64) | v.dec.low;
        return decimal_text(mag, v.dec.scale, v.dec.negative);
    }
    }
    return {};
}

}  // namespace jet
