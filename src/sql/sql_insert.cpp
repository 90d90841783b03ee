#include "sql/sql_insert.hpp"

#include "sql/sql_exception.hpp"
#include "sql/sql_literal.hpp"
#include "sql/sql_names.hpp"
#include "tk/tk_log.hpp"
#include "tk/tk_sites.hpp"

std::string sql_insert_head(const std::string& table, const udb_schema& columns, bool old_server) {
    std::string head = "INSERT INTO ";
    sql_append_name(head, table, old_server);
    head += " (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) head += ", ";
        sql_append_name(head, columns[i].name, old_server);
    }
    head += ")  VALUES";
    return head;
}

void sql_append_row(std::string& statement, MYSQL* handle, const udb_record& record, std::size_t columns) {
    if (record.size() < columns) tk_assert_fail(tk_site::sql_util_684);
    statement += '(';
    for (std::size_t i = 0; i < columns; ++i) {
        if (i > 0) statement += ", ";
        to_mysql_str(statement, handle, record[i]);
    }
    statement += ')';
}

sql_batch_insert::sql_batch_insert(MYSQL* handle, const std::string& table, const udb_schema& columns, bool old_server,
                                   std::size_t max_bytes)
    : handle_(handle),
      head_(sql_insert_head(table, columns, old_server)),
      columns_(columns.size()),
      max_bytes_(max_bytes) {
    statement_.reserve(max_bytes_ + max_bytes_ / 4);
}

void sql_batch_insert::append(const udb_record& record) {
    if (pending_ == 0) statement_.assign(head_);
    else statement_ += ',';
    try {
        sql_append_row(statement_, handle_, record, columns_);
    } catch (const sql_exception& e) {
        throw sql_exception("record " + std::to_string(sent_ + pending_ + 1) + ": " + e.what(), e.code);
    }
    ++pending_;
    if (statement_.size() >= max_bytes_) flush();
}

void sql_batch_insert::flush() {
    if (pending_ == 0) return;
    TK_LOG(1, "sql_batch_insert: %d rows", static_cast<int>(pending_));
    const std::uint64_t first = sent_ + 1;
    const std::uint64_t last = sent_ + pending_;
    pending_ = 0;
    if (mysql_real_query(handle_, statement_.data(), statement_.size()) != 0) {
        const sql_exception failure(handle_);
        throw sql_exception("records " + std::to_string(first) + " to " + std::to_string(last) + ": " + failure.what(),
                            failure.code);
    }
    sent_ = last;
}
