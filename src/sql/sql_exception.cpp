#include "sql/sql_exception.hpp"

#include <errmsg.h>

#include "tk/tk_log.hpp"

namespace {

// The client library's text; a secure connection that breaks in the middle of a statement is
// reported by the TLS layer ("unexpected eof while reading"), which does not say that the
// server went away.
std::string error_text(MYSQL* handle) {
    if (mysql_errno(handle) == CR_SSL_CONNECTION_ERROR)
        return std::string("Lost connection to the MySQL server (") + mysql_error(handle) + ")";
    return mysql_error(handle);
}

}  // namespace

sql_exception::sql_exception(MYSQL* handle)
    : tk_exception(error_text(handle)), code(static_cast<int>(mysql_errno(handle))) {
    TK_LOG(2, "sql_exception::sql_exception( msg=%s, code=%d)", what(), code);
}

sql_exception::sql_exception(std::string message, int code_) : tk_exception(std::move(message)), code(code_) {
    TK_LOG(2, "sql_exception::sql_exception( msg=%s, code=%d)", what(), code);
}
