// The index half of the MySQL table writer: the index clause of CREATE TABLE (primary key,
// unique and ordinary indexes under final names, columns under their final names) within the
// server's limits, and an index for the AUTO_INCREMENT column when no index starts with it
// (MySQL requires one). An index the server cannot take is left out and listed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "udb/udb_index.hpp"
#include "udb/udb_names_map.hpp"
#include "udb/udb_schema.hpp"
#include "udb/udb_validator.hpp"

class udb_naming;

class sql_indexes_initializer {
public:
    // At most this many columns per index; columns sizes may sum to at most the first limit
    // against a new server, the second against an old one; long text and binary columns take
    // part with a prefix of this many characters.
    static constexpr std::size_t max_columns = 16;
    static constexpr std::uint32_t max_size_new = 500;
    static constexpr std::uint32_t max_size_old = 512;
    static constexpr std::uint32_t prefix_length = 255;

    // columns: the source columns; column_names: their renames; auto_increment_column: the
    // final name of the AUTO_INCREMENT column or empty.
    sql_indexes_initializer(const udb_indexes& indexes, const udb_schema& columns, const t_names_map& column_names,
                            bool old_server, std::string auto_increment_column);

    // ", PRIMARY KEY `PrimaryKey` (`id`), UNIQUE `u` (`code`), INDEX `i` (`memo`(255))"...
    std::string get_init_str();

    // Each index left out, with the reason ("name: Index is too big").
    const std::vector<std::string>& left_out() const { return left_out_; }

private:
    bool append_index(std::string& clause, const udb_index& index, udb_naming& naming);

    const udb_indexes& indexes_;
    const udb_schema& columns_;
    const t_names_map& column_names_;
    bool old_server_;
    std::string auto_increment_;
    std::unique_ptr<udb_validator> validator_;
    std::vector<std::string> left_out_;
};
