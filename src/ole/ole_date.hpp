// ole_date: reads a date and/or time written as "Y-M-D h:m:s" (the form MySQL uses),
// "M/D/Y h:m:s", "D.M.Y h:m:s" or a bare "h:m:s", each optionally followed by an AM/PM
// marker, into calendar fields and a kind. No range check is made: month 13 passes as read,
// and two-digit years stay as written (SystemTimeToVariantTime expands them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ole/ole_variant_time.hpp"

class ole_date {
public:
    enum kind : std::int32_t { invalid = 0, date_and_time = 1, date_only = 2, time_only = 3 };

    explicit ole_date(std::string_view text);

    kind date_time_kind() const noexcept { return kind_; }
    // kind 1 "%04d-%02d-%02d %02d:%02d:%02d", 2 "%04d-%02d-%02d", 3 "%02d:%02d:%02d", 0 "".
    std::string text() const;
    // The calendar fields as they stand, whatever the kind (day of week and milliseconds 0).
    SYSTEMTIME system_time() const noexcept;

    std::int16_t year() const noexcept { return year_; }
    std::int16_t month() const noexcept { return month_; }
    std::int16_t day() const noexcept { return day_; }
    std::int16_t hour() const noexcept { return hour_; }
    std::int16_t minute() const noexcept { return minute_; }
    std::int16_t second() const noexcept { return second_; }
    // True when the year of a date was written with three digits or more ("0050"): such a
    // year is meant as it stands, never as a two-digit year of the 1900s or 2000s.
    bool year_written_in_full() const noexcept { return kind_ != time_only && year_digits_ >= 3; }

private:
    kind kind_ = invalid;
    std::int16_t year_ = 0;
    std::int16_t month_ = 0;
    std::int16_t day_of_week_ = 0;
    std::int16_t day_ = 0;
    std::int16_t hour_ = 0;
    std::int16_t minute_ = 0;
    std::int16_t second_ = 0;
    std::int16_t millisecond_ = 0;
    int year_digits_ = 0;
    int day_digits_ = 0;
};
