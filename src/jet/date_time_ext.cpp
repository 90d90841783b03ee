/*
 * Converts Date/Time Extended values between their in-memory form, a count of 100-ns ticks since
 * 0001-01-01, and three outside forms: the fixed 42-byte stored record, display text, and OLE
 * dates. Encoding writes the day count and the ticks within that day as zero-padded decimal fields
 * around a ':' and ends with a fixed trailer. Decoding checks that layout, every digit and the
 * range before it rebuilds the tick count. Text goes through the engine's civil calendar, whose
 * days count from 1970-01-01, so day_of_year_1 shifts between the two origins.
 */
#include "jet/date_time_ext.hpp"

#include <cmath>
#include <cstdio>

#include "jet/jet_errors.hpp"
#include "jet/jet_types.hpp"

namespace jet {

namespace {

// The day digits fill bytes 0 to 18, so the ':' at 19 follows them directly; 19 digits cannot
// overflow uint64_t.
constexpr std::size_t days_digits = 19;
constexpr std::size_t days_separator = 19;
constexpr std::size_t ticks_at = 20;
constexpr std::size_t ticks_digits = 19;
constexpr std::size_t trailer_at = 39;
constexpr uint8_t trailer[3] = {':', '7', 0x00};

// 0001-01-01 is day -719162 of the engine's calendar (days from 1970-01-01).
constexpr int64_t day_of_year_1 = -719162;
// The day of an OLE date's day 0, 1899-12-30, in ticks since 0001-01-01.
constexpr int64_t ole_day_0_ticks = 693593 * ticks_per_day;

// Fills p[0..n) from the right, so short values are left-padded with '0'; e.g. n = 3, v = 42
// writes "042".
void put_digits(uint8_t* p, std::size_t n, uint64_t v) {
    for (std::size_t k = n; k-- > 0; v /= 10) p[k] = uint8_t('0' + v % 10);
}

// Unlike digits_at below, a bad byte throws jet_format_error rather than giving a sentinel.
uint64_t get_digits(const uint8_t* p, std::size_t n) {
    uint64_t v = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (p[k] < '0' || p[k] > '9') throw jet_format_error("Date/Time Extended value holds a non-digit");
        v = v * 10 + uint64_t(p[k] - '0');
    }
    return v;
}

}  // namespace

void encode_date_time_ext(int64_t ticks, std::span<uint8_t, date_time_ext_size> out) {
    uint8_t* p = out.data();
    put_digits(p, days_digits, uint64_t(ticks / ticks_per_day));
    p[days_separator] = ':';
    put_digits(p + ticks_at, ticks_digits, uint64_t(ticks % ticks_per_day));
    for (std::size_t k = 0; k < sizeof trailer; ++k) p[trailer_at + k] = trailer[k];
}

int64_t decode_date_time_ext(std::span<const uint8_t, date_time_ext_size> bytes) {
    const uint8_t* p = bytes.data();
    if (p[days_separator] != ':' || p[trailer_at] != trailer[0] || p[trailer_at + 1] != trailer[1] ||
        p[trailer_at + 2] != trailer[2])
        throw jet_format_error("Date/Time Extended value layout");
    uint64_t days = get_digits(p, days_digits);
    uint64_t of_day = get_digits(p + ticks_at, ticks_digits);
    // Days may reach max_date_time_ext_ticks / ticks_per_day = 3'652'058 by integer division, the
    // day 9999-12-31; the ticks of the day must stay below one whole day.
    if (of_day >= uint64_t(ticks_per_day) || days > uint64_t(max_date_time_ext_ticks / ticks_per_day))
        throw jet_format_error("Date/Time Extended value out of range");
    return int64_t(days) * ticks_per_day + int64_t(of_day);
}

// Example: ticks_per_day + 3661 * ticks_per_second + 5 gives day 1, printed as 0001-01-02, and
// 3661 s, printed as 01:01:01, with 5 ticks left as ".0000005".
std::string date_time_ext_text(int64_t ticks) {
    int y;
    unsigned m, d;
    civil_from_days(ticks / ticks_per_day + day_of_year_1, y, m, d);
    int64_t t = ticks % ticks_per_day;
    int64_t s = t / ticks_per_second;
    // The 27 characters of a four-digit year fit with room to spare.
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d.%07lld", y, m, d, int(s / 3600), int(s / 60 % 60),
                  int(s % 60), (long long)(t % ticks_per_second));
    return buf;
}

int64_t date_time_ext_ticks(int year, unsigned month, unsigned day, int64_t ticks_of_day) {
    // days_from_civil counts from 1970-01-01, so subtracting day_of_year_1 rebases onto
    // 0001-01-01; nothing is validated here.
    return (days_from_civil(year, month, day) - day_of_year_1) * ticks_per_day + ticks_of_day;
}

namespace {

// The value of n digits at text[at], or -1 when one of them is no digit or the text ends.
int64_t digits_at(std::string_view text, std::size_t at, std::size_t n) {
    if (at + n > text.size()) return -1;
    int64_t v = 0;
    for (std::size_t k = at; k < at + n; ++k) {
        if (text[k] < '0' || text[k] > '9') return -1;
        v = v * 10 + (text[k] - '0');
    }
    return v;
}

bool is_calendar_date(int64_t y, int64_t m, int64_t d) {
    static constexpr int64_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap);
}

}  // namespace

std::optional<int64_t> parse_date_time_ext(std::string_view text) {
    const int64_t y = digits_at(text, 0, 4), m = digits_at(text, 5, 2), d = digits_at(text, 8, 2);
    // The size test comes first, so text[4] and text[7] are read only in long enough text; a -1
    // from a short or non-digit field fails is_calendar_date.
    if (text.size() < 10 || text[4] != '-' || text[7] != '-' || !is_calendar_date(y, m, d)) return std::nullopt;
    int64_t of_day = 0;
    if (text.size() > 10) {
        const int64_t h = digits_at(text, 11, 2), mi = digits_at(text, 14, 2), s = digits_at(text, 17, 2);
        if (text.size() < 19 || text[10] != ' ' || text[13] != ':' || text[16] != ':' || h < 0 || h > 23 || mi < 0 ||
            mi > 59 || s < 0 || s > 59)
            return std::nullopt;
        of_day = ((h * 60 + mi) * 60 + s) * ticks_per_second;
        if (text.size() > 19) {
            // The fraction is everything after index 19; a text ending in the '.' gets 0 digits
            // and is rejected.
            const std::size_t digits = text.size() - 20;
            if (text[19] != '.' || digits < 1 || digits > 7) return std::nullopt;
            int64_t fraction = digits_at(text, 20, digits);
            if (fraction < 0) return std::nullopt;
            // Scales the fraction to seven digits, i.e. ticks: ".12" gives 12, times 10 five
            // times, 1'200'000 ticks.
            for (std::size_t k = digits; k < 7; ++k) fraction *= 10;
            of_day += fraction;
        }
    }
    return date_time_ext_ticks(int(y), unsigned(m), unsigned(d), of_day);
}

std::optional<int64_t> date_time_ext_of_ole(double ole_date) {
    // Date/Time keeps years 100 to 9999 to the millisecond.
    if (!(ole_date > -657435.0 && ole_date < 2958466.0)) return std::nullopt;
    // The fraction is taken as a magnitude: -1.25 gives day -1 and 21'600'000 ms, so the time runs
    // forward from that day.
    const double whole = std::trunc(ole_date);
    int64_t millis = std::llround(std::fabs(ole_date - whole) * 86'400'000.0);
    int64_t day = int64_t(whole);
    if (millis >= 86'400'000) {  // rounded up into the next calendar day, whatever the sign
        // E.g. 2.9999999999 rounds to 86'400'000 ms and becomes day 3 at midnight.
        millis -= 86'400'000;
        day += 1;
    }
    const int64_t ticks = ole_day_0_ticks + day * ticks_per_day + millis * (ticks_per_second / 1000);
    if (ticks < 0 || ticks > max_date_time_ext_ticks) return std::nullopt;
    return ticks;
}

}  // namespace jet
