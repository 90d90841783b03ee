#include "sql/sql_exception.hpp"

#include "sql/sql_engine.hpp"
#include "tk/tk_log.hpp"

sql_exception::sql_exception() : sql_exception(sql_engine::get_instance().handle()) {}

sql_exception::sql_exception(MYSQL* handle)
    : tk_exception(mysql_error(handle)), code(static_cast<int>(mysql_errno(handle)))
{
    TK_LOG(2, "sql_exception::sql_exception( msg=%s, code=%d)", what(), code);
}

sql_exception::sql_exception(std::string message, int code_)
    : tk_exception(std::move(message)), code(code_)
{
    TK_LOG(2, "sql_exception::sql_exception( msg=%s, code=%d)", what(), code);
}
