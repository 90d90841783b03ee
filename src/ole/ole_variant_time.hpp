// DATE: OLE Automation's date and time, a double counting days since 1899-12-30 00:00. The
// whole part is the day; the fraction is the time of day and always counts forward from the
// start of that day, also for dates before 1899-12-30: -1.25 is 1899-12-29 06:00 and -0.25
// (like 0.25) is 1899-12-30 06:00. Dates run from 0100-01-01 to 9999-12-31.
#pragma once

#include <string>

#include "ole/ole_base.hpp"

using DATE = double;

// The platform's calendar record.
struct SYSTEMTIME {
    WORD wYear = 0;
    WORD wMonth = 0;
    WORD wDayOfWeek = 0;  // 0 Sunday
    WORD wDay = 0;
    WORD wHour = 0;
    WORD wMinute = 0;
    WORD wSecond = 0;
    WORD wMilliseconds = 0;
};

inline constexpr DATE ole_date_min = -657434.0;  // 0100-01-01
inline constexpr DATE ole_date_max = 2958465.0;  // 9999-12-31

// The day number of a DATE (days since 1899-12-30, negative before it) of a proleptic
// Gregorian calendar date, and the calendar date of a day number. No range check: callers that
// need one check the date themselves. Inline: a date column reads one per row.
constexpr long ole_day_of_calendar(long year, long month, long day) {
    // Days from 1970-01-01, then moved to count from 1899-12-30 (25,569 days before it).
    year -= month <= 2;
    const long era = (year >= 0 ? year : year - 399) / 400;
    const long yoe = year - era * 400;
    const long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + 25569;
}
void ole_calendar_of_day(long day_number, long& year, long& month, long& day);

// TRUE and the DATE of a calendar record, FALSE when it has none. As OLE Automation does:
// a month above 12 or a day above 31 is refused; years 0 to 49 are 2000 to 2049 and 50 to 99
// are 1950 to 1999; seconds, minutes and hours beyond their range carry into the next field,
// day 0 is the last day of the month before, month 0 is December of the year before, a day
// beyond the month's end runs into the next month; milliseconds are ignored. The result must
// lie between 0100-01-01 and 9999-12-31.
INT SystemTimeToVariantTime(const SYSTEMTIME* time, DATE* out);
// TRUE and the calendar record of a DATE (rounded to the nearest second, day of week set,
// milliseconds 0); FALSE outside 0100-01-01 .. 9999-12-31 23:59:59.
INT VariantTimeToSystemTime(DATE date, SYSTEMTIME* out);

// The text of a DATE to the second: "hh:mm:ss" on day 0 (a time alone), "YYYY-MM-DD" at
// midnight, "YYYY-MM-DD hh:mm:ss" otherwise; empty outside the range VariantTimeToSystemTime
// accepts.
std::string ole_date_text(DATE date);
