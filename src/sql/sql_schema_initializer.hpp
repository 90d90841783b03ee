// The column half of the MySQL table writer: the final column names (settled through the
// column-name validator that fits the server) and the column clause of CREATE TABLE, with
// types, NOT NULL, defaults and the one AUTO_INCREMENT column.
#pragma once

#include <mysql.h>

#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "udb/udb_index.hpp"
#include "udb/udb_names_map.hpp"
#include "udb/udb_schema.hpp"
#include "udb/udb_validator.hpp"

class sql_schema_initializer {
public:
    // Nothing is kept of the arguments but references: they must outlive the initializer.
    sql_schema_initializer(const udb_schema& columns, const udb_indexes& indexes, bool old_server, MYSQL* handle);

    // "`a` INT NOT NULL AUTO_INCREMENT, `b` VARCHAR(50) DEFAULT 'x', ...". A column is NOT NULL
    // when it is required, part of the primary key or an auto-number; a second auto-number
    // column is the sql_util 94 assertion report.
    std::string get_init_str();

    const std::vector<std::string>& final_names() const { return names_; }
    // The source-to-final renames, for the index clause.
    const t_names_map& names_map() const { return validator_->names(); }
    // The final name of the AUTO_INCREMENT column, empty when there is none.
    const std::string& auto_increment_column() const { return auto_increment_; }
    // The columns made TEXT because their VARCHAR would not fit an InnoDB row, each with why.
    const std::vector<std::string>& notes() const { return notes_; }

private:
    bool in_primary_key(const std::string& column) const;
    void fit_row();

    const udb_schema& columns_;
    const udb_indexes& indexes_;
    bool old_server_;
    MYSQL* handle_;
    std::unique_ptr<udb_validator> validator_;
    std::vector<std::string> names_;
    std::vector<std::uint8_t> as_text_;  // per column: TEXT instead of VARCHAR
    std::vector<std::string> notes_;
    std::string auto_increment_;
};
