// The throwaway server as the MySQL-source tests use it: an administrative connection of the
// tests' own (to build tables and to act as "another client"), and a database per test that is
// dropped again afterwards.
#pragma once

#include <mysql.h>

#include <string>
#include <vector>

#include "support/test_env.hpp"

namespace vkp::test {

// A connection of the tests' own, outside the code under test.
class admin_connection {
public:
    explicit admin_connection(const mysql_settings& server, const std::string& database = {});
    ~admin_connection();
    admin_connection(const admin_connection&) = delete;
    admin_connection& operator=(const admin_connection&) = delete;

    // Runs a statement; a failure fails the test with the server's text.
    void exec(const std::string& statement);
    // The first column of the first row, "NULL" for SQL NULL.
    std::string scalar(const std::string& statement);
    unsigned long thread_id() { return mysql_thread_id(handle_); }
    MYSQL* handle() { return handle_; }

private:
    MYSQL* handle_ = nullptr;
};

// A database of its own for one test, dropped when the holder goes away.
class scratch_database {
public:
    explicit scratch_database(const mysql_settings& server, const std::string& prefix = "vkp_sql_");
    ~scratch_database();
    const std::string& name() const { return name_; }
    admin_connection& admin() { return admin_; }

private:
    admin_connection admin_;
    std::string name_;
};

}  // namespace vkp::test
