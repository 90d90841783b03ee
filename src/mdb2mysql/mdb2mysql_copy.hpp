// The copy of an Access file's tables into a MySQL database, table by table: each table is
// created with its columns, defaults, auto-number and indexes and receives its rows inside one
// transaction, streamed to the server with LOAD DATA LOCAL INFILE (multi-row INSERTs where the
// server refuses that). A table is copied only when every one of its rows is: a table that
// fails (a refused row, a record the file cannot give, fewer records than the table counts)
// is rolled back, dropped again and reported; the others go on. The relationships follow once
// every table is there, as FOREIGN KEY constraints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "converter/converter_host.hpp"
#include "sql/sql_database.hpp"
#include "udb/udb_database.hpp"

struct mdb2mysql_summary {
    std::size_t tables = 0;  // user tables of the file
    std::size_t copied = 0;
    std::size_t skipped = 0;               // linked tables
    std::uint64_t records = 0;             // rows written
    std::vector<std::string> failed;       // names of the tables not copied
    std::size_t keys = 0;                  // foreign keys created
    std::vector<std::string> unenforced;   // relationships without referential integrity: left out
    std::vector<std::string> failed_keys;  // relationships the server refused or could not get
};

class mdb2mysql_copy {
public:
    // Progress lines and table progress go to the host unless silent; error lines always do.
    mdb2mysql_copy(udb_database& source, sql_database& target, converter_host& host, bool replace, bool silent);

    mdb2mysql_summary run();

    // The tables of the file that hold the user's data: not Access's own (MSys...) nor its
    // leftovers (~TMP...).
    static bool is_user_table(const std::string& name);

private:
    void copy_table(const std::string& name, mdb2mysql_summary& summary);
    // The rows written.
    std::uint64_t load_rows(udb_recordset& rows, udb_recordset& table, std::uint32_t total);
    void add_foreign_keys(mdb2mysql_summary& summary);
    void say(const std::string& line);

    udb_database& source_;
    sql_database& target_;
    converter_host& host_;
    bool replace_;
    bool silent_;
    bool local_infile_ = true;  // until the server refuses it once
    std::vector<udb_foreign_key> keys_;
    std::vector<std::string> copied_;  // the tables copied
};
