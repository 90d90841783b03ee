// mdb2mysql: copies every table of an Access .mdb file into a MySQL or MariaDB database.
// Prints a line per table, the errors of each table (the other tables go on) and a summary;
// exit codes in mdb2mysql_options.hpp.
#include <pwd.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "converter/console_progress_host.hpp"
#include "dao/dao_engine.hpp"
#include "mdb2mysql/mdb2mysql_copy.hpp"
#include "mdb2mysql/mdb2mysql_options.hpp"
#include "sql/sql_database.hpp"
#include "sql/sql_engine.hpp"
#include "sql/sql_exception.hpp"
#include "tk/tk_exception.hpp"
#include "tk/tk_log.hpp"

namespace {

// MySQL's error number for a refused login; only this error leads to the password prompt.
constexpr unsigned access_denied = 1045;

int fail(int code, const std::string& message) {
    std::fprintf(stderr, "mdb2mysql: %s\n", message.c_str());
    return code;
}

std::string login_name() {
    // Looks up the effective user's name, then falls back to USER, then to empty; the result
    // becomes the default user for the connection.
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name) return entry->pw_name;
    if (const char* user = std::getenv("USER")) return user;
    return {};
}

// Reads a password from the terminal without echoing it; nothing when there is no terminal.
std::optional<std::string> prompt_password() {
    // Without a terminal this returns nothing, and connect rethrows the refused login. The prompt
    // goes to stderr, so stdout carries only the copy's output.
    if (!::isatty(STDIN_FILENO)) return std::nullopt;
    std::fputs("Enter password: ", stderr);
    std::fflush(stderr);
    termios saved{};
    // When the terminal settings cannot be read, the password is still read, only with echo left
    // on.
    const bool have_terminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (have_terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string password;
    // Reads up to a newline or end of input, dropping the newline. An empty line gives an empty
    // password, not nothing.
    for (int c = std::fgetc(stdin); c != EOF && c != '\n'; c = std::fgetc(stdin)) password += static_cast<char>(c);
    // Echo comes back before the newline is printed; TCSAFLUSH also discards input typed but not
    // yet read.
    if (have_terminal) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputc('\n', stderr);
    return password;
}

// Connects with what the command line gives; without a password anywhere, asks on a terminal.
void connect(sql_engine& engine, const mdb2mysql_options& options) {
    engine.set_defaults_file(options.defaults_file);
    engine.set_connection_defaults("127.0.0.1", login_name(), 3306);
    // The copy streams rows with LOAD DATA LOCAL INFILE, which the client side must allow before
    // connecting.
    engine.allow_local_infile(true);
    try {
        // The first attempt gives no password of its own. A second attempt, with a typed password,
        // follows only a refused login, and its own failure propagates to the caller.
        engine.connect(options.host, options.user, std::string(), options.port);
    } catch (const sql_exception& e) {
        // When MYSQL_PWD is set, its password was the one refused, so the prompt is not offered.
        if (static_cast<unsigned>(e.code) != access_denied || std::getenv("MYSQL_PWD")) throw;
        std::optional<std::string> password = prompt_password();
        if (!password) throw;
        engine.connect(options.host, options.user, *password, options.port);
    }
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    // Joins with ", ": {"A", "B"} gives "A, B", and an empty list gives "".
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

std::string server_name(const mdb2mysql_options& options) {
    // Examples: no host and port 3307 give "the MySQL server at port 3307"; host "db" and port 0
    // give "the MySQL server at db".
    const std::string port = options.port != 0 ? ":" + std::to_string(options.port) : std::string();
    if (options.host.empty())
        return port.empty() ? std::string("the MySQL server") : "the MySQL server at port " + port.substr(1);
    return "the MySQL server at " + options.host + port;
}

int run(const mdb2mysql_options& options) {
    std::error_code error;
    // The error_code form does not throw, so any filesystem error counts as no such file, as does
    // a path that is not a regular file.
    if (!std::filesystem::is_regular_file(options.file, error))
        return fail(mdb2mysql_file_failed, options.file + ": no such file");

    dao_engine access;
    // Both failures here end the run with the file's exit code before the server is contacted.
    if (!access.set_version_if(0)) return fail(mdb2mysql_file_failed, "the Access engine could not be loaded");
    std::unique_ptr<udb_database> source;
    try {
        source = access.open_db(options.file, udb_mode_read_only, std::string());
    } catch (const tk_exception& e) {
        return fail(mdb2mysql_file_failed, options.file + " cannot be read as an Access database: " + e.what());
    }

    sql_engine engine;
    std::unique_ptr<udb_database> target;
    try {
        connect(engine, options);
    } catch (const tk_exception& e) {
        return fail(mdb2mysql_server_failed, "cannot connect to " + server_name(options) + ": " + e.what());
    }
    try {
        // An existing database is opened for writing; a missing one is created.
        target = engine.is_db_exist(options.database) ? engine.open_db(options.database, udb_mode_read_write, {})
                                                      : engine.create_db(options.database);
        // An auto-number 0 is a value like any other: MySQL must not replace it with a new one.
        const std::string mode =
            "SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@sql_mode, ''), 'NO_AUTO_VALUE_ON_ZERO')";
        // NULLIF turns an empty mode into NULL, which CONCAT_WS skips. So '' becomes
        // 'NO_AUTO_VALUE_ON_ZERO' without a leading comma, and 'STRICT_TRANS_TABLES' becomes
        // 'STRICT_TRANS_TABLES,NO_AUTO_VALUE_ON_ZERO'.
        if (mysql_real_query(engine.handle(), mode.data(), mode.size()) != 0) throw sql_exception(engine.handle());
    } catch (const tk_exception& e) {
        return fail(mdb2mysql_server_failed, "cannot use database " + options.database + ": " + e.what());
    }

    // The last argument is true only when stderr is a terminal.
    console_progress_host host(stdout, stderr, ::isatty(STDERR_FILENO) == 1);
    mdb2mysql_copy copy(*source, static_cast<sql_database&>(*target), host, options.replace, options.silent);
    const mdb2mysql_summary summary = copy.run();
    // With --silent the summary line is left out, but the failure lines below are still printed.
    if (!options.silent) {
        std::string line = "Copied " + std::to_string(summary.copied) + " of " + std::to_string(summary.tables) +
                           " tables (" + std::to_string(summary.records) + " records) into " + options.database;
        if (summary.keys) line += "; " + std::to_string(summary.keys) + " foreign keys";
        if (summary.skipped) line += "; " + std::to_string(summary.skipped) + " linked tables skipped";
        if (!summary.unenforced.empty())
            line += "; " + std::to_string(summary.unenforced.size()) +
                    " relationships left out (not enforced in Access): " + joined(summary.unenforced);
        host.print_line(line);
    }
    // Both checks can fire; each prints its own line, and the exit code stays 1.
    int code = mdb2mysql_ok;
    if (!summary.failed.empty())
        code = fail(mdb2mysql_tables_failed,
                    std::to_string(summary.failed.size()) + " tables not copied: " + joined(summary.failed));
    if (!summary.failed_keys.empty())
        code = fail(mdb2mysql_tables_failed, std::to_string(summary.failed_keys.size()) +
                                                 " foreign keys not created: " + joined(summary.failed_keys));
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    // An unbuffered stderr shows the password prompt and each error line at once.
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    tk_logger log(std::nullopt, false, 3, false);
    const mdb2mysql_parsed parsed = mdb2mysql_parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::fprintf(stderr, "mdb2mysql: %s\n%s", parsed.error.c_str(), mdb2mysql_usage_text);
        return mdb2mysql_usage;
    }
    // Help is honoured only after a successful parse; the parser accepts --help without the file
    // and database.
    if (parsed.options->help) {
        std::fputs(mdb2mysql_usage_text, stdout);
        return mdb2mysql_ok;
    }
    try {
        return run(*parsed.options);
    } catch (const std::exception& e) {
        // Any other exception escaping run ends the program with exit code 1 and its message.
        return fail(mdb2mysql_tables_failed, e.what());
    }
}
