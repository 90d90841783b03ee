// The one object through which the system talks to a MySQL server: owns the client
// connection, learns the server generation, and opens, creates, tests and drops databases.
#pragma once

#include <mysql.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tk/tk_singleton.hpp"
#include "udb/udb_engine.hpp"

class sql_connection;
class udb_validator;
class udb_schema;
class udb_indexes;

class sql_engine final : public udb_engine, public tk_singleton<sql_engine> {
public:
    sql_engine();
    ~sql_engine();

    void initialize();
    // Sets a new handle's options as the engine's own: option files, TLS, timeouts, charset,
    // no local files.
    void configure(MYSQL* handle, unsigned timeout_seconds = 0) const;
    // Connects (closing an earlier connection first); true when the server is of the old
    // generation (below 3.23.6, no back-quoted names). Failures raise sql_exception.
    // The client option files' [client] groups apply; host, user, port and a non-empty
    // password given here win over them. TLS is used whenever the server offers it.
    bool connect(const std::string& host, const std::string& user, const std::string& password, unsigned port);
    // The same, ended early when *cancel becomes true (another thread sets it): the attempt looks
    // at the flag at least every 100 ms while it waits for the server, and then raises
    // sql_connect_cancelled with the engine unconnected. Looking up the host's name is not
    // interrupted.
    bool connect(const std::string& host, const std::string& user, const std::string& password, unsigned port,
                 const std::atomic<bool>& cancel);
    // Reads only this option file instead of the standard ones, from the next connect on
    // (the MySQL tools' --defaults-file); empty: the standard files.
    void set_defaults_file(const std::string& path);
    // Host, user and port for a connect that gives none and whose option files name none
    // (the option files win over these; what connect is given wins over both).
    void set_connection_defaults(const std::string& host, const std::string& user, unsigned port);
    // Lets LOAD DATA LOCAL INFILE run on the connection, from the next connect on (the table
    // writer streams rows that way, sql_bulk_load.hpp). Off by default: a reading connection
    // sends the server no local data whatever it asks for.
    void allow_local_infile(bool allowed);

    // Another connection to the server of the last connect, with the same settings, its
    // database selected; failures raise sql_exception. Connections the same user makes: a
    // server that limits them refuses it. timeout_seconds, when not 0, replaces the waits for
    // the server (connecting, reading, writing) of the usual settings.
    std::unique_ptr<sql_connection> connect_another(const std::string& database, unsigned timeout_seconds = 0);

    std::unique_ptr<udb_database> create_db(const std::string& name) override;
    std::unique_ptr<udb_database> open_db(const std::string& name, std::uint32_t mode,
                                          const std::string& text) override;
    void db_delete(const std::string& name) override;
    bool is_db_exist(const std::string& name) override;

    // The databases the server shows to this user, in server order.
    std::vector<std::string> get_contents();

    // The name validators that fit the server generation, owned by the caller.
    udb_validator* create_fn_validator(const udb_schema& columns);
    udb_validator* create_in_validator(const udb_indexes& indexes);

    // Takes the server's version text: sets old_server from it and returns it. An empty text
    // changes nothing and returns false; a text without three numbers is the sql_engi line 81
    // assertion. connect passes the server's answer; tests pass versions no server here has.
    bool take_server_version(const char* version);

    // Whether the connection still answers (a server restarted or a connection cut by the
    // network does not).
    bool ping();

    bool old_server() const noexcept { return old_server_; }
    // See sql_quotes_literal_defaults.
    bool quotes_literal_defaults() const noexcept { return quotes_literal_defaults_; }
    bool connected() const noexcept { return connected_; }
    MYSQL* handle() noexcept { return &handle_; }

private:
    void close();
    // Waits for what a non-blocking connect step asked for; 0 when cancelled.
    int wait_for_server(int status, const std::atomic<bool>& cancel);
    bool connected_now(const std::string& host);
    bool verification_asked();
    void trace_encryption();

    bool old_server_ = false;
    bool quotes_literal_defaults_ = false;
    bool connected_ = false;
    // What the last connect was given, for connect_another (in memory only).
    std::string host_;
    std::string user_;
    std::string password_;
    unsigned port_ = 0;
    std::string defaults_file_;
    std::string default_host_;
    std::string default_user_;
    unsigned default_port_ = 0;
    bool local_infile_ = false;
    MYSQL handle_;
};
