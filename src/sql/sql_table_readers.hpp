// The readers of one database's tables, each opened while the rows of the one before are read.
//
// Opening a table costs the server a scan of its own (its count and measures, sql_recordset)
// before the first row; a view is evaluated for it. With two more connections in the
// database's snapshot, the next table is opened on one of them (description, count, measures,
// first rows), on a thread of its own, while the rows of the current table stream on the
// other: the server's scan for the next table runs beside the writing of this one. Each table
// is read on one connection from its count to its last row.
//
// The snapshots of the three connections are taken together, and kept only when the server's
// redo log did not advance between the first and the last (Innodb_lsn_current): no transaction
// committed meanwhile, so all three see the same rows. (InnoDB writes a commit to the redo log a
// moment before new snapshots see it: a commit caught in that moment, microseconds, before the
// check began could still be seen by the later snapshots only. Each table is exact in any case:
// it is counted, measured and read on one connection.) Where that cannot be had (no such status
// on the server, no consistent snapshot, another connection refused, writes in between three
// times over), every table is opened and read on the database's own connection, one after the
// other, as the trace says.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "sql/sql_column.hpp"

class sql_connection;
class sql_database;
class udb_recordset;

class sql_table_readers {
public:
    // Pairs the database's connection with two more, or reads on it alone. Tests pass
    // between_snapshots, run after the database's snapshot is taken and before the others'.
    explicit sql_table_readers(sql_database& own, std::function<void()> between_snapshots = {});
    // A table still being opened ahead is abandoned: its connection is cut.
    ~sql_table_readers();
    sql_table_readers(const sql_table_readers&) = delete;
    sql_table_readers& operator=(const sql_table_readers&) = delete;

    bool paired() const noexcept { return paired_; }

    // The reader of a table's rows (sql_database::get_rows): the one opened ahead when it was
    // this table, its failure raised here; otherwise opened now, beside a table opened ahead.
    std::unique_ptr<udb_recordset> get_rows(const std::string& name, const std::string& condition,
                                            sql_destination_keeps keeps);
    // Begins opening the table that get_rows will be asked for next, or, before the first
    // get_rows, the one after the first (opened beside it). Nothing when it is the table being
    // opened ahead already. The reader handed out before the last one must be gone by now:
    // its connection is the one taken.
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

    bool pair(const std::function<void()>& between_snapshots);
    void unpair() noexcept;
    // Waits for the table opened ahead and drops it.
    void drop_ahead() noexcept;

    sql_database& own_;
    std::array<twin, 2> twins_;
    bool paired_ = false;
    std::size_t last_ = 1;  // the twin of the reader handed out last
    std::optional<request> ahead_;
    std::size_t ahead_twin_ = 0;
    std::future<std::unique_ptr<udb_recordset>> ahead_rows_;
};
