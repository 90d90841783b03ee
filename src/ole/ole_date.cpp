/*
 * Parses date and time text by trimming it, cutting it at the first AM/PM marker, then trying
 * three date layouts with sscanf before a bare time. The offsets recorded after each date number
 * give the digit counts of year and day; a year that landed in the day field is swapped back, and
 * a PM marker adds 12 to hours below 12.
 */
#include "ole/ole_date.hpp"

#include <cstdio>
#include <utility>

#include "re/re_ini_file.hpp"
#include "tk/tk_log.hpp"

ole_date::ole_date(std::string_view text) {
    TK_LOG(1, "ole_date::ole_date('%.*s')", static_cast<int>(text.size()), text.data());
    std::string s = tk_trim(text);
    TK_LOG(1, "After tk_trim: %s", s.c_str());

    // The first marker found, in this order, ends the text.
    for (const char* marker : {"AM", "PM", "am", "pm"}) {
        std::size_t at = s.find(marker);
        if (at != std::string::npos) {
            s = tk_trim(std::string_view(s).substr(0, at));
            break;
        }
    }
    TK_LOG(1, "Again buf1=%s", s.c_str());

    // Text shorter than 5 characters ("1:2:3") or longer than 19 (a full "YYYY-MM-DD hh:mm:ss") is
    // rejected with the kind left invalid.
    if (s.size() < 5 || s.size() > 19) {
        TK_LOG(2, "Invalid date/time format: '%s'", s.c_str());
        return;
    }

    // Each attempt writes into the same fields; a failed one leaves what it read. The offsets
    // after the three date numbers tell how many digits each was written with.
    const char* p = s.c_str();
    int end1 = -1, end2 = -1, end3 = -1;
    auto digits_between = [&](int from, int to) {
        int count = 0;
        for (int i = from; i < to; ++i)
            if (p[i] >= '0' && p[i] <= '9') ++count;
        return count;
    };
    std::int16_t* fields[3] = {nullptr, nullptr, nullptr};  // the fields the three numbers went to
    TK_LOG(1, "Trying format #1...");
    // %n is not counted as a conversion, so n is 6 for a full date and time and 3 for a date
    // alone; a date with a partial time such as "1-2-3 4:5" gives 5 and falls through to the other
    // layouts.
    int n = std::sscanf(p, "%hd%n-%hd%n-%hd%n %hd:%hd:%hd", &year_, &end1, &month_, &end2, &day_, &end3, &hour_,
                        &minute_, &second_);
    fields[0] = &year_, fields[1] = &month_, fields[2] = &day_;
    if (n != 6 && n != 3) {
        TK_LOG(1, "Trying format #2...");
        n = std::sscanf(p, "%hd%n/%hd%n/%hd%n %hd:%hd:%hd", &month_, &end1, &day_, &end2, &year_, &end3, &hour_,
                        &minute_, &second_);
        fields[0] = &month_, fields[1] = &day_, fields[2] = &year_;
    }
    if (n != 6 && n != 3) {
        TK_LOG(1, "Trying format #3...");
        n = std::sscanf(p, "%hd%n.%hd%n.%hd%n %hd:%hd:%hd", &day_, &end1, &month_, &end2, &year_, &end3, &hour_,
                        &minute_, &second_);
        fields[0] = &day_, fields[1] = &month_, fields[2] = &year_;
    }
    if (n == 6) {
        kind_ = date_and_time;
    } else if (n == 3) {
        kind_ = date_only;
    } else {
        TK_LOG(1, "Trying format #4...");
        if (std::sscanf(p, "%hd:%hd:%hd", &hour_, &minute_, &second_) == 3) {
            kind_ = time_only;
        } else {
            TK_LOG(2, "Invalid date/time format: '%s'", s.c_str());
            return;
        }
    }
    if (kind_ != time_only) {
        // Only digits are counted, so signs and blanks are ignored; for "05/06/0050" the offsets
        // are 2, 5 and 10, the counts 2, 2 and 4, and layout 2 gives day_digits_ 2 and
        // year_digits_ 4.
        const int written[3] = {digits_between(0, end1), digits_between(end1 + 1, end2),
                                digits_between(end2 + 1, end3)};
        for (int i = 0; i < 3; ++i) {
            if (fields[i] == &year_) year_digits_ = written[i];
            if (fields[i] == &day_) day_digits_ = written[i];
        }
    }

    // A year written last with hyphens, or first with dots, sits in the day field.
    if ((kind_ == date_and_time || kind_ == date_only) && day_ > 100 && year_ < 100) {
        // For "31-12-2050" layout 1 reads year 31 and day 2050; since day exceeds 100 and year is
        // below 100 the two are exchanged, with their digit counts.
        std::swap(year_, day_);
        std::swap(year_digits_, day_digits_);
    }

    // The search is on the untrimmed text, so a marker anywhere counts: "7:30:00 pm" gives hour 19
    // while "12:00:00 PM" keeps 12; an AM marker changes no hour, so "12:00:00 AM" stays 12.
    if ((text.find("PM") != std::string_view::npos || text.find("pm") != std::string_view::npos) && hour_ < 12)
        hour_ = static_cast<std::int16_t>(hour_ + 12);
}

std::string ole_date::text() const {
    char buffer[64];
    switch (kind_) {
    case date_and_time:
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", year_, month_, day_, hour_, minute_,
                      second_);
        return buffer;
    case date_only: std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year_, month_, day_); return buffer;
    case time_only: std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", hour_, minute_, second_); return buffer;
    default: return std::string();
    }
}

SYSTEMTIME ole_date::system_time() const noexcept {
    SYSTEMTIME st;
    st.wYear = static_cast<WORD>(year_);
    st.wMonth = static_cast<WORD>(month_);
    st.wDayOfWeek = static_cast<WORD>(day_of_week_);
    st.wDay = static_cast<WORD>(day_);
    st.wHour = static_cast<WORD>(hour_);
    st.wMinute = static_cast<WORD>(minute_);
    st.wSecond = static_cast<WORD>(second_);
    st.wMilliseconds = static_cast<WORD>(millisecond_);
    return st;
}
