// Fills a table reader's record cache, 256 rows at a time, on the database's one connection.
//
// By one streaming statement (every table and view inside a consistent snapshot; keyless tables
// and views outside one): SELECT <columns> FROM t [ORDER BY key] read unbuffered
// (mysql_use_result), 256 rows at a time, so the server runs one statement per table and a view
// is evaluated once; the statement stays open between chunks and ends with the last row. Rows
// before a failure of the stream are handed out first; the failure is raised where the next row
// is needed. The server waits for the reader as long as the client waits for the server (the
// session's net_write_timeout, set at connect), so a slow destination never cuts the stream.
//
// By chunk statements (keyed tables without a snapshot, where a cut stream could not resume at
// the same row; growing offsets on old servers): as soon as a chunk's rows have arrived, the
// statement of the next chunk is sent (mysql_send_query), so that the server runs it while the
// caller works through the current chunk; its result is read when its rows are needed
// (mysql_read_query_result, after a short look for the reply: sql_reply_wait). A chunk that
// failed raises the server's text then, at the row that needed it.
//
// Memory: the cache and, at the moment a chunk arrives, that chunk's raw rows. Destroying the
// reader leaves the connection free: a chunk in flight is read and dropped, the rest of a
// stream is read past and freed (a stopped run waits for the server to finish sending it).
#pragma once

#include <mysql.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sql/sql_chunk_statement.hpp"
#include "sql/sql_column.hpp"
#include "sql/sql_database.hpp"
#include "sql/sql_exception.hpp"
#include "sql/sql_reply_wait.hpp"

enum class sql_read_method : std::uint8_t {
    keyset,   // chunk statements continuing after the last key read (no snapshot)
    stream,   // one unbuffered statement over the whole table, in key order when keyed
    offsets,  // chunk statements at growing offsets (old servers)
};

class sql_chunk_reader final : public sql_connection_user {
public:
    // row_limit: no chunk is asked for at or beyond this row (the count taken at open).
    sql_chunk_reader(sql_database& database, const sql_chunk_statement& statements,
                     const std::vector<sql_column>& columns, const std::string& table, sql_read_method method,
                     std::uint32_t row_limit);
    ~sql_chunk_reader();
    sql_chunk_reader(const sql_chunk_reader&) = delete;
    sql_chunk_reader& operator=(const sql_chunk_reader&) = delete;

    // Each fills the cache and returns how many rows it holds (slots after them are empty).
    // The rows from the table's start.
    unsigned first(sql_record_cache& cache);
    // The rows after those handed out so far; 0 at the end.
    unsigned next(sql_record_cache& cache);
    // The rows from an offset on (moving back).
    unsigned from(sql_record_cache& cache, std::uint32_t offset);

    // True while rows or a failure may follow those handed out.
    bool more() const noexcept { return in_flight_ || parked_ || stream_ || stream_cut_ || failure_; }
    sql_read_method method() const noexcept { return method_; }

    void yield_connection() override;

private:
    MYSQL_RES* run(const std::string& statement);
    MYSQL_RES* receive();
    void send(const std::string& statement);
    unsigned take(sql_record_cache& cache, MYSQL_RES* result);
    unsigned fill_from_stream(sql_record_cache& cache);
    void open_stream(std::uint32_t skip);
    void claim();
    void close() noexcept;
    [[noreturn]] void raise_failure();

    sql_database& database_;
    MYSQL* handle_;
    const sql_chunk_statement& statements_;
    const std::vector<sql_column>& columns_;
    const std::string& table_;
    const sql_read_method method_;
    const std::uint32_t row_limit_;
    sql_reply_wait reply_wait_;
    bool holding_ = false;                  // the database counts this reader as the connection's holder
    std::uint32_t delivered_ = 0;           // rows of the table up to the end of the current chunk
    bool in_flight_ = false;                // the next chunk's statement is sent, its result unread
    MYSQL_RES* parked_ = nullptr;           // the next chunk, read early to free the connection
    MYSQL_RES* stream_ = nullptr;           // the open streaming statement
    bool stream_cut_ = false;               // the stream was closed early to free the connection
    std::optional<sql_exception> failure_;  // what the next chunk raises
    std::vector<std::string> last_key_;
};
