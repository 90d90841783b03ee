// The MySQL side of the conversion driver: owns the one MySQL engine and the four connection
// settings (as edited and stored in profiles), and connects the engine with them.
#pragma once

#include <atomic>
#include <string>

#include "sql/sql_engine.hpp"

class mysql_converter_impl {
public:
    mysql_converter_impl();
    virtual ~mysql_converter_impl();
    mysql_converter_impl(const mysql_converter_impl&) = delete;
    mysql_converter_impl& operator=(const mysql_converter_impl&) = delete;

    // Connects with the settings; true when the server is of the old generation. A port text
    // that does not read as a number from 1 to 65535 raises tk_exception "Invalid port number"
    // without asking the engine; a refused connection raises sql_exception.
    bool connect_mysql_server();
    // After a successful connect: when the connection no longer answers (a server restarted,
    // a connection cut), connects again with the same settings (and so the same TLS); a
    // failure raises sql_exception with the client library's text. Before any connect: nothing.
    void reconnect_if_lost();
    // The same, given up when *cancel becomes true (sql_connect_cancelled): the wizard connects
    // on a thread of its own so that its window stays responsive, and its Cancel sets the flag.
    bool connect_mysql_server(const std::atomic<bool>& cancel);

    sql_engine& engine() noexcept { return engine_; }

    // The port number of a port text: decimal digits only, blanks around them allowed; 0 when
    // it is not a number from 1 to 65535 ("33061x" and "3.3061e4" are not).
    static unsigned port_number(const std::string& text);

protected:
    sql_engine engine_;

private:
    bool was_connected_ = false;

public:
    std::string host;
    std::string port = "3306";
    std::string user;
    std::string password;
};
