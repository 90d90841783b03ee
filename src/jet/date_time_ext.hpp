// Date/Time Extended values (Access 2019 format, column type 0x14): 42 ASCII bytes
//   0  19  days since 0001-01-01, decimal digits, zero-padded
//  19   1  ':'
//  20  19  100-ns ticks since the start of the day (12 digits of seconds, 7 of the fraction)
//  39   3  ':' '7' 0x00 (the 7 fraction digits)
// In memory a value is one count of 100-ns ticks since 0001-01-01 00:00:00 (value_kind::
// date_time_ext); years 1 to 9999.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace jet {

inline constexpr std::size_t date_time_ext_size = 42;
inline constexpr int64_t ticks_per_second = 10'000'000;
inline constexpr int64_t ticks_per_day = 86'400 * ticks_per_second;
// 0001-01-01 to 9999-12-31 23:59:59.9999999.
inline constexpr int64_t max_date_time_ext_ticks = 3'652'059 * ticks_per_day - 1;

// Writes the 42 stored bytes of a value in range.
void encode_date_time_ext(int64_t ticks, std::span<uint8_t, date_time_ext_size> out);
// Reads them back; throws jet_format_error when the bytes are not a stored value in range.
int64_t decode_date_time_ext(std::span<const uint8_t, date_time_ext_size> bytes);
// "YYYY-MM-DD HH:MM:SS.fffffff", the form mdbdump shows.
std::string date_time_ext_text(int64_t ticks);
// Ticks of a civil date and time (year 1-9999, not checked further).
int64_t date_time_ext_ticks(int year, unsigned month, unsigned day, int64_t ticks_of_day);
// Ticks of "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DD HH:MM:SS.f" with 1 to 7 digits
// of the fraction (the texts MySQL writes and date_time_ext_text); nothing for any other text
// or a date the calendar does not hold.
std::optional<int64_t> parse_date_time_ext(std::string_view text);
// Ticks of an OLE date (days since 1899-12-30, the time of day counted away from that day), to
// the millisecond as Date/Time keeps it; nothing outside the years 100 to 9999.
std::optional<int64_t> date_time_ext_of_ole(double ole_date);

}  // namespace jet
