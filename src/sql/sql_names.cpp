/*
 * Writes identifiers into statements, back-quoted with embedded back quotes doubled, or bare for
 * an old server, which rejects any name that is not plain ASCII letters, digits, '_' and '$'.
 */
#include "sql/sql_names.hpp"

#include "sql/sql_exception.hpp"

bool sql_is_bare_name(std::string_view name) {
    bool has_non_digit = false;
    for (char c : name) {
        const bool digit = c >= '0' && c <= '9';
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
        if (!digit && !letter) return false;
        // has_non_digit stays false for an empty or all-digit name, so "" and "123" are never
        // taken bare.
        has_non_digit = has_non_digit || letter;
    }
    return has_non_digit;
}

void sql_append_name(std::string& statement, std::string_view name, bool old_server) {
    if (old_server) {
        if (!sql_is_bare_name(name))
            throw sql_exception("The name '" + std::string(name) +
                                    "' cannot be used with this MySQL server version: "
                                    "it needs quoting, which servers before 3.23.6 do not support",
                                0);
        statement += name;
        return;
    }
    statement += '`';
    for (char c : name) {
        // Doubling turns a`b into `a``b`, so a back quote in the name cannot end the quoted name
        // early.
        if (c == '`') statement += '`';
        statement += c;
    }
    statement += '`';
}

std::string sql_quote_name(std::string_view name, bool old_server) {
    std::string out;
    out.reserve(name.size() + 2);
    sql_append_name(out, name, old_server);
    return out;
}
