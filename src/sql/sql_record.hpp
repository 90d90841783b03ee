// One row of a MySQL result as model values: sql_field is one value with its column's name and
// the value's byte length as the server sent it; sql_record owns one per column.
#pragma once

#include <mysql.h>

#include <cstddef>
#include <string_view>

#include "sql/sql_column.hpp"
#include "udb/udb_field_value.hpp"
#include "udb/udb_record.hpp"

class sql_field : public udb_field_value {
public:
    // Converts the value (bytes null for SQL NULL) by the column's plan.
    sql_field(const sql_column& column, unsigned long length, const char* bytes, std::string_view table);

    // Takes the value of the same column in the next row. The name keeps its buffer, so a
    // reused field allocates only for what the value itself needs (text, bytes); same_column:
    // the field holds a value of this column already, so its name is right.
    void assign(const sql_column& column, unsigned long length, const char* bytes, std::string_view table,
                bool same_column);
};

class sql_record : public udb_record {
public:
    // The row's values by the plans of its columns (count of them); a null plan array is the
    // sql_rec line 15 assertion. table names the table in conversion errors.
    sql_record(const sql_column* columns, std::size_t count, const unsigned long* lengths, MYSQL_ROW row,
               std::string_view table);

    // Replaces the values with those of another row of the same columns, reusing the field
    // objects when the column count is unchanged (a reader refills the same records chunk
    // after chunk). On failure the record is left partly replaced and must be dropped.
    void assign(const sql_column* columns, std::size_t count, const unsigned long* lengths, MYSQL_ROW row,
                std::string_view table);

private:
    const sql_column* columns_ = nullptr;  // the plans the values were made by
};
