// One MySQL database: its tables, a reader per table, dropping tables, and statements whose
// rows come back as an in-memory record set. A database opened read-only is read inside one
// consistent snapshot, so a table's count and its rows agree while other clients write.
#pragma once

#include <mysql.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sql/sql_record.hpp"
#include "udb/udb_database.hpp"

// The record cache of a table reader: one chunk.
using sql_record_cache = std::array<std::unique_ptr<sql_record>, 256>;

// Something that may keep a statement open on the connection between calls (a table reader's
// chunk in flight, its stream). Before another statement runs, it is asked to give the
// connection up: read what is in flight, or close its stream.
class sql_connection_user {
public:
    virtual void yield_connection() = 0;

protected:
    ~sql_connection_user() = default;
};

class sql_database : public udb_database {
public:
    // Lists the tables of the current database (which open_db has just selected); with the
    // read-only bit in mode, starts the snapshot.
    sql_database(const std::string& name, MYSQL* handle, std::uint32_t mode);
    ~sql_database() override;

    std::unique_ptr<udb_recordset> create_table(const std::string& name, const udb_schema& columns,
                                                const udb_indexes& indexes) override;
    bool delete_tab(const std::string& name) override;
    std::unique_ptr<udb_recordset> get_table(const std::string& name, std::uint32_t mode) override;
    // The reader of the rows of a table that meet a condition (a MySQL expression, checked by
    // sql_check_row_condition); an empty condition reads them all. keeps: what the destination
    // keeps exactly (64-bit integers, exact dates), so the values need not be narrowed.
    std::unique_ptr<udb_recordset> get_rows(const std::string& name, const std::string& condition,
                                            sql_destination_keeps keeps = {});
    // Whether the server compares table names with case ignored (lower_case_table_names 1 or 2);
    // asked once.
    bool names_ignore_case();
    // The names of the database's views (SHOW FULL TABLES), in server order.
    std::vector<std::string> views();
    // A view's definition as SHOW CREATE VIEW gives it; a refused statement raises sql_exception.
    std::string view_definition(const std::string& name);
    // Null for a statement that returns no rows; a refused statement raises sql_exception.
    std::unique_ptr<udb_recordset> query(const std::string& statement) override;
    // From information_schema, within the snapshot (sql_foreign_keys.hpp).
    std::vector<udb_foreign_key> foreign_keys() override;
    // One anti-join on the server; the key names the tables as the server lists them.
    bool has_orphans(const udb_foreign_key& key) override;
    // A FOREIGN KEY constraint between two tables created here, added to the referencing table
    // (its rows are checked). A key that is not to be enforced has no MySQL form: the
    // assertion report udb_db 84. A key the server refuses raises sql_exception.
    udb_relation_outcome create_relationship(const udb_foreign_key& key, const t_names_map& table_names,
                                             bool enforced) override;

    MYSQL* handle() const noexcept { return handle_; }
    // What the last create_table had to change: the indexes it left out (the server could not
    // take them) and the columns it made TEXT, each with the reason.
    const std::vector<std::string>& table_notes() const noexcept { return table_notes_; }
    bool in_snapshot() const noexcept { return in_snapshot_; }
    // Ends the snapshot and starts a new one, so that other connections can take theirs at the
    // same moment (sql_table_readers); true when the new one started.
    bool restart_snapshot();

    // Frees the connection for a statement of user (null: of the database itself): the user
    // that holds it now gives it up first. The user then holds it until it releases it.
    void claim_connection(sql_connection_user* user = nullptr);
    void release_connection(sql_connection_user* user) noexcept;

    // One statement's result read row by row (a table's description): sends its SELECT at
    // construction, frees the result when destroyed.
    class sql_limited_query {
    public:
        // The offset form: SELECT * FROM `t` LIMIT offset,count.
        sql_limited_query(sql_database& database, const std::string& table, std::int32_t offset, std::int32_t count);
        // A ready chunk statement (keyset or offset, see sql_chunk_statement).
        sql_limited_query(sql_database& database, const std::string& statement);
        ~sql_limited_query();
        sql_limited_query(const sql_limited_query&) = delete;
        sql_limited_query& operator=(const sql_limited_query&) = delete;

        // The result's column descriptions (valid until this query is destroyed).
        unsigned num_fields() const;
        const MYSQL_FIELD* fields() const;

    private:
        void run(sql_database& database, const std::string& statement);

        MYSQL* handle_;
        MYSQL_RES* result_ = nullptr;
    };

    // The table's name as the server listed it (names are found with case ignored, but the
    // server may tell case apart).
    const std::string& listed_name(const std::string& name) const;

private:
    void start_snapshot();

    MYSQL* handle_;
    bool in_snapshot_ = false;
    int names_fold_ = -1;  // lower_case_table_names; -1 before it is asked
    sql_connection_user* holder_ = nullptr;
    std::vector<std::string> table_notes_;
    std::map<std::string, t_names_map> column_names_;  // of each table created here, by its name
};
