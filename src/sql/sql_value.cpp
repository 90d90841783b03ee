#include "sql/sql_value.hpp"

#include <charconv>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>

#include "ole/ole_decimal.hpp"
#include "ole/ole_variant_time.hpp"
#include "sql/sql_exception.hpp"
#include "tk/tk_log.hpp"

namespace {

[[noreturn]] void does_not_fit(const sql_column& column, std::string_view value, std::string_view table) {
    throw sql_exception("The value " + std::string(value) + " of column '" + column.name + "' in table '" +
                            std::string(table) + "' cannot be read: it does not fit the column's type",
                        0);
}

bool parse_int64(std::string_view text, std::int64_t& value) {
    const char* end = text.data() + text.size();
    auto [next, error] = std::from_chars(text.data(), end, value);
    return error == std::errc{} && next == end;
}

ole_variant exact_from_text(const sql_column& column, std::string_view text, std::string_view table) {
    DECIMAL value;
    if (ole_decimal_from_text(text, value) < 0) does_not_fit(column, text, table);
    return ole_variant(value);
}

// BIT values arrive as their bytes, most significant first.
std::uint64_t bits_value(const char* bytes, unsigned long length) {
    std::uint64_t value = 0;
    for (unsigned long i = 0; i < length; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

// Two-digit and four-digit fields of "YYYY-MM-DD[ HH:MM:SS[.ffffff]]".
bool digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
    if (at + count > text.size()) return false;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

int days_in_month(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month != 2) return days[month - 1];
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
}

// A calendar date the model holds: the OLE date range starts at the year 100 (earlier years
// would be read as two-digit years), and month and day must exist. Servers with a permissive
// sql_mode store zero years, months and days ("2024-00-15", "2024-02-00") and, with
// ALLOW_INVALID_DATES, days past the month's end; none of them may become a shifted date.
inline bool is_storable_date(int year, int month, int day) {
    return year >= 100 && month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month);
}

// What a date's text told that its value cannot keep.
enum class date_change : std::uint8_t { none, left_empty, rounded };

constexpr long millis_per_day = 86400000L;
constexpr long last_second_of_day = millis_per_day - 1000;  // 23:59:59

// The DATE of a calendar day number and a time of that day in milliseconds: the fraction of
// the day counts away from day 0 on both sides of it.
DATE date_of(long days, long of_day) {
    const double fraction = static_cast<double>(of_day) / millis_per_day;
    return days < 0 ? days - fraction : days + fraction;
}

// The number the two digits at `at` write, or -1 when either is not a digit.
int two_digits(std::string_view text, std::size_t at) {
    const unsigned tens = static_cast<unsigned char>(text[at]) - unsigned{'0'};
    const unsigned ones = static_cast<unsigned char>(text[at + 1]) - unsigned{'0'};
    return tens > 9 || ones > 9 ? -1 : static_cast<int>(tens * 10 + ones);
}

// The DATE of the two forms most dates come in, "YYYY-MM-DD" and "YYYY-MM-DD HH:MM:SS", when
// the date is one the model holds and the time a valid time of day: the value date_from_text
// gives them, without its steps for fractions, rounding and times out of range. False for
// anything else, which date_from_text reads.
bool common_date(std::string_view text, DATE& out) {
    if ((text.size() != 10 && text.size() != 19) || text[4] != '-' || text[7] != '-') return false;
    const int century = two_digits(text, 0), years = two_digits(text, 2);
    const int year = century * 100 + years, month = two_digits(text, 5), day = two_digits(text, 8);
    if (century < 0 || years < 0 || month < 0 || day < 0 || !is_storable_date(year, month, day)) return false;
    int hour = 0, minute = 0, second = 0;
    if (text.size() == 19) {
        if (text[10] != ' ' || text[13] != ':' || text[16] != ':') return false;
        hour = two_digits(text, 11), minute = two_digits(text, 14), second = two_digits(text, 17);
        if (hour < 0 || minute < 0 || second < 0 || hour > 23 || minute > 59 || second > 59) return false;
    }
    out = date_of(ole_day_of_calendar(year, month, day), ((hour * 60L + minute) * 60L + second) * 1000L);
    return true;
}

// Puts the date of text into value, in place: empty (null) for a date the model cannot hold
// (see is_storable_date). Fractions of a second are kept to the millisecond, the model's date
// resolution: finer digits round to the nearest millisecond. Access shows a time rounded to the
// second, so a time from 23:59:59.5 on would show as the next day: it is kept at 23:59:59
// instead, never carried into the next day.
void date_from_text(ole_variant& value, std::string_view text, date_change& change) {
    SYSTEMTIME t{};
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    long micros = 0;     // the fraction of a second in microseconds (MySQL writes at most six digits)
    bool finer = false;  // a digit beyond the microsecond that is not zero
    bool parsed = text.size() >= 10 && text[4] == '-' && text[7] == '-' && digits(text, 0, 4, year) &&
                  digits(text, 5, 2, month) && digits(text, 8, 2, day);
    if (parsed && text.size() > 10) {
        parsed = text.size() >= 19 && text[10] == ' ' && text[13] == ':' && text[16] == ':' &&
                 digits(text, 11, 2, hour) && digits(text, 14, 2, minute) && digits(text, 17, 2, second);
        if (parsed && text.size() > 19) {
            parsed = text[19] == '.';
            long scale = 100000;
            for (std::size_t i = 20; parsed && i < text.size(); ++i) {
                const char c = text[i];
                parsed = c >= '0' && c <= '9';
                if (scale > 0) micros += (c - '0') * scale;
                else finer |= c != '0';
                scale /= 10;
            }
        }
    }
    if (!parsed) {
        value = ole_variant::from_string(std::string(text), VT_DATE);
        return;
    }
    if (!is_storable_date(year, month, day)) {
        change = date_change::left_empty;
        value.clear();
        return;
    }
    long millis = (micros + 500) / 1000;
    if (micros % 1000 != 0 || finer) change = date_change::rounded;
    if (hour < 24 && minute < 60 && second < 60) {
        // The usual case, a valid time of day: the day number and the fraction of the day
        // straight from the parsed fields, as the calendar conversion computes them.
        long of_day = ((hour * 60L + minute) * 60L + second) * 1000L + millis;
        if (of_day >= last_second_of_day + 500) {
            change = date_change::rounded;
            of_day = last_second_of_day;
        }
        VARIANT& v = *value.out();
        v.vt = VT_DATE;
        v.date = date_of(ole_day_of_calendar(year, month, day), of_day);
        return;
    }
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
    t.wHour = static_cast<WORD>(hour);
    t.wMinute = static_cast<WORD>(minute);
    t.wSecond = static_cast<WORD>(second);
    value = ole_variant(t);
    // The calendar conversion keeps whole seconds; the milliseconds go into the time fraction.
    if (millis != 0 && value.vartype() == VT_DATE) {
        DATE& date = value.variant_ptr()->date;
        const double fraction = static_cast<double>(millis) / millis_per_day;
        date += date < 0 ? -fraction : fraction;
        // Not past the last second of 9999-12-31, the latest date the model holds.
        constexpr DATE latest = 2958465.0 + static_cast<double>(last_second_of_day) / millis_per_day;
        if (date > latest) date = latest;
    }
}

// Puts the date of text into value, counting in the column what the value could not keep.
void read_date(ole_variant& value, const sql_column& column, std::string_view text, std::string_view table) {
    if (DATE date = 0; common_date(text, date)) {
        VARIANT& v = *value.out();
        v.vt = VT_DATE;
        v.date = date;
        return;
    }
    date_change change = date_change::none;
    date_from_text(value, text, change);
    if (change == date_change::left_empty && column.left_empty++ == 0)
        TK_LOG(2,
               "Table '%.*s', column '%s': dates before the year 100, with a zero year, month or day, or "
               "that the calendar does not hold (first: %.*s), become null",
               static_cast<int>(table.size()), table.data(), column.name.c_str(), static_cast<int>(text.size()),
               text.data());
    if (change == date_change::rounded && column.rounded++ == 0)
        TK_LOG(2,
               "Table '%.*s', column '%s': fractions of a second finer than a millisecond are rounded "
               "(first: %.*s)",
               static_cast<int>(table.size()), table.data(), column.name.c_str(), static_cast<int>(text.size()),
               text.data());
}

// A date of the years 1 to 9999 that the calendar holds, as the server writes it:
// "YYYY-MM-DD", optionally with " HH:MM:SS" and a fraction of up to seven digits.
bool is_exact_date(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (text.size() < 10 || text[4] != '-' || text[7] != '-' || !digits(text, 0, 4, year) ||
        !digits(text, 5, 2, month) || !digits(text, 8, 2, day))
        return false;
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
    if (text.size() == 10) return true;
    if (text.size() < 19 || text[10] != ' ' || text[13] != ':' || text[16] != ':' || !digits(text, 11, 2, hour) ||
        !digits(text, 14, 2, minute) || !digits(text, 17, 2, second) || hour > 23 || minute > 59 || second > 59)
        return false;
    if (text.size() == 19) return true;
    int fraction = 0;
    return text[19] == '.' && text.size() > 20 && text.size() <= 27 && digits(text, 20, text.size() - 20, fraction);
}

// Puts the exact date of text into value as its text, in place: an empty value, counted in the
// column, for a zero or impossible date.
void read_exact_date(ole_variant& value, const sql_column& column, std::string_view text, std::string_view table) {
    if (is_exact_date(text)) {
        value.attach_string(text);
        return;
    }
    value.clear();
    if (column.left_empty++ == 0)
        TK_LOG(2,
               "Table '%.*s', column '%s': zero dates and dates the calendar does not hold (first: %.*s) become null",
               static_cast<int>(table.size()), table.data(), column.name.c_str(), static_cast<int>(text.size()),
               text.data());
}

// A 32-bit integer, or nothing when the text is none or out of range (the caller decides then):
// an optional minus sign and decimal digits, as the server writes integers (leading zeros
// included, for ZEROFILL columns). The most frequent value of all, so parsed by hand.
bool parse_int32(std::string_view text, std::int32_t& value) {
    const std::size_t n = text.size();
    const bool negative = n > 0 && text[0] == '-';
    std::size_t i = negative ? 1 : 0;
    if (i == n) return false;
    constexpr std::int64_t magnitude_limit = std::int64_t{INT32_MAX} + 1;
    std::int64_t magnitude = 0;
    for (; i < n; ++i) {
        const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
        if (digit > 9) return false;
        magnitude = magnitude * 10 + digit;
        if (magnitude > magnitude_limit) return false;
    }
    if (!negative && magnitude == magnitude_limit) return false;
    value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    return true;
}

// A decimal text ("-12.50", "1.2e+35") in a canonical form for comparing values: the sign,
// the significant digits d and the power p of the value 0.d x 10^p; "0" for zero.
std::string canonical_decimal(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::string digits;
    long power = -1;  // digits before the point, once the point or the end is reached
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && power < 0) power = static_cast<long>(digits.size());
        else if (c >= '0' && c <= '9') digits += c;
        else break;
    }
    if (power < 0) power = static_cast<long>(digits.size());
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t at = i + 1;
        if (at < text.size() && text[at] == '+') ++at;  // from_chars takes a minus sign only
        long exponent = 0;
        std::from_chars(text.data() + at, text.data() + text.size(), exponent);
        power += exponent;
    }
    std::size_t leading = 0;
    while (leading < digits.size() && digits[leading] == '0') ++leading;
    digits.erase(0, leading);
    power -= static_cast<long>(leading);
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    if (digits.empty()) return "0";
    return (negative ? "-" : "") + digits + "e" + std::to_string(power);
}

// A DECIMAL value too wide for the model's exact decimals, as the nearest double; rounded is
// set when the double, written in its shortest exact form, is another number.
double wide_decimal_value(std::string_view text, bool& rounded) {
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    char buffer[32];
    auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    rounded = canonical_decimal(text) != canonical_decimal(std::string_view(buffer, written.ptr - buffer));
    return value;
}

// Every byte of a text, NUL characters included: the destination stores them.
std::string_view text_value(const char* bytes, unsigned long length) { return std::string_view(bytes, length); }

}  // namespace

ole_variant get_variant(int type_code, const char* text) {
    TK_LOG(1, "get_variant(1)");
    if (!text) return ole_variant();
    TK_LOG(1, "Type=%d, src=%s", type_code, text);
    return ole_variant::from_string(text, sql_map_type(type_code));
}

ole_variant get_variant(const sql_column& column, unsigned long length, const char* bytes, std::string_view table) {
    TK_LOG(1, "get_variant(2), lenght=%d", static_cast<int>(length));
    if (!bytes) return ole_variant();
    const std::string_view text(bytes, length);
    switch (column.kind) {
    case sql_value_kind::int32:
    case sql_value_kind::int32_or_exact: {
        std::int32_t value = 0;
        if (parse_int32(text, value)) return ole_variant(value);
        if (column.kind == sql_value_kind::int32_or_exact) return exact_from_text(column, text, table);
        does_not_fit(column, text, table);
    }
    case sql_value_kind::int64: {
        std::int64_t value = 0;
        if (!parse_int64(text, value)) does_not_fit(column, text, table);
        return ole_variant(value);
    }
    case sql_value_kind::exact_integer:
    case sql_value_kind::decimal: return exact_from_text(column, text, table);
    case sql_value_kind::real4: {
        float value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return ole_variant(value);
    }
    case sql_value_kind::real8: {
        double value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return ole_variant(value);
    }
    case sql_value_kind::wide_decimal: {
        bool rounded = false;
        const double value = wide_decimal_value(text, rounded);
        if (rounded && column.rounded++ == 0)
            TK_LOG(2, "Table '%.*s', column '%s': values wider than a Double holds are rounded (first: %.*s)",
                   static_cast<int>(table.size()), table.data(), column.name.c_str(), static_cast<int>(text.size()),
                   text.data());
        return ole_variant(value);
    }
    case sql_value_kind::date: {
        ole_variant value;
        read_date(value, column, text, table);
        return value;
    }
    case sql_value_kind::exact_date: {
        ole_variant value;
        read_exact_date(value, column, text, table);
        return value;
    }
    case sql_value_kind::binary:
        TK_LOG(1, "Extract BINARY value");
        return ole_variant(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes), length));
    case sql_value_kind::bit_bool: return ole_variant(bits_value(bytes, length) != 0);
    case sql_value_kind::bit_byte: return ole_variant(static_cast<std::uint8_t>(bits_value(bytes, length) != 0));
    case sql_value_kind::bit_int32: return ole_variant(static_cast<std::int32_t>(bits_value(bytes, length)));
    case sql_value_kind::bit_exact: {
        DECIMAL value;
        VarDecFromUI8(bits_value(bytes, length), &value);
        return ole_variant(value);
    }
    case sql_value_kind::text: break;
    }
    TK_LOG(1, "Extract TEXT value");
    return ole_variant(text_value(bytes, length));
}

// The kinds most rows are made of are put into target in place, without a value made and moved
// in; the others go through get_variant.
void assign_variant(ole_variant& target, const sql_column& column, unsigned long length, const char* bytes,
                    std::string_view table) {
    if (!bytes) {
        TK_LOG(1, "get_variant(2), lenght=%d", static_cast<int>(length));
        target.clear();
        return;
    }
    const std::string_view text(bytes, length);
    switch (column.kind) {
    case sql_value_kind::int32:
    case sql_value_kind::int32_or_exact: {
        std::int32_t value = 0;
        if (!parse_int32(text, value)) break;
        TK_LOG(1, "get_variant(2), lenght=%d", static_cast<int>(length));
        VARIANT& v = *target.out();
        v.vt = VT_I4;
        v.lVal = value;
        return;
    }
    case sql_value_kind::date:
        TK_LOG(1, "get_variant(2), lenght=%d", static_cast<int>(length));
        read_date(target, column, text, table);
        return;
    case sql_value_kind::exact_date: read_exact_date(target, column, text, table); return;
    case sql_value_kind::text:
        TK_LOG(1, "get_variant(2), lenght=%d", static_cast<int>(length));
        TK_LOG(1, "Extract TEXT value");
        target.attach_string(text_value(bytes, length));
        return;
    default: break;
    }
    target = get_variant(column, length, bytes, table);
}
