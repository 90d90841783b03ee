// MySQL values into model values. The client library delivers every value as text (numbers,
// dates) or raw bytes (binary columns, BIT); each becomes one ole_variant of the column's
// model type.
#pragma once

#include <string_view>

#include "ole/ole_variant.hpp"
#include "sql/sql_column.hpp"

// From a text taken as a value of the MySQL type (default values, statement results): by the
// type table; a null text gives an empty value.
ole_variant get_variant(int type_code, const char* text);

// From one value of a row as the client library gives it (bytes null for SQL NULL, which gives
// an empty value), by the column's plan. A value that does not fit the column's type raises
// sql_exception naming the table, the column and the value.
ole_variant get_variant(const sql_column& column, unsigned long length, const char* bytes, std::string_view table);

// The same value put into target: a text takes the block of the text target already holds when
// it fits, so a field refilled row after row allocates once.
void assign_variant(ole_variant& target, const sql_column& column, unsigned long length, const char* bytes,
                    std::string_view table);
