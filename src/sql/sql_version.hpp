// The server version text and the server generation it tells.
#pragma once

#include <optional>
#include <string_view>

struct sql_server_version {
    int major = 0;
    int minor = 0;
    int patch = 0;
};

// Reads "major.minor.patch" from the start of a version text; anything after the third number
// (-log, -nt, -MariaDB...) is ignored. MariaDB servers may announce themselves as
// "5.5.5-10.11.6-MariaDB" to old clients: that compatibility prefix is skipped.
// Nothing when the text does not start with three numbers.
std::optional<sql_server_version> sql_parse_version(std::string_view text);

// Servers below 3.23.6 do not accept back-quoted identifiers.
bool sql_is_old_server(const sql_server_version& version);

// True for a MariaDB server's version text.
bool sql_is_mariadb(std::string_view version_text);

// True for a version text of MariaDB 10.2.7 or later: information_schema.COLUMNS then writes a
// literal default quoted ('abc', '' for the empty text, NULL for none) and an expression as
// it stands (current_timestamp(), concat('x','y')), so the two can be told apart.
bool sql_quotes_literal_defaults(std::string_view version_text);
