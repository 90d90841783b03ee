/*
 * Converts between calendar records and OLE DATE values and formats a DATE as text. Both
 * directions count days since 1899-12-30: ole_day_of_calendar gives that count, and
 * ole_calendar_of_day shifts it to the 1970-01-01 count that civil_from_days works in.
 * VariantTimeToSystemTime splits a DATE into a day and rounded seconds, and ole_date_text formats
 * its result.
 */
#include "ole/ole_variant_time.hpp"

#include <cmath>
#include <cstdio>

namespace {

// The calendar date of a day number from 1970-01-01.
void civil_from_days(long z, long& y, long& m, long& d) {
    // Counting from 0000-03-01 puts each leap day at a year's end; an era is 400 years of 146097
    // days, and the floor division keeps negative counts in the right era.
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = yoe + era * 400;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// Day 0 of a DATE, 1899-12-30, counted from 1970-01-01.
constexpr long epoch = -ole_day_of_calendar(1970, 1, 1);
static_assert(ole_day_of_calendar(1899, 12, 30) == 0);

}  // namespace

void ole_calendar_of_day(long day_number, long& year, long& month, long& day) {
    civil_from_days(day_number + epoch, year, month, day);
}

INT SystemTimeToVariantTime(const SYSTEMTIME* time, DATE* out) {
    if (!time || !out) return 0;
    // Casting to SHORT refuses years from 32768 up; month 0 and day 0 pass here and are resolved
    // below.
    if (time->wMonth > 12 || time->wDay > 31 || static_cast<SHORT>(time->wYear) < 0) return 0;
    long year = time->wYear, month = time->wMonth, day = time->wDay;
    long hour = time->wHour, minute = time->wMinute, second = time->wSecond;
    if (year > 9999) return 0;
    if (year <= 49) year += 2000;
    else if (year <= 99) year += 1900;

    // Each field carries into the next: 75 seconds becomes one more minute and 15 seconds.
    minute += second / 60;
    second %= 60;
    hour += minute / 60;
    minute %= 60;
    day += hour / 24;
    hour %= 24;
    if (month == 0) {
        month = 12;
        --year;
    }
    // Day 0 and days past the month's end move into the neighbouring months.
    long days = ole_day_of_calendar(year, month, 1) + (day - 1);
    // Only the whole day is checked, so any time of day on 9999-12-31 is accepted.
    if (days < ole_date_min || days > ole_date_max) return 0;

    // Before day 0 the fraction is subtracted so that it still counts forward: 1899-12-29 06:00 is
    // day -1 with fraction 0.25, giving -1.25.
    double fraction = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    *out = days < 0 ? days - fraction : days + fraction;
    return 1;
}

INT VariantTimeToSystemTime(DATE date, SYSTEMTIME* out) {
    if (!out || !std::isfinite(date)) return 0;
    if (date <= ole_date_min - 1.0 || date >= ole_date_max + 1.0) return 0;
    // Truncating toward zero and taking the absolute fraction undo that sign rule: -1.25 gives day
    // -1 and 21600 seconds, 06:00.
    double whole = date < 0 ? std::ceil(date) : std::floor(date);
    long seconds = std::lround(std::fabs(date - whole) * 86400.0);
    long days = static_cast<long>(whole);
    // Rounding can reach a full day, as with 0.9999999, which becomes 00:00:00 of the next day;
    // that step can leave the range at the top, checked below.
    if (seconds >= 86400) {
        seconds -= 86400;
        ++days;  // the next calendar day, whatever the sign
    }
    if (days > ole_date_max) return 0;
    long y, m, d;
    ole_calendar_of_day(days, y, m, d);
    SYSTEMTIME st;
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    // C++ remainders keep the sign, so adding 7 keeps the result in 0..6: day -1 gives 12 % 7 = 5,
    // Friday.
    st.wDayOfWeek = static_cast<WORD>(((days % 7) + 7 + 6) % 7);  // 1899-12-30 was a Saturday
    st.wHour = static_cast<WORD>(seconds / 3600);
    st.wMinute = static_cast<WORD>(seconds / 60 % 60);
    st.wSecond = static_cast<WORD>(seconds % 60);
    st.wMilliseconds = 0;
    *out = st;
    return 1;
}

std::string ole_date_text(DATE date) {
    SYSTEMTIME st;
    if (!VariantTimeToSystemTime(date, &st)) return std::string();
    char text[64];
    // The day-0 test comes first, so 0.0 prints 00:00:00, and -0.25 also prints a time alone.
    if (st.wYear == 1899 && st.wMonth == 12 && st.wDay == 30)
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", st.wHour, st.wMinute, st.wSecond);
    else if (st.wHour == 0 && st.wMinute == 0 && st.wSecond == 0)
        std::snprintf(text, sizeof text, "%d-%02d-%02d", st.wYear, st.wMonth, st.wDay);
    else
        std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour,
                      st.wMinute, st.wSecond);
    return text;
}
