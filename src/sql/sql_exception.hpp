// The error every failed MySQL client call of the source turns into: the client library's
// message and error number.
#pragma once

#include <mysql.h>

#include <string>

#include "tk/tk_exception.hpp"

class sql_exception : public tk_exception {
public:
    // Takes the last error of the given connection: construct it right after the failing call.
    explicit sql_exception(MYSQL* handle);
    // An error of the source's own (a refused name, a value that does not fit its column).
    sql_exception(std::string message, int code);

    int code = 0;
};

// A connection attempt that the user cancelled.
class sql_connect_cancelled : public tk_exception {
public:
    sql_connect_cancelled() : tk_exception("The connection attempt was cancelled.") {}
};
