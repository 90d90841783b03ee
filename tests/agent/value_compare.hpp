// Compares a MySQL value with what an .mdb reader printed for it, after the conversion's type
// mapping: integers and exact numbers by their decimal text, BIT by its value (Yes/No as a
// boolean), FLOAT as single precision, DOUBLE exactly, dates and times by their calendar text
// (zero dates read as null), text byte for byte, binary data by its bytes, NULL as null.
#pragma once

#include <optional>
#include <string>

#include "json_value.hpp"
#include "mysql_client.hpp"

namespace vkp::test {

// An empty text when they agree, else what differs.
std::string compare_value(const sql_column& column, const std::optional<std::string>& mysql_value,
                          const json_value& mdb_value);

// "12.50" -> "12.5", "-0.0" -> "0", "007" -> "7": decimal text without insignificant zeros.
std::string normalize_decimal(const std::string& text);

}  // namespace vkp::test
