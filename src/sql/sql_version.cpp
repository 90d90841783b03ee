/*
 * Turns a server's version text into three numbers and answers generation questions from them. The
 * MariaDB check is a plain search for the word, and each comparison walks major, minor and patch
 * in order, deciding at the first part that differs.
 */
#include "sql/sql_version.hpp"

#include <charconv>

namespace {

// Reads one decimal number at the front of text, moving text past it.
bool read_number(std::string_view& text, int& value) {
    const char* end = text.data() + text.size();
    // On failure neither value nor text is changed, because the prefix is removed only after a
    // successful read.
    auto [next, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{}) return false;
    text.remove_prefix(static_cast<size_t>(next - text.data()));
    return true;
}

bool read_dot(std::string_view& text) {
    if (text.empty() || text.front() != '.') return false;
    text.remove_prefix(1);
    return true;
}

}  // namespace

std::optional<sql_server_version> sql_parse_version(std::string_view text) {
    constexpr std::string_view mariadb_prefix = "5.5.5-";
    if (text.starts_with(mariadb_prefix)) text.remove_prefix(mariadb_prefix.size());
    // The version numbers may carry leading blanks (as sscanf's %d accepts).
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    sql_server_version version;
    // Parsing stops at the first missing part: "8.0" has no second dot and gives nothing, while
    // "8.0.36-log" gives 8, 0 and 36 and leaves "-log" unread.
    if (!read_number(text, version.major) || !read_dot(text) || !read_number(text, version.minor) || !read_dot(text) ||
        !read_number(text, version.patch))
        return std::nullopt;
    return version;
}

bool sql_is_mariadb(std::string_view version_text) { return version_text.find("MariaDB") != std::string_view::npos; }

bool sql_quotes_literal_defaults(std::string_view version_text) {
    if (!sql_is_mariadb(version_text)) return false;
    const auto v = sql_parse_version(version_text);
    if (!v) return false;
    // Traced: 10.2.7 passes the first two tests and returns 7 >= 7, true; 10.3.0 returns at minor
    // 3 > 2; 11.0.0 returns at major.
    if (v->major != 10) return v->major > 10;
    if (v->minor != 2) return v->minor > 2;
    return v->patch >= 7;
}

bool sql_is_old_server(const sql_server_version& v) {
    // Traced: 3.23.5 reaches the patch test and is old; 3.22.30 is decided at minor 22 < 23; 4.0.0
    // is not old.
    if (v.major != 3) return v.major < 3;
    if (v.minor != 23) return v.minor < 23;
    return v.patch < 6;
}
