#include "sql/sql_engine.hpp"

#include <errmsg.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>

#include "sql/sql_bulk_load.hpp"
#include "sql/sql_connection.hpp"
#include "sql/sql_database.hpp"
#include "sql/sql_exception.hpp"
#include "sql/sql_names.hpp"
#include "sql/sql_tmp_recordset.hpp"
#include "sql/sql_version.hpp"
#include "tk/tk_log.hpp"
#include "udb/udb_sql_validators.hpp"

namespace {

// What the trace shows of a password: never its text, only whether there is one.
const char* masked(const std::string& password) { return password.empty() ? "" : "********"; }

// Seconds the client waits for the server: generous, since a COUNT(*) of a big table may take
// minutes. VKP_TEST_NET_TIMEOUT shortens the waits for the tests that cut a connection.
unsigned io_timeout_seconds() {
    if (const char* test_timeout = std::getenv("VKP_TEST_NET_TIMEOUT"))
        return static_cast<unsigned>(std::strtoul(test_timeout, nullptr, 10));
    return 600;
}

// A table is read as one long result that the server sends only as fast as the destination is
// written: the server must wait for the reader as long as the reader waits for the server (its
// own default, 60 s, is shorter than a slow disk may pause the writer).
void match_write_timeout(MYSQL* handle) {
    const std::string statement = "SET SESSION net_write_timeout=" + std::to_string(io_timeout_seconds());
    TK_LOG(1, "Run SQL query: %s", statement.c_str());
    if (mysql_real_query(handle, statement.data(), statement.size()) != 0)
        TK_LOG(2, "The server's write timeout stays as it is: %s", mysql_error(handle));
}

// A failed connect: a refused certificate named as such.
sql_exception connect_error(MYSQL* handle, const std::string& host) {
    if (mysql_errno(handle) != CR_SSL_CONNECTION_ERROR) return sql_exception(handle);
    return sql_exception(
        "The secure connection to the MySQL server at " + (host.empty() ? "localhost" : host) +
            " failed; its certificate may not verify against the CA of the option files: " + mysql_error(handle),
        static_cast<int>(mysql_errno(handle)));
}

// The option files ask for a verified server, but this one offered no TLS at all.
sql_exception unverified_error(const std::string& host) {
    return sql_exception("The MySQL server at " + (host.empty() ? std::string("localhost") : host) +
                             " offers no secure connection, but the client option files ask for a "
                             "verified one (ssl-ca, ssl-verify-server-cert)",
                         CR_SSL_CONNECTION_ERROR);
}

}  // namespace

sql_engine::sql_engine() { initialize(); }

sql_engine::~sql_engine() { close(); }

void sql_engine::initialize() {
    TK_LOG(1, "sql_engine::initialize");
    mysql_init(&handle_);
    configure(&handle_);
}

void sql_engine::configure(MYSQL* handle, unsigned timeout_seconds) const {
    // The [client] groups of the option files, as the MySQL command-line tools read them: a
    // site's ssl-ca, ssl-verify-server-cert, socket or password apply here too.
    if (!defaults_file_.empty()) mysql_options(handle, MYSQL_READ_DEFAULT_FILE, defaults_file_.c_str());
    if (!default_host_.empty()) mysql_optionsv(handle, MARIADB_OPT_HOST, default_host_.c_str());
    if (!default_user_.empty()) mysql_optionsv(handle, MARIADB_OPT_USER, default_user_.c_str());
    if (default_port_ != 0) mysql_optionsv(handle, MARIADB_OPT_PORT, &default_port_);
    mysql_options(handle, MYSQL_READ_DEFAULT_GROUP, "client");
    // TLS whenever the server offers it; a refused certificate fails the connection only when
    // the option files ask for verification.
    const my_bool use_tls = 1;
    mysql_options(handle, MYSQL_OPT_SSL_ENFORCE, &use_tls);
    // A server that stops answering must not hang an unattended run (io_timeout_seconds);
    // VKP_TEST_NET_TIMEOUT shortens the connect's wait too.
    unsigned io_timeout = io_timeout_seconds();
    unsigned connect_timeout = std::getenv("VKP_TEST_NET_TIMEOUT") ? io_timeout : 30;
    if (timeout_seconds != 0) connect_timeout = io_timeout = timeout_seconds;
    mysql_options(handle, MYSQL_OPT_CONNECT_TIMEOUT, &connect_timeout);
    mysql_options(handle, MYSQL_OPT_READ_TIMEOUT, &io_timeout);
    mysql_options(handle, MYSQL_OPT_WRITE_TIMEOUT, &io_timeout);
    // Every text arrives as UTF-8 whatever the column charsets are, so no character is lost.
    mysql_options(handle, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const unsigned local_infile = local_infile_ ? 1 : 0;
    mysql_options(handle, MYSQL_OPT_LOCAL_INFILE, &local_infile);
    // Whatever the option files say about local infile, no statement sends the server a file
    // it names: only the table writer's own load serves its rows.
    sql_refuse_local_files(handle);
}

void sql_engine::allow_local_infile(bool allowed) {
    local_infile_ = allowed;
    const unsigned local_infile = allowed ? 1 : 0;
    mysql_options(&handle_, MYSQL_OPT_LOCAL_INFILE, &local_infile);
}

void sql_engine::set_defaults_file(const std::string& path) {
    defaults_file_ = path;
    mysql_options(&handle_, MYSQL_READ_DEFAULT_FILE, path.empty() ? nullptr : path.c_str());
}

void sql_engine::set_connection_defaults(const std::string& host, const std::string& user, unsigned port) {
    default_host_ = host;
    default_user_ = user;
    default_port_ = port;
    if (!connected_) {
        mysql_close(&handle_);
        initialize();
    }
}

void sql_engine::close() {
    mysql_close(&handle_);
    connected_ = false;
}

bool sql_engine::connect(const std::string& host, const std::string& user, const std::string& password, unsigned port) {
    host_ = host;
    user_ = user;
    password_ = password;
    port_ = port;
    TK_LOG(2, "sql_engine::connect(%s,%s,%s)", host.c_str(), user.c_str(), masked(password));
    if (connected_) {
        TK_LOG(1, "Connection was established already - disconnecting...");
        close();
        initialize();
    }
    // What the caller gives wins over the option files; an empty password is no password of
    // the caller's, so the option files' (or MYSQL_PWD) applies.
    if (!mysql_real_connect(&handle_, host.c_str(), user.c_str(), password.empty() ? nullptr : password.c_str(),
                            nullptr, port, nullptr, 0)) {
        sql_exception error = connect_error(&handle_, host);
        // The handle keeps what the failed attempt allocated: release it and start afresh.
        mysql_close(&handle_);
        initialize();
        throw error;
    }
    return connected_now(host);
}

bool sql_engine::connect(const std::string& host, const std::string& user, const std::string& password, unsigned port,
                         const std::atomic<bool>& cancel) {
    host_ = host;
    user_ = user;
    password_ = password;
    port_ = port;
    TK_LOG(2, "sql_engine::connect(%s,%s,%s)", host.c_str(), user.c_str(), masked(password));
    if (connected_) {
        TK_LOG(1, "Connection was established already - disconnecting...");
        close();
        initialize();
    }
    // The client library's non-blocking connect hands every wait back to this loop, which
    // looks at the flag between short waits; the connection's later calls block as usual.
    mysql_options(&handle_, MYSQL_OPT_NONBLOCK, nullptr);
    MYSQL* result = nullptr;
    int status = mysql_real_connect_start(&result, &handle_, host.c_str(), user.c_str(),
                                          password.empty() ? nullptr : password.c_str(), nullptr, port, nullptr, 0);
    while (status != 0) {
        const int ready = wait_for_server(status, cancel);
        if (ready == 0) {
            TK_LOG(2, "sql_engine::connect - cancelled");
            mysql_close(&handle_);
            initialize();
            throw sql_connect_cancelled();
        }
        status = mysql_real_connect_cont(&result, &handle_, ready);
    }
    if (!result) {
        sql_exception error = connect_error(&handle_, host);
        mysql_close(&handle_);
        initialize();
        throw error;
    }
    return connected_now(host);
}

int sql_engine::wait_for_server(int status, const std::atomic<bool>& cancel) {
    using clock = std::chrono::steady_clock;
    const bool timed = (status & MYSQL_WAIT_TIMEOUT) != 0;
    const auto deadline = clock::now() + std::chrono::milliseconds(timed ? mysql_get_timeout_value_ms(&handle_) : 0);
    pollfd socket{};
    socket.fd = mysql_get_socket(&handle_);
    socket.events =
        static_cast<short>(((status & MYSQL_WAIT_READ) ? POLLIN : 0) | ((status & MYSQL_WAIT_WRITE) ? POLLOUT : 0) |
                           ((status & MYSQL_WAIT_EXCEPT) ? POLLPRI : 0));
    constexpr long slice_ms = 100;
    for (;;) {
        if (cancel.load()) return 0;
        long wait_ms = slice_ms;
        if (timed) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
            if (left <= 0) return MYSQL_WAIT_TIMEOUT;
            wait_ms = std::min<long>(wait_ms, left);
        }
        socket.revents = 0;
        const int n = ::poll(&socket, socket.fd >= 0 ? 1 : 0, static_cast<int>(wait_ms));
        if (n > 0) {
            int ready = 0;
            if (socket.revents & (POLLIN | POLLHUP | POLLERR)) ready |= MYSQL_WAIT_READ;
            if (socket.revents & (POLLOUT | POLLHUP | POLLERR)) ready |= MYSQL_WAIT_WRITE;
            if (socket.revents & POLLPRI) ready |= MYSQL_WAIT_EXCEPT;
            if ((ready & status) != 0) return ready & status;
        }
    }
}

bool sql_engine::connected_now(const std::string& host) {
    if (verification_asked() && !mysql_get_ssl_cipher(&handle_)) {
        sql_exception error = unverified_error(host);
        mysql_close(&handle_);
        initialize();
        throw error;
    }
    connected_ = true;
    trace_encryption();
    match_write_timeout(&handle_);
    return take_server_version(mysql_get_server_info(&handle_));
}

bool sql_engine::ping() {
    TK_LOG(1, "sql_engine::ping");
    return connected_ && mysql_ping(&handle_) == 0;
}

bool sql_engine::verification_asked() {
    my_bool verify = 0;
    const char* ca = nullptr;
    const char* ca_path = nullptr;
    mysql_get_optionv(&handle_, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
    mysql_get_optionv(&handle_, MYSQL_OPT_SSL_CA, &ca);
    mysql_get_optionv(&handle_, MYSQL_OPT_SSL_CAPATH, &ca_path);
    return verify || (ca && *ca) || (ca_path && *ca_path);
}

void sql_engine::trace_encryption() {
    if (!tk_log_is_on(2)) return;
    std::string cipher;
    const std::string_view statement = "SHOW STATUS LIKE 'Ssl_cipher'";
    if (mysql_real_query(&handle_, statement.data(), statement.size()) == 0) {
        if (MYSQL_RES* result = mysql_store_result(&handle_)) {
            if (MYSQL_ROW row = mysql_fetch_row(result); row && mysql_num_fields(result) > 1 && row[1]) cipher = row[1];
            mysql_free_result(result);
        }
    }
    if (cipher.empty()) TK_LOG(2, "The connection is not encrypted");
    else TK_LOG(2, "The connection is encrypted with %s", cipher.c_str());
}

bool sql_engine::take_server_version(const char* version) {
    if (!version || !*version) return false;
    TK_LOG(1, "Got MySQL server version: %s", version);
    const auto parsed = sql_parse_version(version);
    if (!parsed) tk_assert_fail(tk_site::sql_engi_81);
    old_server_ = sql_is_old_server(*parsed);
    quotes_literal_defaults_ = sql_quotes_literal_defaults(version);
    return old_server_;
}

std::unique_ptr<sql_connection> sql_engine::connect_another(const std::string& database, unsigned timeout_seconds) {
    TK_LOG(2, "sql_engine::connect_another(%s)", database.c_str());
    MYSQL* handle = mysql_init(nullptr);
    if (!handle) throw std::bad_alloc();
    auto connection = std::make_unique<sql_connection>(handle);
    configure(handle, timeout_seconds);
    if (!mysql_real_connect(handle, host_.c_str(), user_.c_str(), password_.empty() ? nullptr : password_.c_str(),
                            database.c_str(), port_, nullptr, 0))
        throw connect_error(handle, host_);
    if (verification_asked() && !mysql_get_ssl_cipher(handle)) throw unverified_error(host_);
    match_write_timeout(handle);
    return connection;
}

std::unique_ptr<udb_database> sql_engine::create_db(const std::string& name) {
    TK_LOG(2, "sql_engine::create_db (%s)", name.c_str());
    std::string statement = "CREATE DATABASE ";
    sql_append_name(statement, name, old_server_);
    if (mysql_real_query(&handle_, statement.data(), statement.size()) != 0) throw sql_exception(&handle_);
    return open_db(name, 2, std::string());
}

std::unique_ptr<udb_database> sql_engine::open_db(const std::string& name, std::uint32_t mode, const std::string&) {
    TK_LOG(2, "sql_engine::open_db (%s)", name.c_str());
    if (mysql_select_db(&handle_, name.c_str()) != 0) throw sql_exception(&handle_);
    return std::make_unique<sql_database>(name, &handle_, mode);
}

bool sql_engine::is_db_exist(const std::string& name) {
    TK_LOG(1, "sql_engine::is_db_exist(%s)", name.c_str());
    return mysql_select_db(&handle_, name.c_str()) == 0;
}

void sql_engine::db_delete(const std::string& name) {
    TK_LOG(1, "sql_engine::db_delete(%s)", name.c_str());
    // The client library has no drop call of its own any more: the statement it used to send.
    std::string statement = "DROP DATABASE ";
    sql_append_name(statement, name, old_server_);
    if (mysql_real_query(&handle_, statement.data(), statement.size()) != 0) throw sql_exception(&handle_);
}

std::vector<std::string> sql_engine::get_contents() {
    TK_LOG(2, "sql_engine::get_contents");
    MYSQL_RES* result = mysql_list_dbs(&handle_, nullptr);
    if (!result) throw sql_exception(&handle_);
    sql_tmp_recordset list(result, &handle_);
    return list.column_texts(0);
}

udb_validator* sql_engine::create_fn_validator(const udb_schema& columns) {
    TK_LOG(1, "sql_engine::create_fn_validator");
    if (old_server_) return new sql_old_fn_validator(columns);
    return new sql_new_fn_validator(columns);
}

udb_validator* sql_engine::create_in_validator(const udb_indexes& indexes) {
    TK_LOG(1, "sql_engine::create_in_validator");
    if (old_server_) return new sql_old_in_validator(indexes);
    return new sql_new_in_validator(indexes);
}
