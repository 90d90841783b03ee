// The reader of one MySQL table: at open it learns the row count, the columns with their model
// types, sizes, flags and defaults, and the indexes; then it serves the rows one by one,
// fetching them in chunks of 256 from one streaming statement (in key order when the table has
// a usable key; by key chunk after chunk outside a consistent snapshot; see sql_chunk_reader),
// so memory stays bounded whatever the table's size.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sql/sql_chunk_reader.hpp"
#include "sql/sql_chunk_statement.hpp"
#include "sql/sql_column.hpp"
#include "sql/sql_database.hpp"
#include "udb/udb_recordset.hpp"

class sql_recordset : public udb_recordset {
public:
    // Reads the table's description and its first chunk; statement failures raise sql_exception.
    // With a condition, only the rows that meet it are counted and read (in the same snapshot).
    // keeps: what the destination keeps exactly (64-bit integers, exact dates).
    sql_recordset(sql_database& database, const std::string& name, std::string condition = {},
                  sql_destination_keeps keeps = {});
    ~sql_recordset() override;

    // Inserts one row, value i into column i (sql_append_record.cpp); a refused row raises
    // sql_exception.
    void append_record(const udb_record& record) override;
    // The current record (owned by the reader, valid until the next move), null past the end.
    udb_record* get_record() override;
    // At the end when the position reaches the count taken at open, or when a chunk came back
    // short (so an unreadable count, -1, never makes a reader loop forever).
    bool is_eof() override;
    void move_next() override;
    void move_prev() override;
    void move_first() override;

    // The row count by SELECT COUNT(*); a refused statement, an answer that is no count or a
    // count beyond 32 bits signed raises sql_exception naming the table.
    std::uint32_t get_rec_count();

    std::uint32_t position() const noexcept { return position_; }
    // The plan of each result column (how its values become model values).
    const std::vector<sql_column>& columns() const noexcept { return columns_; }
    // The key the rows are read in the order of (empty: as the server gives them).
    const std::vector<sql_key_column>& chunk_key() const noexcept { return chunks_->key(); }
    sql_read_method read_method() const noexcept { return fetch_->method(); }
    // The table is a view (its columns are never auto-numbers).
    bool is_view() const noexcept { return is_view_; }
    // The values read so far that had to change (dates left empty, values rounded), per column.
    std::vector<udb_value_note> value_notes() const override;

private:
    // What SHOW FULL COLUMNS tells of a column beyond the result's description.
    struct column_details {
        std::string collation;
        std::string default_text;  // a literal's value, or an expression's text
        bool has_default = false;  // false: the server reports no default (null)
        bool expression = false;   // the default is an expression the server evaluates
    };

    void initialize();
    void read_columns();
    std::vector<column_details> read_column_details();
    void read_catalog(std::vector<column_details>& details);
    static bool may_outgrow_characters(const column_details& details, const sql_column& column);
    // The row count (checked as get_rec_count checks it) when the values had to be measured;
    // nothing when no statement was needed.
    std::optional<std::uint32_t> measure_columns(const std::vector<column_details>& details);
    void build_schema();
    void read_defaults(const std::vector<column_details>& details);
    void read_indexes();
    template <typename Fetch>
    void load(Fetch fetch);

    // " FROM `t`", then " WHERE (condition)" when there is one: what is counted and measured.
    std::string from_rows() const;

    sql_database& database_;
    std::string condition_;
    sql_destination_keeps keeps_;
    std::uint32_t position_ = 0;
    unsigned cache_index_ = 0;
    unsigned cached_ = 0;  // rows in the current chunk
    bool is_view_ = false;
    sql_record_cache cache_;
    std::vector<sql_column> columns_;
    std::vector<std::uint8_t> key_capable_;  // per column: can carry a chunk key
    std::vector<std::uint8_t> ranged_;       // per column: BIGINT or INT UNSIGNED, range decided by the values
    std::unique_ptr<sql_chunk_statement> chunks_;
    std::unique_ptr<sql_chunk_reader> fetch_;  // after the members it refers to
};
