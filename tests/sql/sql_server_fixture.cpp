/*
 * Test-side MySQL helpers: an administrative connection whose failures are recorded with
 * ADD_FAILURE instead of thrown, a scratch database with a name unique to the process and the
 * construction, and the fixture's setup and teardown. SetUp makes the scratch database before it
 * connects the engine and calls open_databases. TearDown releases in reverse: close_databases,
 * then the engine, then the database drop.
 */
#include "sql_server_fixture.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>

namespace vkp::test {

admin_connection::admin_connection(const mysql_settings& server, const std::string& database) {
    handle_ = mysql_init(nullptr);
    mysql_options(handle_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // CLIENT_MULTI_STATEMENTS lets exec send several statements in one text; a failed connect only
    // records a failure, and the handle stays for later calls.
    if (!mysql_real_connect(handle_, server.host.c_str(), server.user.c_str(), server.password.c_str(),
                            database.empty() ? nullptr : database.c_str(), server.port, nullptr,
                            CLIENT_MULTI_STATEMENTS))
        ADD_FAILURE() << "admin connection: " << mysql_error(handle_);
}

admin_connection::~admin_connection() { mysql_close(handle_); }

void admin_connection::exec(const std::string& statement) {
    if (mysql_real_query(handle_, statement.data(), statement.size()) != 0) {
        ADD_FAILURE() << statement.substr(0, 200) << ": " << mysql_error(handle_);
        return;
    }
    // Drain every result of a multi-statement text.
    do {
        // Statements without a result set give a null result here, so only real results are freed.
        if (MYSQL_RES* result = mysql_store_result(handle_)) mysql_free_result(result);
    } while (mysql_next_result(handle_) == 0);
    // mysql_next_result stops on the last result and on an error alike; the error number tells the
    // two apart, catching a later statement of the text that failed.
    if (mysql_errno(handle_) != 0) ADD_FAILURE() << statement.substr(0, 200) << ": " << mysql_error(handle_);
}

std::string admin_connection::scalar(const std::string& statement) {
    if (mysql_real_query(handle_, statement.data(), statement.size()) != 0) {
        ADD_FAILURE() << statement << ": " << mysql_error(handle_);
        return {};
    }
    MYSQL_RES* result = mysql_store_result(handle_);
    // A statement without a result set gives an empty string, while a set with no row or a NULL
    // first column gives "NULL".
    if (!result) return {};
    std::string value = "NULL";
    if (MYSQL_ROW row = mysql_fetch_row(result); row && row[0]) value = row[0];
    mysql_free_result(result);
    return value;
}

scratch_database::scratch_database(const mysql_settings& server, const std::string& prefix) : admin_(server) {
    static std::atomic<int> counter{0};
    // For example, prefix "vkp_sql_" in process 1234 on the second construction gives
    // "vkp_sql_1234_2"; the pid keeps concurrent test processes apart, the atomic counter keeps
    // tests of one process apart.
    name_ = prefix + std::to_string(getpid()) + "_" + std::to_string(++counter);
    // Drops any database of the same name left from an earlier run before creating it.
    admin_.exec("DROP DATABASE IF EXISTS `" + name_ + "`");
    admin_.exec("CREATE DATABASE `" + name_ + "` CHARACTER SET utf8mb4");
    // Makes the admin connection's unqualified table names resolve in the scratch database.
    admin_.exec("USE `" + name_ + "`");
}

scratch_database::~scratch_database() { admin_.exec("DROP DATABASE IF EXISTS `" + name_ + "`"); }

void sql_server_test::SetUp() {
    auto settings = test_server();
    if (!settings) GTEST_SKIP() << "no test server: run through scripts/test";
    server = *settings;
    db = std::make_unique<scratch_database>(server, prefix_);
    engine = std::make_unique<sql_engine>();
    engine->connect(server.host, server.user, server.password, server.port);
    open_databases();
}

void sql_server_test::TearDown() {
    close_databases();
    engine.reset();
    db.reset();
}

}  // namespace vkp::test
