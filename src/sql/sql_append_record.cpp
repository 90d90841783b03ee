// The row half of the MySQL table writer: one INSERT per record, every column listed and every
// value written (a null as NULL, so that no column's default replaces it).
#include "sql/sql_engine.hpp"
#include "sql/sql_exception.hpp"
#include "sql/sql_literal.hpp"
#include "sql/sql_names.hpp"
#include "sql/sql_recordset.hpp"
#include "tk/tk_log.hpp"
#include "tk/tk_sites.hpp"

void sql_recordset::append_record(const udb_record& record)
{
    TK_LOG(1, "sql_recordset::append_record");
    if (record.size() < schema_.size()) tk_assert_fail(tk_site::sql_util_684);
    const bool old_server = sql_engine::instance().old_server();
    MYSQL* handle = database_.handle();
    // One buffer per thread keeps its room from row to row.
    thread_local std::string statement;
    statement.assign("INSERT INTO ");
    sql_append_name(statement, name_, old_server);
    statement += " (";
    for (std::size_t i = 0; i < schema_.size(); ++i) {
        if (i > 0) statement += ", ";
        sql_append_name(statement, schema_[i].name, old_server);
    }
    statement += ")  VALUES(";
    for (std::size_t i = 0; i < schema_.size(); ++i) {
        if (i > 0) statement += ", ";
        to_mysql_str(statement, handle, record[i]);
    }
    statement += ')';
    // Traced below the result level: a row's values do not belong in the log of a run.
    TK_LOG(1, "Run SQL query: %s\n", statement.c_str());
    if (mysql_real_query(handle, statement.data(), statement.size()) != 0) throw sql_exception(handle);
    ++rec_count_;
}
