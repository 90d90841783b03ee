// The fast way rows go into a MySQL table: one LOAD DATA LOCAL INFILE statement whose "file"
// the client library's local-infile handler reads from the rows as they come (formatted once,
// in LOAD DATA's escaped tab-separated form, into a buffer that is reused), so no temporary file
// is written and no statement is built per row. A server that refuses local infile refuses it
// before it asks for a byte: no row has been taken then, and the caller can send them as
// INSERT statements instead (sql_batch_insert).
#pragma once

#include <mysql.h>

#include <cstdint>
#include <string>

#include "udb/udb_record.hpp"
#include "udb/udb_schema.hpp"

// Hands out a table's rows one by one; may raise to end the load with a failure.
class sql_row_source {
public:
    // The next row, or null after the last; the row stays valid until the next call.
    virtual const udb_record* next_row() = 0;

protected:
    ~sql_row_source() = default;
};

enum class sql_load_outcome {
    loaded,   // every row the source gave is in the table
    refused,  // the server (or the connection's options) does not allow local infile: no row taken
};

// The statement: LOAD DATA LOCAL INFILE 'rows' INTO TABLE `t` CHARACTER SET binary FIELDS
// TERMINATED BY '\t' ESCAPED BY '\\' LINES TERMINATED BY '\n' (`a`, `b`, ...).
std::string sql_load_statement(const std::string& table, const udb_schema& columns, bool old_server);

// Loads every row of the source. Raises what the source raised when it failed (the rows sent
// before stay in the table: the caller's transaction takes them back), sql_exception when the
// server refused a row or the statement. rows_sent counts the rows handed to the server.
sql_load_outcome sql_load_rows(MYSQL* handle, const std::string& table, const udb_schema& columns, sql_row_source& rows,
                               bool old_server, std::uint64_t& rows_sent);

// Makes the connection refuse every request of the server for a local file (the client
// library's own handler would send the file the server names). sql_load_rows serves its rows
// during its statement only and leaves this handler behind.
void sql_refuse_local_files(MYSQL* handle);

// Error numbers with which a server refuses LOCAL INFILE: the client or server has it off.
bool sql_is_local_infile_refusal(unsigned error);

// The session settings of a load into an empty InnoDB table: with unique_checks and
// foreign_key_checks off, the server gathers the transaction's rows and builds each index by
// sorting at commit instead of row by row (a repeated value in a unique index is still found
// then, and fails the commit). Set at construction, back on when destroyed. Only for a table
// the transaction fills from empty: foreign keys are added afterwards, with the checks on.
class sql_bulk_session {
public:
    explicit sql_bulk_session(MYSQL* handle);
    ~sql_bulk_session();
    sql_bulk_session(const sql_bulk_session&) = delete;
    sql_bulk_session& operator=(const sql_bulk_session&) = delete;

private:
    MYSQL* handle_;
};
