/*
 * Checks the conversion between SYSTEMTIME records and DATE values, which count days from
 * 1899-12-30 and hold the time as a fraction. Known values pin single points, and a pass over
 * every day from year 100 to 9999 checks both directions and that the days follow one another.
 * Further tests cover rounding to seconds, field roll-over, two-digit years and refused inputs.
 */
#include "ole/ole_variant_time.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "ole_test_support.hpp"

namespace {

using ole_test::calendar;

struct known_date {
    SYSTEMTIME time;
    DATE date;
};

TEST(VariantTime, KnownValues) {
    // 2000-02-29 23:59:59 is day 36585 plus 86399 of 86400 seconds, covering a leap day and the
    // last second of a day.
    const known_date cases[] = {
        {calendar(1899, 12, 30), 0.0},
        {calendar(1899, 12, 30, 6), 0.25},
        {calendar(1900, 1, 1, 12), 2.5},
        {calendar(1899, 12, 29, 6), -1.25},  // the fraction counts forward from the day's start
        {calendar(1899, 12, 29, 18), -1.75},
        {calendar(1899, 12, 28), -2.0},
        {calendar(1800, 1, 1), -36522.0},
        {calendar(100, 1, 1), -657434.0},
        {calendar(9999, 12, 31), 2958465.0},
        {calendar(2003, 8, 1), 37834.0},
        {calendar(2000, 2, 29, 23, 59, 59), 36585.0 + 86399.0 / 86400.0},
    };
    for (const known_date& c : cases) {
        DATE d = 0;
        ASSERT_TRUE(SystemTimeToVariantTime(&c.time, &d)) << c.date;
        EXPECT_NEAR(d, c.date, 1e-9);
        SYSTEMTIME back;
        ASSERT_TRUE(VariantTimeToSystemTime(c.date, &back)) << c.date;
        EXPECT_EQ(back.wYear, c.time.wYear == 0 ? 2000 : c.time.wYear) << c.date;
        EXPECT_EQ(back.wMonth, c.time.wMonth) << c.date;
        EXPECT_EQ(back.wDay, c.time.wDay) << c.date;
        EXPECT_EQ(back.wHour, c.time.wHour) << c.date;
        EXPECT_EQ(back.wMinute, c.time.wMinute) << c.date;
        EXPECT_EQ(back.wSecond, c.time.wSecond) << c.date;
    }
}

// -0.25 has integer part zero, so it falls on day zero like +0.25 and reads as 06:00.
TEST(VariantTime, NegativeZeroDayReadsLikeThePositiveOne) {
    SYSTEMTIME st;
    ASSERT_TRUE(VariantTimeToSystemTime(-0.25, &st));
    EXPECT_EQ(st.wYear, 1899);
    EXPECT_EQ(st.wMonth, 12);
    EXPECT_EQ(st.wDay, 30);
    EXPECT_EQ(st.wHour, 6);
}

// wDayOfWeek counts Sunday as 0. -1.5 lies on 1899-12-29, the day before the Saturday of day zero.
TEST(VariantTime, DayOfWeek) {
    SYSTEMTIME st;
    ASSERT_TRUE(VariantTimeToSystemTime(0.0, &st));
    EXPECT_EQ(st.wDayOfWeek, 6);  // 1899-12-30, a Saturday
    ASSERT_TRUE(VariantTimeToSystemTime(37834.0, &st));
    EXPECT_EQ(st.wDayOfWeek, 5);  // 2003-08-01, a Friday
    ASSERT_TRUE(VariantTimeToSystemTime(-1.5, &st));
    EXPECT_EQ(st.wDayOfWeek, 5);
}

TEST(VariantTime, RoundTripsEveryDayFrom100To9999) {
    // Each day of the whole range once, with a time that moves through the day.
    long day = static_cast<long>(ole_date_min);
    // Starting from 99-12-31 lets the first day, 0100-01-01, pass the continuity check through the
    // year roll-over.
    SYSTEMTIME previous = calendar(99, 12, 31);
    for (; day <= static_cast<long>(ole_date_max); ++day) {
        SYSTEMTIME st;
        // The seconds vary with the day: for day 1 they are 7919, which is 02:11:59. The second
        // modulo keeps negative days in 0 to 86399.
        long seconds = (day * 7919L % 86400L + 86400L) % 86400L;
        // On negative days the fraction is taken away from zero, matching how such DATEs are read.
        DATE date = day < 0 ? day - seconds / 86400.0 : day + seconds / 86400.0;
        ASSERT_TRUE(VariantTimeToSystemTime(date, &st)) << day;
        // Consecutive days.
        bool next = (st.wDay == previous.wDay + 1 && st.wMonth == previous.wMonth && st.wYear == previous.wYear) ||
                    (st.wDay == 1 && ((st.wMonth == previous.wMonth + 1 && st.wYear == previous.wYear) ||
                                      (st.wMonth == 1 && previous.wMonth == 12 && st.wYear == previous.wYear + 1)));
        ASSERT_TRUE(next) << day;
        ASSERT_EQ(st.wHour * 3600L + st.wMinute * 60L + st.wSecond, seconds) << day;
        DATE back = 0;
        ASSERT_TRUE(SystemTimeToVariantTime(&st, &back)) << day;
        // A tolerance of 1e-6 day is under a tenth of a second.
        ASSERT_NEAR(back, date, 1e-6) << day;
        previous = st;
    }
    EXPECT_EQ(previous.wYear, 9999);
    EXPECT_EQ(previous.wMonth, 12);
    EXPECT_EQ(previous.wDay, 31);
}

// Times are rounded to whole seconds, and rounding can carry into the next minute or day.
TEST(VariantTime, RoundsToTheNearestSecond) {
    SYSTEMTIME st;
    ASSERT_TRUE(VariantTimeToSystemTime(1.0 + 59.6 / 86400.0, &st));
    EXPECT_EQ(st.wMinute, 1);
    EXPECT_EQ(st.wSecond, 0);
    ASSERT_TRUE(VariantTimeToSystemTime(1.0 - 0.2 / 86400.0, &st));  // rounds into the next day
    EXPECT_EQ(st.wDay, 31);
    EXPECT_EQ(st.wHour, 0);
    ASSERT_TRUE(VariantTimeToSystemTime(-1.0 - 86399.8 / 86400.0, &st));  // 1899-12-29 23:59:59.8
    EXPECT_EQ(st.wDay, 30);
    EXPECT_EQ(st.wHour, 0);
}

// Fields out of range carry into the next larger field: minute 75 adds an hour, day 0 is the last
// day of the month before, and month 0 is December of the year before. Years 0 to 49 become 2000
// to 2049, and 50 to 99 become 1950 to 1999.
TEST(VariantTime, RollsFieldsOverAsOleAutomationDoes) {
    struct roll_case {
        SYSTEMTIME in;
        SYSTEMTIME out;
    };
    const roll_case cases[] = {
        {calendar(2003, 8, 1, 10, 75, 0), calendar(2003, 8, 1, 11, 15, 0)},
        {calendar(2003, 8, 1, 23, 59, 60), calendar(2003, 8, 2, 0, 0, 0)},
        {calendar(2003, 8, 1, 24, 0, 0), calendar(2003, 8, 2, 0, 0, 0)},
        {calendar(2003, 2, 31), calendar(2003, 3, 3)},
        {calendar(2004, 3, 0), calendar(2004, 2, 29)},
        {calendar(2003, 0, 15), calendar(2002, 12, 15)},
        {calendar(3, 8, 1), calendar(2003, 8, 1)},
        {calendar(49, 1, 1), calendar(2049, 1, 1)},
        {calendar(50, 1, 1), calendar(1950, 1, 1)},
        {calendar(99, 12, 31), calendar(1999, 12, 31)},
    };
    for (const roll_case& c : cases) {
        DATE d = 0;
        ASSERT_TRUE(SystemTimeToVariantTime(&c.in, &d)) << c.in.wYear << "-" << c.in.wMonth << "-" << c.in.wDay;
        SYSTEMTIME st;
        ASSERT_TRUE(VariantTimeToSystemTime(d, &st));
        EXPECT_EQ(st.wYear, c.out.wYear);
        EXPECT_EQ(st.wMonth, c.out.wMonth);
        EXPECT_EQ(st.wDay, c.out.wDay);
        EXPECT_EQ(st.wHour, c.out.wHour);
        EXPECT_EQ(st.wMinute, c.out.wMinute);
    }
}

// A refused record leaves the output untouched, shown by the 123 still being there afterwards.
TEST(VariantTime, Refusals) {
    const SYSTEMTIME refused[] = {
        calendar(2003, 13, 1), calendar(2003, 1, 32), calendar(10000, 1, 1),
        calendar(-1, 1, 1),    calendar(100, 0, 1),  // December of year 99: before the first day
    };
    for (const SYSTEMTIME& st : refused) {
        DATE d = 123;
        EXPECT_FALSE(SystemTimeToVariantTime(&st, &d)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
        EXPECT_EQ(d, 123);
    }
    SYSTEMTIME st;
    // A value one day past either end, NaN or infinity is refused. Half a day below ole_date_min
    // is accepted, because on negative days the fraction goes away from zero, so that value still
    // falls on 0100-01-01.
    EXPECT_FALSE(VariantTimeToSystemTime(ole_date_max + 1.0, &st));
    EXPECT_FALSE(VariantTimeToSystemTime(ole_date_min - 1.0, &st));
    EXPECT_FALSE(VariantTimeToSystemTime(NAN, &st));
    EXPECT_FALSE(VariantTimeToSystemTime(INFINITY, &st));
    EXPECT_TRUE(VariantTimeToSystemTime(ole_date_min - 0.5, &st));  // 0100-01-01 12:00
    EXPECT_EQ(st.wYear, 100);
    EXPECT_EQ(st.wHour, 12);
}

}  // namespace
