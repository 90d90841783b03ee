// A client connection of its own (the engine's other connections, beside its main one): the
// handle is closed when the object goes.
#pragma once

#include <mysql.h>

class sql_connection {
public:
    explicit sql_connection(MYSQL* handle) noexcept : handle_(handle) {}
    ~sql_connection() { mysql_close(handle_); }
    sql_connection(const sql_connection&) = delete;
    sql_connection& operator=(const sql_connection&) = delete;

    MYSQL* handle() const noexcept { return handle_; }

private:
    MYSQL* handle_;
};
