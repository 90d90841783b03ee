// The four MySQL connection settings a session profile carries. The port is kept as the text
// the user typed or the profile held; it is read as a number only when connecting.
#pragma once

#include <string>

struct mysql_connection {
    std::string host;
    std::string port = "3306";
    std::string user;
    std::string password;

    bool operator==(const mysql_connection&) const = default;
};
