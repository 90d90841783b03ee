// The statements that read a table. Inside a consistent snapshot every table is read by one
// streaming statement: with a key (the primary key, or a unique key over NOT NULL columns) in
// key order, SELECT * FROM `t` ORDER BY `k`; a view or a table without such a key as the
// server gives it, SELECT * FROM `t`. Without a snapshot a keyed table is read chunk by chunk,
// each chunk continuing after the last key read, without holding a result open in between:
//   SELECT * FROM `t` WHERE (`k`) > (last) ORDER BY `k` LIMIT 256
// which costs one index range per chunk whatever the position; a keyless table on old servers
// by growing offsets (SELECT * FROM `t` LIMIT offset,256). The select list may replace * by one
// expression per column, in column order (see sql_reads_as_double). A row condition, when the
// table has one, restricts every statement: WHERE (condition), before the key's range.
#pragma once

#include <mysql.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr unsigned sql_chunk_rows = 256;

struct sql_key_column {
    std::string name;
    std::size_t result_index = 0;  // its place in the rows of SELECT *
    bool numeric = false;          // written bare (integers, decimals)
    bool binary = false;           // written as a hexadecimal literal
};

// True when a column of this description can carry a chunk key: its order under ORDER BY and
// under > must agree and its text must round-trip exactly (not FLOAT, DOUBLE, BIT, ENUM, SET,
// text-less kinds).
bool sql_is_key_type(const MYSQL_FIELD& field);

class sql_chunk_statement {
public:
    // select_list: the columns to read, "*" or one expression per column in column order;
    // condition: the rows to read (checked by sql_check_row_condition), empty for all.
    sql_chunk_statement(std::string_view table, bool old_server, std::string_view select_list = "*",
                        std::string_view condition = {});

    // Reads by this key from now on; an empty list keeps reading by offsets.
    void use_key(std::vector<sql_key_column> key, bool old_server);
    bool keyed() const noexcept { return !key_.empty(); }
    const std::vector<sql_key_column>& key() const noexcept { return key_; }

    // Every row of the table in one statement (in key order when keyed), to be read as a stream.
    const std::string& whole() const noexcept { return whole_; }
    // The chunk at the table's start.
    std::string first() const;
    // The chunk after the row whose key values (raw texts, in key order) are given; values
    // are escaped for the connection.
    std::string after(MYSQL* handle, const std::vector<std::string>& last_key) const;
    // The chunk at an offset (tables without a key; stepping back over a chunk boundary).
    std::string at_offset(std::uint32_t offset) const;

private:
    void append_literal(std::string& out, MYSQL* handle, const sql_key_column& column, const std::string& value) const;

    std::string select_;     // "SELECT * FROM `t`"
    std::string condition_;  // "(c)", or empty
    std::string where_;      // " WHERE (c)", or empty
    std::string whole_;      // select_, where_ and order_by_
    std::vector<sql_key_column> key_;
    std::vector<std::string> quoted_key_;
    std::string order_by_;  // " ORDER BY `a`,`b`"
};
