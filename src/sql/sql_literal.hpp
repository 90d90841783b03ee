// Values as literals of MySQL statements. Texts are escaped by the client library for the
// connection's character set and sql_mode (NO_BACKSLASH_ESCAPES included), so no value can
// change the statement it is part of; binary values are hexadecimal literals; numbers keep
// every digit (reals in their shortest exact form, decimals and currency as exact decimals);
// dates are 'YYYY-MM-DD HH:MM:SS'.
#pragma once

#include <mysql.h>

#include <optional>
#include <string>
#include <string_view>

#include "ole/ole_variant.hpp"
#include "udb/udb_field.hpp"

// Appends the value's literal to the statement: NULL for an empty or null value. A value no
// MySQL column can hold (a real that is not finite) raises sql_exception.
void to_mysql_str(std::string& statement, MYSQL* handle, const ole_variant& value);
std::string to_mysql_str(MYSQL* handle, const ole_variant& value);

// Appends the value as one field of LOAD DATA's tab-separated form (fields ended by a tab,
// lines by a line feed, escaped by a backslash, character set binary): \N for a null, text and
// bytes with backslash, tab, line feed and NUL escaped, numbers and dates as in a literal
// without quotes, a Yes/No as the one byte 0 or 1 (what a BIT column takes from a file).
void sql_append_load_field(std::string& out, const ole_variant& value);

// Appends the text as a quoted string literal, escaped for the connection.
void sql_append_quoted(std::string& statement, MYSQL* handle, std::string_view text);

// The literal of a column's default value (what follows DEFAULT), or nothing when the column
// gets no default: an empty default, a text that is not a value of the column's type, a long
// text or binary column. Access's Now() and Date() become CURRENT_TIMESTAMP and CURRENT_DATE.
std::optional<std::string> make_mysql_def_val(const udb_field& field, MYSQL* handle);
