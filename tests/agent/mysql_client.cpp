/*
 * Wraps one client-library connection for tests: the constructor connects with utf8mb4 and
 * multi-statement support, exec and run_script send text and discard every result, and query
 * returns one result set with its column metadata and rows as raw bytes. Every failure becomes a
 * std::runtime_error carrying the server's error text, and the destructor closes the handle, which
 * is why copying is deleted.
 */
#include "mysql_client.hpp"

#include <mysql.h>
#include <stdexcept>

namespace vkp::test {

mysql_client::mysql_client(const mysql_settings& server) : handle_(mysql_init(nullptr)) {
    if (!handle_) throw std::runtime_error("mysql_init failed");
    mysql_options(handle_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // No default database is selected, so statements must name their databases;
    // CLIENT_MULTI_STATEMENTS is what lets exec send several statements in one text.
    if (!mysql_real_connect(handle_, server.host.c_str(), server.user.c_str(), server.password.c_str(), nullptr,
                            server.port, nullptr, CLIENT_MULTI_STATEMENTS)) {
        // The message is copied before mysql_close frees the handle, because the destructor does
        // not run when the constructor throws.
        std::string text = mysql_error(handle_);
        mysql_close(handle_);
        throw std::runtime_error("test connection failed: " + text);
    }
}

mysql_client::~mysql_client() { mysql_close(handle_); }

void mysql_client::exec(const std::string& statement) {
    if (mysql_real_query(handle_, statement.data(), statement.size()) != 0)
        throw std::runtime_error(std::string(mysql_error(handle_)) + " in: " + statement.substr(0, 300));
    // Drain every result of a multi-statement text.
    do {
        // A null result with a zero field count is a statement without rows, such as an insert; a
        // null result where fields were expected means fetching failed.
        if (MYSQL_RES* res = mysql_store_result(handle_)) mysql_free_result(res);
        else if (mysql_field_count(handle_) != 0)
            throw std::runtime_error(std::string(mysql_error(handle_)) + " in: " + statement.substr(0, 300));
    } while (mysql_next_result(handle_) == 0);
    // mysql_next_result returns -1 when no results remain and a positive value on error, so a
    // nonzero errno here means a later statement in the text failed.
    if (mysql_errno(handle_) != 0)
        throw std::runtime_error(std::string(mysql_error(handle_)) + " in: " + statement.substr(0, 300));
}

void mysql_client::run_script(const std::string& script) { exec(script); }

sql_result mysql_client::query(const std::string& statement) {
    if (mysql_real_query(handle_, statement.data(), statement.size()) != 0)
        throw std::runtime_error(std::string(mysql_error(handle_)) + " in: " + statement);
    MYSQL_RES* res = mysql_store_result(handle_);
    // A statement without a result set, such as an update, throws here, so those go through exec.
    if (!res) throw std::runtime_error("no result for: " + statement);
    sql_result result;
    unsigned n = mysql_num_fields(res);
    MYSQL_FIELD* fields = mysql_fetch_fields(res);
    for (unsigned i = 0; i < n; ++i)
        result.columns.push_back({fields[i].name, static_cast<int>(fields[i].type), fields[i].flags, fields[i].length,
                                  fields[i].decimals, fields[i].charsetnr});
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        unsigned long* lengths = mysql_fetch_lengths(res);
        std::vector<sql_cell> cells(n);
        for (unsigned i = 0; i < n; ++i)
            if (row[i]) cells[i].value = std::string(row[i], lengths[i]);
        result.rows.push_back(std::move(cells));
    }
    mysql_free_result(res);
    return result;
}

// Each inner back-quote is doubled, so a`b becomes `a``b`.
std::string quote_name(const std::string& name) {
    std::string quoted = "`";
    for (char c : name) {
        if (c == '`') quoted += '`';
        quoted += c;
    }
    return quoted + "`";
}

}  // namespace vkp::test
