// The command line of mdb2mysql, in the MySQL client's conventions:
//   mdb2mysql [--host=H] [--port=N] [--user=U] [--defaults-file=F] [--replace] [--silent] FILE.mdb DATABASE
// The password is never taken from the command line: the option files' [client] section,
// MYSQL_PWD, or a prompt on a terminal.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Exit codes.
inline constexpr int mdb2mysql_ok = 0;             // every table copied
inline constexpr int mdb2mysql_tables_failed = 1;  // some tables or foreign keys not copied (each reported)
inline constexpr int mdb2mysql_usage = 2;          // the command line is wrong
inline constexpr int mdb2mysql_file_failed = 3;    // the .mdb file cannot be read
inline constexpr int mdb2mysql_server_failed = 4;  // the server or the database cannot be reached

extern const char* const mdb2mysql_usage_text;

struct mdb2mysql_options {
    std::string host;           // empty: the option files' or 127.0.0.1
    unsigned port = 0;          // 0: the option files' or 3306
    std::string user;           // empty: the option files' or the login name
    std::string defaults_file;  // empty: the standard option files
    bool replace = false;
    bool silent = false;
    bool help = false;
    std::string file;
    std::string database;
};

// The options, or the reason the command line is wrong.
struct mdb2mysql_parsed {
    std::optional<mdb2mysql_options> options;
    std::string error;
};
mdb2mysql_parsed mdb2mysql_parse(const std::vector<std::string>& args);
