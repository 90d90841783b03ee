// One transaction on a connection, for writing a table's rows: started at construction,
// committed by commit, rolled back when destroyed uncommitted (a failure on the way), so that a
// table is either written whole or not at all and the server flushes its log once per table.
#pragma once

#include <mysql.h>

class sql_transaction {
public:
    // A refused START TRANSACTION raises sql_exception.
    explicit sql_transaction(MYSQL* handle);
    ~sql_transaction();
    sql_transaction(const sql_transaction&) = delete;
    sql_transaction& operator=(const sql_transaction&) = delete;

    // A refused COMMIT raises sql_exception (the rows are then not written).
    void commit();

private:
    MYSQL* handle_;
    bool open_ = true;
};
