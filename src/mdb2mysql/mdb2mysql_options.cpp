/*
 * Turns the arguments, program name excluded, into mdb2mysql_options in one pass. It stops at the
 * first wrong argument, returning the reason and no options. Options may be mixed in any order
 * with the two positional arguments, and a repeated option keeps its last value. --help lets the
 * file and database be missing, but any wrong argument, before or after it, still fails the parse.
 */
#include "mdb2mysql/mdb2mysql_options.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

const char* const mdb2mysql_usage_text =
    "Usage: mdb2mysql [--host=H] [--port=N] [--user=U] [--defaults-file=F] [--replace] [--silent] FILE.mdb DATABASE\n"
    "Copies every table of an Access .mdb file into a MySQL or MariaDB database (created when missing).\n"
    "  --host=H           server host (default: the option files' [client] host, else 127.0.0.1)\n"
    "  --port=N           server TCP port (default: the option files' port, else 3306)\n"
    "  --user=U           user name (default: the option files' user, else the login name)\n"
    "  --defaults-file=F  read only this option file instead of /etc/mysql/my.cnf and ~/.my.cnf\n"
    "  --replace          replace tables that exist already (otherwise they are refused)\n"
    "  --silent           print errors only\n"
    "  --help             print this text\n"
    "The password comes from the option files' [client] section, the MYSQL_PWD environment\n"
    "variable or a prompt on a terminal, never from the command line.\n"
    "Exit codes: 0 every table and foreign key copied, 1 some tables or foreign keys not copied,\n"
    "2 wrong command line, "
    "3 the file cannot be read, 4 the server or the database cannot be reached.\n";

namespace {

// Matches only the exact prefix: "--host=x" gives "x". "--host" and "--hostx" give false and end
// up in the unknown-option branch.
bool take_value(const std::string& arg, const std::string& name, std::string& value) {
    const std::string prefix = "--" + name + "=";
    if (arg.compare(0, prefix.size(), prefix) != 0) return false;
    value = arg.substr(prefix.size());
    return true;
}

}  // namespace

mdb2mysql_parsed mdb2mysql_parse(const std::vector<std::string>& args) {
    mdb2mysql_options options;
    std::vector<std::string> positional;
    for (const std::string& arg : args) {
        std::string value;
        if (arg == "--help") {
            options.help = true;
        } else if (arg == "--replace") {
            options.replace = true;
        } else if (arg == "--silent") {
            options.silent = true;
        } else if (take_value(arg, "host", value)) {
            if (value.empty()) return {std::nullopt, "--host needs a host name"};
            options.host = value;
        } else if (take_value(arg, "user", value)) {
            if (value.empty()) return {std::nullopt, "--user needs a user name"};
            options.user = value;
        } else if (take_value(arg, "defaults-file", value)) {
            if (value.empty()) return {std::nullopt, "--defaults-file needs a file name"};
            // The client library would pass over a file it cannot read without a word.
            if (::access(value.c_str(), R_OK) != 0)
                return {std::nullopt,
                        std::string("Cannot read the option file: ") + std::strerror(errno) + ": " + value};
            options.defaults_file = value;
        } else if (take_value(arg, "port", value)) {
            char* end = nullptr;
            errno = 0;
            const unsigned long port = std::strtoul(value.c_str(), &end, 10);
            // strtoul accepts a sign, so "-1" would wrap to a huge value; the first-character
            // checks refuse both signs. Examples: "3306" passes, "3306x" stops at 'x', "70000"
            // exceeds 65535, and "0" is refused because 0 means the default.
            if (value.empty() || *end != '\0' || errno != 0 || port == 0 || port > 65535 || value[0] == '-' ||
                value[0] == '+')
                return {std::nullopt, "Invalid port number: " + value};
            options.port = static_cast<unsigned>(port);
        } else if (arg == "-p" || arg.rfind("--password", 0) == 0 || arg.rfind("-p", 0) == 0) {
            return {std::nullopt,
                    "The password is not taken from the command line: put it in the [client] section of an "
                    "option file, set MYSQL_PWD, or type it at the prompt"};
        } else if (arg.size() > 1 && arg[0] == '-') {
            return {std::nullopt, "Unknown option: " + arg};
        } else {
            positional.push_back(arg);
        }
    }
    // Help returns before the positional count is checked, so "mdb2mysql --help" alone is valid.
    if (options.help) return {options, {}};
    if (positional.size() != 2) return {std::nullopt, "Expected the .mdb file and the database name"};
    options.file = positional[0];
    options.database = positional[1];
    // An explicitly empty argument ("") would otherwise name the database.
    if (options.database.empty()) return {std::nullopt, "The database name is empty"};
    return {options, {}};
}
