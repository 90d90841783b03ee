// INSERT statements of the MySQL table writer: every column listed, every value written (a null
// as NULL, so that no column's default replaces it). sql_batch_insert sends many rows per
// statement, so that a large table does not cost a round trip to the server per row.
#pragma once

#include <mysql.h>

#include <cstdint>
#include <string>

#include "udb/udb_record.hpp"
#include "udb/udb_schema.hpp"

// "INSERT INTO `t` (`a`, `b`)  VALUES" (two blanks before VALUES).
std::string sql_insert_head(const std::string& table, const udb_schema& columns, bool old_server);
// Appends "(1, 'x', NULL)": the first `columns` values of the record. A record with fewer
// values is the sql_util 684 assertion report.
void sql_append_row(std::string& statement, MYSQL* handle, const udb_record& record, std::size_t columns);

class sql_batch_insert {
public:
    // Statements are sent once they reach max_bytes (keep it well below the server's
    // max_allowed_packet).
    sql_batch_insert(MYSQL* handle, const std::string& table, const udb_schema& columns, bool old_server,
                     std::size_t max_bytes = 1 << 20);

    // Adds a row; may send the rows gathered so far. A refused statement raises sql_exception
    // naming the rows it held ("records 1001 to 1400: ...").
    void append(const udb_record& record);
    // Sends what is gathered. Rows never flushed are not written.
    void flush();

    std::uint64_t rows_sent() const noexcept { return sent_; }

private:
    MYSQL* handle_;
    std::string head_;
    std::size_t columns_;
    std::size_t max_bytes_;
    std::string statement_;
    std::uint64_t pending_ = 0;
    std::uint64_t sent_ = 0;
};
