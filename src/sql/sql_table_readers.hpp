// The readers of one database's tables, each opened while the rows of the ones before are read.
//
// Opening a table costs the server a scan of its own (its count and measures, sql_recordset)
// before the first row; a view is evaluated for it. With more connections in the database's
// snapshot, the next tables (as many as the caller asks for, one connection each) are opened
// on them (description, count, measures, first rows), each on a thread of its own, while the
// rows of the current table stream on another: the server's scans for the tables to come run
// beside the writing of this one. Each table is read on one connection from its count to its
// last row. A server that allows fewer connections gets fewer tables opened ahead, one at
// least.
//
// The snapshots of the connections are taken together, and kept only when the server's redo
// log did not advance between the first and the last (Innodb_lsn_current): no transaction
// committed meanwhile, so all of them see the same rows. (InnoDB writes a commit to the redo
// log a moment before new snapshots see it: a commit caught in that moment, microseconds,
// before the check began could still be seen by the later snapshots only. Each table is exact
// in any case: it is counted, measured and read on one connection.) Where that cannot be had
// (no such status on the server, no consistent snapshot, fewer than two more connections,
// writes in between three times over), every table is opened and read on the database's own
// connection, one after the other, as the trace says. So is a single table: nothing is opened
// ahead of it; two tables take two more connections.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "sql/sql_column.hpp"

class sql_connection;
class sql_database;
class udb_recordset;

class sql_table_readers {
public:
    // Pairs the database's connection with up to most_ahead + 1 more (one reading, the others
    // opening the next tables), as many as `tables` (how many tables will be read) can use, or
    // reads on it alone. Tests pass between_snapshots, run after the database's snapshot is
    // taken and before the others'.
    sql_table_readers(sql_database& own, std::size_t tables, std::size_t most_ahead,
                      std::function<void()> between_snapshots = {});
    // A table still being opened ahead is abandoned: its connection is cut.
    ~sql_table_readers();
    sql_table_readers(const sql_table_readers&) = delete;
    sql_table_readers& operator=(const sql_table_readers&) = delete;

    bool paired() const noexcept { return paired_; }
    // How many tables may be opened ahead of the one being read: up to most_ahead, fewer when
    // the server allows fewer connections, 0 when not paired.
    std::size_t depth() const noexcept { return paired_ ? twins_.size() - 1 : 0; }

    // The reader of a table's rows (sql_database::get_rows): the one opened ahead when it was
    // this table, its failure raised here; otherwise opened now, beside a table opened ahead.
    std::unique_ptr<udb_recordset> get_rows(const std::string& name, const std::string& condition,
                                            sql_destination_keeps keeps);
    // Begins opening a table that get_rows will be asked for later (the next ones, up to
    // depth(), in the order they will be asked for), or, before the first get_rows, the one
    // after the first (opened beside it). Nothing when that table is being opened ahead
    // already; when depth() tables are, the one asked for first is dropped. The reader handed
    // out before the last one must be gone by now: its connection may be the one taken.
    void open_ahead(const std::string& name, const std::string& condition, sql_destination_keeps keeps);

private:
    struct twin {
        std::unique_ptr<sql_connection> connection;
        std::unique_ptr<sql_database> database;
    };
    struct request {
        std::string name;
        std::string condition;
        sql_destination_keeps keeps;
        bool operator==(const request&) const = default;
    };
    // A table being opened ahead, or opened and waiting to be asked for.
    struct ahead {
        request asked;
        std::size_t twin;
        std::future<std::unique_ptr<udb_recordset>> rows;
    };

    bool pair(std::size_t tables, const std::function<void()>& between_snapshots);
    void unpair() noexcept;
    // A connection not opening a table ahead, nor reading the last one when last_busy.
    std::size_t idle_twin(bool last_busy) const;
    // Waits for the table opened ahead and drops it.
    static void drop(ahead& dropped) noexcept;

    sql_database& own_;
    std::size_t most_twins_;  // connections beside own_: one reading, the others opening ahead
    std::vector<twin> twins_;
    bool paired_ = false;
    static constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t last_ = none;  // the twin of the reader handed out last
    std::deque<ahead> ahead_;  // in the order they were asked for
};
