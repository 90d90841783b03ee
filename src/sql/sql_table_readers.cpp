#include "sql/sql_table_readers.hpp"

#include <mysql.h>

#include <chrono>
#include <exception>

#include "sql/sql_connection.hpp"
#include "sql/sql_database.hpp"
#include "sql/sql_engine.hpp"
#include "sql/sql_exception.hpp"
#include "tk/tk_log.hpp"
#include "udb/udb_recordset.hpp"

namespace {

constexpr int pairing_attempts = 3;
constexpr unsigned kill_timeout_seconds = 5;

// The end of the server's redo log: it advances with every change a transaction makes and with
// every commit. Empty when the server does not show it (MySQL, a server without InnoDB).
std::optional<std::string> redo_position(MYSQL* handle) {
    const std::string_view statement = "SHOW GLOBAL STATUS LIKE 'Innodb_lsn_current'";
    if (mysql_real_query(handle, statement.data(), statement.size()) != 0) return std::nullopt;
    MYSQL_RES* result = mysql_store_result(handle);
    if (!result) return std::nullopt;
    std::optional<std::string> position;
    if (MYSQL_ROW row = mysql_fetch_row(result); row && mysql_num_fields(result) > 1 && row[1]) position = row[1];
    mysql_free_result(result);
    return position;
}

}  // namespace

sql_table_readers::sql_table_readers(sql_database& own, std::function<void()> between_snapshots) : own_(own) {
    paired_ = pair(between_snapshots);
    if (paired_)
        TK_LOG(2,
               "Tables of '%s' are read over two more connections in the same snapshot: each is opened while "
               "the rows of the one before are copied",
               own_.name().c_str());
}

sql_table_readers::~sql_table_readers() {
    if (ahead_rows_.valid() && ahead_rows_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        // The client stops waiting at once; the server is asked to end the connection, and with
        // it the statement (a scan, a view's evaluation), even one it has not begun yet. Over a
        // connection of its own, briefly: the database's own may be waiting for a server that no
        // longer answers.
        MYSQL* twin = twins_[ahead_twin_].connection->handle();
        const std::string kill = "KILL CONNECTION " + std::to_string(mysql_thread_id(twin));
        mariadb_cancel(twin);
        try {
            auto killer = sql_engine::instance().connect_another(own_.name(), kill_timeout_seconds);
            if (mysql_real_query(killer->handle(), kill.data(), kill.size()) != 0)
                throw sql_exception(killer->handle());
        } catch (const sql_exception& e) {
            TK_LOG(2, "The statement opening a table ahead could not be stopped on the server: %s", e.what());
        }
    }
    drop_ahead();
    unpair();
}

bool sql_table_readers::pair(const std::function<void()>& between_snapshots) {
    const char* why = nullptr;
    if (!own_.in_snapshot()) {
        why = "no consistent snapshot";
    } else if (!redo_position(own_.handle())) {
        why = "the server does not show its redo log position";
    } else {
        try {
            sql_engine& engine = sql_engine::instance();
            for (twin& t : twins_) {
                t.connection = engine.connect_another(own_.name());
                t.database = std::make_unique<sql_database>(own_.name(), t.connection->handle(), udb_mode_read_only);
            }
        } catch (const sql_exception& e) {
            TK_LOG(2, "Tables of '%s' are read one after another on one connection: another connection failed: %s",
                   own_.name().c_str(), e.what());
            unpair();
            return false;
        }
        why = "the server kept writing while the snapshots were taken";
        for (int attempt = 0; attempt < pairing_attempts; ++attempt) {
            const std::optional<std::string> before = redo_position(own_.handle());
            if (!before) {
                why = "the server does not show its redo log position";
                break;
            }
            bool started = own_.restart_snapshot();
            if (between_snapshots) between_snapshots();
            for (twin& t : twins_) started = t.database->restart_snapshot() && started;
            if (!started) {
                why = "a consistent snapshot was refused";
                break;
            }
            if (redo_position(own_.handle()) == before) return true;
        }
    }
    TK_LOG(2, "Tables of '%s' are read one after another on one connection: %s", own_.name().c_str(), why);
    unpair();
    return false;
}

void sql_table_readers::unpair() noexcept {
    for (twin& t : twins_) {
        t.database.reset();
        t.connection.reset();
    }
    paired_ = false;
}

void sql_table_readers::drop_ahead() noexcept {
    ahead_.reset();
    if (!ahead_rows_.valid()) return;
    try {
        ahead_rows_.get();
    } catch (...) {
        // The table was not asked for after all: neither its reader nor its failure matters.
    }
}

std::unique_ptr<udb_recordset> sql_table_readers::get_rows(const std::string& name, const std::string& condition,
                                                           sql_destination_keeps keeps) {
    if (ahead_ && *ahead_ == request{name, condition, keeps}) {
        ahead_.reset();
        last_ = ahead_twin_;
        return ahead_rows_.get();
    }
    if (!paired_) return own_.get_rows(name, condition, keeps);
    // Beside a table opened ahead (the first table's, opened while the first is), or after it.
    last_ = ahead_ ? 1 - ahead_twin_ : 1 - last_;
    return twins_[last_].database->get_rows(name, condition, keeps);
}

void sql_table_readers::open_ahead(const std::string& name, const std::string& condition, sql_destination_keeps keeps) {
    if (!paired_ || ahead_ == request{name, condition, keeps}) return;
    drop_ahead();
    ahead_ = request{name, condition, keeps};
    ahead_twin_ = 1 - last_;
    sql_database* database = twins_[ahead_twin_].database.get();
    ahead_rows_ = std::async(std::launch::async,
                             [database, name, condition, keeps] { return database->get_rows(name, condition, keeps); });
}
