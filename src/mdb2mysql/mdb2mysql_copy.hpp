// The copy of an Access file's tables into a MySQL database, table by table: each table is
// created with its columns, defaults, auto-number and indexes and receives its rows inside one
// transaction. A table that fails is rolled back, dropped again and reported; the others go on.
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
    std::size_t skipped = 0;          // linked tables
    std::uint64_t records = 0;        // rows written
    std::vector<std::string> failed;  // names of the tables not copied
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
    void say(const std::string& line);

    udb_database& source_;
    sql_database& target_;
    converter_host& host_;
    bool replace_;
    bool silent_;
};
