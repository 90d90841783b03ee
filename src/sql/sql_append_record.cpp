// The row half of the MySQL table writer for one record at a time (sql_batch_insert sends many).
#include "sql/sql_engine.hpp"
#include "sql/sql_exception.hpp"
#include "sql/sql_insert.hpp"
#include "sql/sql_recordset.hpp"
#include "tk/tk_log.hpp"

void sql_recordset::append_record(const udb_record& record) {
    TK_LOG(1, "sql_recordset::append_record");
    MYSQL* handle = database_.handle();
    // One buffer per thread keeps its room from row to row.
    thread_local std::string statement;
    statement = sql_insert_head(name_, schema_, sql_engine::instance().old_server());
    sql_append_row(statement, handle, record, schema_.size());
    // Traced below the result level: a row's values do not belong in the log of a run.
    TK_LOG(1, "Run SQL query: %s\n", statement.c_str());
    if (mysql_real_query(handle, statement.data(), statement.size()) != 0) throw sql_exception(handle);
    ++rec_count_;
}
