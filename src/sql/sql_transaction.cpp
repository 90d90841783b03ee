#include "sql/sql_transaction.hpp"

#include <string_view>

#include "sql/sql_exception.hpp"
#include "tk/tk_log.hpp"

namespace {

bool run(MYSQL* handle, std::string_view statement) {
    return mysql_real_query(handle, statement.data(), statement.size()) == 0;
}

}  // namespace

sql_transaction::sql_transaction(MYSQL* handle) : handle_(handle) {
    TK_LOG(2, "sql_transaction: start");
    if (!run(handle_, "START TRANSACTION")) throw sql_exception(handle_);
}

sql_transaction::~sql_transaction() {
    if (!open_) return;
    TK_LOG(2, "sql_transaction: rollback");
    // A destructor cannot raise: a failed rollback (a lost connection) is only traced.
    if (!run(handle_, "ROLLBACK")) TK_LOG(3, "Rollback failed: %s", mysql_error(handle_));
}

void sql_transaction::commit() {
    TK_LOG(2, "sql_transaction: commit");
    open_ = false;
    if (!run(handle_, "COMMIT")) throw sql_exception(handle_);
}
