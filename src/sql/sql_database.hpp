// One MySQL database: its tables, a reader per table, dropping tables, and statements whose
// rows come back as an in-memory record set. A database opened read-only is read inside one
// consistent snapshot, so a table's count and its rows agree while other clients write.
#pragma once

#include <mysql.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sql/sql_record.hpp"
#include "udb/udb_database.hpp"

class sql_chunk_statement;

// The record cache of a table reader: one chunk.
using sql_record_cache = std::array<std::unique_ptr<sql_record>, 256>;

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
    // Null for a statement that returns no rows; a refused statement raises sql_exception.
    std::unique_ptr<udb_recordset> query(const std::string& statement) override;
    // From information_schema, within the snapshot (sql_foreign_keys.hpp).
    std::vector<udb_foreign_key> foreign_keys() override;
    // One anti-join on the server; the key names the tables as the server lists them.
    bool has_orphans(const udb_foreign_key& key) override;

    MYSQL* handle() const noexcept { return handle_; }
    bool in_snapshot() const noexcept { return in_snapshot_; }

    // One chunk of a table's rows: sends its SELECT at construction, fills the cache with
    // store_to, frees the result when destroyed. Nothing stays open between chunks.
    class sql_limited_query {
    public:
        // The offset form: SELECT * FROM `t` LIMIT offset,count.
        sql_limited_query(sql_database& database, const std::string& table, std::int32_t offset,
                          std::int32_t count);
        // A ready chunk statement (keyset or offset, see sql_chunk_statement).
        sql_limited_query(sql_database& database, const std::string& statement);
        ~sql_limited_query();
        sql_limited_query(const sql_limited_query&) = delete;
        sql_limited_query& operator=(const sql_limited_query&) = delete;

        // The result's column descriptions (valid until this query is destroyed).
        unsigned num_fields() const;
        const MYSQL_FIELD* fields() const;

        // Replaces the cache's records with the chunk's rows, by the columns' plans; returns
        // how many rows came. When key_values is given, it receives the key texts of the last
        // row stored. A failed SELECT or a row lost on the way raises sql_exception.
        unsigned store_to(sql_record_cache* cache, const std::vector<sql_column>& columns,
                          const std::string& table, const sql_chunk_statement* key = nullptr,
                          std::vector<std::string>* key_values = nullptr);

    private:
        void run(const std::string& statement);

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
};
