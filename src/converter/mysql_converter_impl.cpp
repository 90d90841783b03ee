#include "converter/mysql_converter_impl.hpp"

#include <cctype>

#include "tk/tk_exception.hpp"
#include "tk/tk_log.hpp"

mysql_converter_impl::mysql_converter_impl() { TK_LOG(2, "mysql_converter_impl::ctor"); }

mysql_converter_impl::~mysql_converter_impl() { TK_LOG(2, "mysql_converter_impl::dtor"); }

unsigned mysql_converter_impl::port_number(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 65535) return 0;
    }
    if (negative || value < 1) return 0;
    return static_cast<unsigned>(value);
}

bool mysql_converter_impl::connect_mysql_server() {
    TK_LOG(2, "mysql_converter_impl::connect_mysql_server");
    const unsigned number = port_number(port);
    if (number == 0) throw tk_exception("Invalid port number");
    return engine_.connect(host, user, password, number);
}

bool mysql_converter_impl::connect_mysql_server(const std::atomic<bool>& cancel) {
    TK_LOG(2, "mysql_converter_impl::connect_mysql_server");
    const unsigned number = port_number(port);
    if (number == 0) throw tk_exception("Invalid port number");
    return engine_.connect(host, user, password, number, cancel);
}
