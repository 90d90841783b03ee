#include "jet/date_time_ext.hpp"

#include <cstdio>

#include "jet/jet_errors.hpp"

namespace jet {

namespace {

constexpr std::size_t days_digits = 19;
constexpr std::size_t days_separator = 19;
constexpr std::size_t ticks_at = 20;
constexpr std::size_t ticks_digits = 19;
constexpr std::size_t trailer_at = 39;
constexpr uint8_t trailer[3] = {':', '7', 0x00};

// Days from 0001-01-01 (proleptic Gregorian) to the civil date, and back.
int64_t days_from_civil(int y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = y / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 306;  // 0000-03-01 is day -306 of 0001-01-01
}

void civil_from_days(int64_t z, int& y, unsigned& m, unsigned& d) {
    z += 306;
    const int64_t era = z / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = int(int64_t(yoe) + era * 400 + (m <= 2));
}

void put_digits(uint8_t* p, std::size_t n, uint64_t v) {
    for (std::size_t k = n; k-- > 0; v /= 10) p[k] = uint8_t('0' + v % 10);
}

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
    if (of_day >= uint64_t(ticks_per_day) || days > uint64_t(max_date_time_ext_ticks / ticks_per_day))
        throw jet_format_error("Date/Time Extended value out of range");
    return int64_t(days) * ticks_per_day + int64_t(of_day);
}

std::string date_time_ext_text(int64_t ticks) {
    int y;
    unsigned m, d;
    civil_from_days(ticks / ticks_per_day, y, m, d);
    int64_t t = ticks % ticks_per_day;
    int64_t s = t / ticks_per_second;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d.%07lld", y, m, d, int(s / 3600), int(s / 60 % 60),
                  int(s % 60), (long long)(t % ticks_per_second));
    return buf;
}

int64_t date_time_ext_ticks(int year, unsigned month, unsigned day, int64_t ticks_of_day) {
    return days_from_civil(year, month, day) * ticks_per_day + ticks_of_day;
}

}  // namespace jet
