/*
 * Connects to the MySQL server with the host, user, password and port text the object holds,
 * reading the port text as a number first. Calling connect_mysql_server() without a cancel flag
 * also marks the connection as made, which lets reconnect_if_lost() connect again later.
 */
#include "converter/mysql_converter_impl.hpp"

#include <cctype>

#include "tk/tk_exception.hpp"
#include "tk/tk_log.hpp"

mysql_converter_impl::mysql_converter_impl() { TK_LOG(2, "mysql_converter_impl::ctor"); }

mysql_converter_impl::~mysql_converter_impl() { TK_LOG(2, "mysql_converter_impl::dtor"); }

// Surrounding whitespace is trimmed, so " 3306 " gives 3306. Blank text, any other character, "0"
// or anything above 65535 gives 0.
unsigned mysql_converter_impl::port_number(const std::string& text) {
    std::size_t i = 0, end = text.size();
    while (i < end && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    while (end > i && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    if (i == end) return 0;
    long value = 0;
    for (; i < end; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return 0;
        value = value * 10 + (text[i] - '0');
        // Checking after each digit keeps long digit strings from overflowing: "70000" fails at
        // its fifth digit.
        if (value > 65535) return 0;
    }
    return static_cast<unsigned>(value);
}

bool mysql_converter_impl::connect_mysql_server() {
    TK_LOG(2, "mysql_converter_impl::connect_mysql_server");
    const unsigned number = port_number(port);
    if (number == 0) throw tk_exception("Invalid port number: " + port);
    bool old = engine_.connect(host, user, password, number);
    was_connected_ = true;
    return old;
}

void mysql_converter_impl::reconnect_if_lost() {
    // Before any connection there is nothing to restore, and a successful ping means the
    // connection still stands.
    if (!was_connected_ || engine_.ping()) return;
    TK_LOG(3, "The connection to the MySQL server %s:%s was lost; connecting again", host.c_str(), port.c_str());
    connect_mysql_server();
}

bool mysql_converter_impl::connect_mysql_server(const std::atomic<bool>& cancel) {
    TK_LOG(2, "mysql_converter_impl::connect_mysql_server");
    const unsigned number = port_number(port);
    if (number == 0) throw tk_exception("Invalid port number");
    return engine_.connect(host, user, password, number, cancel);
}
