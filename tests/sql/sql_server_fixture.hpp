// The throwaway server as the MySQL-source tests use it: an administrative connection of the
// tests' own (to build tables and to act as "another client"), a database per test that is
// dropped again afterwards, and the fixture that gives a test both and the MySQL source's
// engine connected to the server.
#pragma once

#include <gtest/gtest.h>
#include <mysql.h>

#include <memory>
#include <string>
#include <vector>

#include "sql/sql_engine.hpp"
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

// A test on a scratch database of its own (its name starting with the prefix), with the engine
// connected to the server; skipped without a server. A fixture that opens databases of the
// engine opens them in open_databases and lets them go in close_databases, which run after
// the engine connects and before it goes.
class sql_server_test : public ::testing::Test {
protected:
    explicit sql_server_test(std::string prefix = "vkp_sql_") : prefix_(std::move(prefix)) {}

    void SetUp() override;
    void TearDown() override;
    virtual void open_databases() {}
    virtual void close_databases() {}

    void exec(const std::string& statement) { db->admin().exec(statement); }
    std::string scalar(const std::string& statement) { return db->admin().scalar(statement); }

    mysql_settings server;
    std::unique_ptr<scratch_database> db;
    std::unique_ptr<sql_engine> engine;

private:
    std::string prefix_;
};

}  // namespace vkp::test
