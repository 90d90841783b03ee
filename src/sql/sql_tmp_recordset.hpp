// The whole result of one statement held in memory (database and table lists, SHOW
// statements, counts): read at construction, result freed before the constructor returns.
#pragma once

#include <mysql.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "sql/sql_record.hpp"
#include "udb/udb_recordset.hpp"

// Value i of a record of a statement's result; a record with fewer values raises
// std::out_of_range "invalid vector<T> subscript".
const udb_field_value& sql_column_value(const udb_record& record, std::size_t i);

class sql_tmp_recordset : public udb_recordset {
public:
    // Takes over the result (null is the sql_recs line 333 assertion) and frees it. A row that
    // the connection fails to deliver raises sql_exception.
    sql_tmp_recordset(MYSQL_RES* result, MYSQL* handle = nullptr);

    // Always the sql_recs line 325 assertion: a statement's result takes no rows.
    void append_record(const udb_record& record) override;
    udb_record* get_record() override;
    bool is_eof() override;
    void move_next() override;
    void move_prev() override {}
    void move_first() override;

    // The text of one column of every row, in server order.
    std::vector<std::string> column_texts(std::size_t column);
    std::size_t column_count() const { return columns_.size(); }

private:
    void initialize(MYSQL_RES* result, MYSQL* handle);

    std::size_t current_ = 0;
    std::vector<sql_column> columns_;
    std::vector<std::unique_ptr<sql_record>> records_;
};
