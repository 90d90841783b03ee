// The tests' own MySQL connection (straight through the client library, not through the code
// under test): sets up source databases and reads back what the server holds.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/test_env.hpp"

struct st_mysql;

namespace vkp::test {

struct sql_cell {
    std::optional<std::string> value;  // exact bytes; nothing for SQL NULL
};

struct sql_column {
    std::string name;
    int type = 0;  // the client library's field type code
    unsigned flags = 0;
    unsigned long length = 0;
    unsigned decimals = 0;
    unsigned charsetnr = 0;  // 63: binary data
};

struct sql_result {
    std::vector<sql_column> columns;
    std::vector<std::vector<sql_cell>> rows;
};

class mysql_client {
public:
    explicit mysql_client(const mysql_settings& server);
    ~mysql_client();
    mysql_client(const mysql_client&) = delete;
    mysql_client& operator=(const mysql_client&) = delete;

    // Runs statements separated by ";" at line ends (a script); throws with the server's text.
    void run_script(const std::string& script);
    void exec(const std::string& statement);
    sql_result query(const std::string& statement);

private:
    st_mysql* handle_;
};

// Back-quotes an identifier.
std::string quote_name(const std::string& name);

}  // namespace vkp::test
