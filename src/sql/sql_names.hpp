// Identifiers in statements: back-quoted for servers that accept it, bare for the old ones.
#pragma once

#include <string>
#include <string_view>

// True when an old server (no back quotes) can take the name bare: ASCII letters, digits,
// '_' and '$' only, not all digits, not empty.
bool sql_is_bare_name(std::string_view name);

// Appends the identifier as a statement needs it: in back quotes with embedded back quotes
// doubled, or bare against an old server. A name an old server cannot take bare raises
// sql_exception rather than being sent as it stands.
void sql_append_name(std::string& statement, std::string_view name, bool old_server);
std::string sql_quote_name(std::string_view name, bool old_server);
