#include "sql/sql_record.hpp"

#include <memory>

#include "sql/sql_value.hpp"
#include "tk/tk_log.hpp"
#include "tk/tk_sites.hpp"

sql_field::sql_field(const sql_column& column, unsigned long length, const char* bytes, std::string_view table)
    : udb_field_value(column.name, static_cast<std::int32_t>(length), get_variant(column, length, bytes, table), false,
                      false) {
    TK_LOG(1, "sql_field::ctor(%s,%d)", column.name.c_str(), static_cast<int>(length));
}

void sql_field::assign(const sql_column& column, unsigned long length, const char* bytes, std::string_view table,
                       bool same_column) {
    assign_variant(*this, column, length, bytes, table);
    if (!same_column) name.assign(column.name);
    size = static_cast<std::int32_t>(length);
    // The same trace as a new field: a reused field stands for a newly read value.
    TK_LOG(1, "sql_field::ctor(%s,%d)", column.name.c_str(), static_cast<int>(length));
}

sql_record::sql_record(const sql_column* columns, std::size_t count, const unsigned long* lengths, MYSQL_ROW row,
                       std::string_view table) {
    if (!columns) tk_assert_fail(tk_site::sql_rec_15);
    reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        add_value(std::make_unique<sql_field>(columns[i], lengths[i], row[i], table));
    columns_ = columns;
}

void sql_record::assign(const sql_column* columns, std::size_t count, const unsigned long* lengths, MYSQL_ROW row,
                        std::string_view table) {
    if (!columns) tk_assert_fail(tk_site::sql_rec_15);
    if (size() != count) {
        // Forgotten first: should a value fail, the fields left are not known to be of these columns.
        columns_ = nullptr;
        clear();
        reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            add_value(std::make_unique<sql_field>(columns[i], lengths[i], row[i], table));
        columns_ = columns;
        return;
    }
    const bool same_columns = columns == columns_;
    columns_ = nullptr;
    // Every value of a sql_record is a sql_field: the constructor and this function add no other.
    for (std::size_t i = 0; i < count; ++i)
        static_cast<sql_field&>((*this)[i]).assign(columns[i], lengths[i], row[i], table, same_columns);
    columns_ = columns;
}
