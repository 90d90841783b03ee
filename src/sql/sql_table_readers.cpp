#include "sql/sql_table_readers.hpp"

#include <mysql.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>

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

sql_table_readers::sql_table_readers(sql_database& own, std::size_t tables, std::size_t most_ahead,
                                     std::function<void()> between_snapshots)
    : own_(own), most_twins_(most_ahead + 1) {
    paired_ = pair(tables, between_snapshots);
    if (paired_)
        TK_LOG(2, "Tables of '%s' are read over %zu more connections in the same snapshot: %s", own_.name().c_str(),
               twins_.size(),
               twins_.size() > 2 ? "the next ones are opened while the rows of one are copied"
                                 : "each is opened while the rows of the one before are copied");
}

sql_table_readers::~sql_table_readers() {
    for (ahead& a : ahead_) {
        if (a.rows.wait_for(std::chrono::seconds(0)) == std::future_status::ready) continue;
        // The client stops waiting at once; the server is asked to end the connection, and with
        // it the statement (a scan, a view's evaluation), even one it has not begun yet. Over a
        // connection of its own, briefly: the database's own may be waiting for a server that no
        // longer answers.
        MYSQL* twin = twins_[a.twin].connection->handle();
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
    for (ahead& a : ahead_) drop(a);
    ahead_.clear();
    unpair();
}

bool sql_table_readers::pair(std::size_t tables, const std::function<void()>& between_snapshots) {
    const char* why = nullptr;
    if (tables < 2) {
        why = "no table follows another";
    } else if (!own_.in_snapshot()) {
        why = "no consistent snapshot";
    } else if (!redo_position(own_.handle())) {
        why = "the server does not show its redo log position";
    } else {
        // Two more connections at least; more, up to one per table opened ahead, when there
        // are tables for them and the server allows them.
        sql_engine& engine = sql_engine::instance();
        for (std::size_t i = 0; i < std::min(most_twins_, tables); ++i) {
            try {
                twin t;
                t.connection = engine.connect_another(own_.name());
                t.database = std::make_unique<sql_database>(own_.name(), t.connection->handle(), udb_mode_read_only);
                twins_.push_back(std::move(t));
            } catch (const sql_exception& e) {
                if (twins_.size() >= 2) {
                    TK_LOG(2, "Tables of '%s' are opened one ahead only: another connection failed: %s",
                           own_.name().c_str(), e.what());
                    break;
                }
                TK_LOG(2, "Tables of '%s' are read one after another on one connection: another connection failed: %s",
                       own_.name().c_str(), e.what());
                unpair();
                return false;
            }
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
    twins_.clear();
    paired_ = false;
}

void sql_table_readers::drop(ahead& dropped) noexcept {
    if (!dropped.rows.valid()) return;
    try {
        dropped.rows.get();
    } catch (...) {
        // The table was not asked for after all: neither its reader nor its failure matters.
    }
}

std::size_t sql_table_readers::idle_twin(bool last_busy) const {
    for (std::size_t i = 0; i < twins_.size(); ++i) {
        if (last_busy && i == last_) continue;
        bool opening = false;
        for (const ahead& a : ahead_) opening |= a.twin == i;
        if (!opening) return i;
    }
    return none;
}

std::unique_ptr<udb_recordset> sql_table_readers::get_rows(const std::string& name, const std::string& condition,
                                                           sql_destination_keeps keeps) {
    const request asked{name, condition, keeps};
    for (auto it = ahead_.begin(); it != ahead_.end(); ++it) {
        if (it->asked != asked) continue;
        // Tables opened ahead of this one and passed over are not asked for any more.
        for (auto passed = ahead_.begin(); passed != it; ++passed) drop(*passed);
        auto rows = std::move(it->rows);
        last_ = it->twin;
        ahead_.erase(ahead_.begin(), it + 1);
        return rows.get();
    }
    if (!paired_) return own_.get_rows(name, condition, keeps);
    // Beside the tables opened ahead (the first table, opened while the second is), or after them.
    last_ = idle_twin(false);
    return twins_[last_].database->get_rows(name, condition, keeps);
}

void sql_table_readers::open_ahead(const std::string& name, const std::string& condition, sql_destination_keeps keeps) {
    if (!paired_) return;
    const request asked{name, condition, keeps};
    for (const ahead& a : ahead_)
        if (a.asked == asked) return;
    if (ahead_.size() >= depth()) {
        drop(ahead_.front());
        ahead_.pop_front();
    }
    const std::size_t twin = idle_twin(true);
    sql_database* database = twins_[twin].database.get();
    ahead_.push_back(ahead{asked, twin, std::async(std::launch::async, [database, name, condition, keeps] {
                               return database->get_rows(name, condition, keeps);
                           })});
}
