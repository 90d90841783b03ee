/*
 * Opens one MySQL database on a connection handed in by the caller, keeping the server's table
 * list and, when read-only, one consistent-snapshot transaction that the destructor commits. Every
 * statement first calls claim_connection, so a table reader holding an unread result (a
 * sql_connection_user) gives the connection up before anything else is sent. create_table builds
 * CREATE TABLE from the schema and index initializers and records notes and a column-name map per
 * table, which create_relationship later uses to translate column names. listed_name turns any
 * name into the server's own spelling before it goes into a statement, and sql_limited_query
 * streams one SELECT's result row by row.
 */
#include "sql/sql_database.hpp"

#include <cstdlib>

#include "sql/sql_engine.hpp"
#include "sql/sql_exception.hpp"
#include "sql/sql_indexes_initializer.hpp"
#include "sql/sql_foreign_keys.hpp"
#include "sql/sql_names.hpp"
#include "sql/sql_recordset.hpp"
#include "sql/sql_row_condition.hpp"
#include "sql/sql_schema_initializer.hpp"
#include "sql/sql_tmp_recordset.hpp"
#include "tk/tk_log.hpp"
#include "tk/tk_nocase.hpp"
#include "tk/tk_sites.hpp"

namespace {

// True on success; on failure the error stays on the handle, where sql_exception or mysql_error
// reads it.
bool run(MYSQL* handle, std::string_view statement) {
    return mysql_real_query(handle, statement.data(), statement.size()) == 0;
}

}  // namespace

sql_database::sql_database(const std::string& name, MYSQL* handle, std::uint32_t mode)
    : udb_database(name, mode), handle_(handle) {
    TK_LOG(2, "sql_database::sql_database(%s, mode=%d)", name.c_str(), static_cast<int>(mode));
    // A null list means the server refused; the error is taken from the handle.
    MYSQL_RES* result = mysql_list_tables(handle_, nullptr);
    if (!result) throw sql_exception(handle_);
    sql_tmp_recordset list(result, handle_);
    tables_ = list.column_texts(0);
    // Only a read-only database gets a snapshot; a writable one runs its statements outside any
    // explicit transaction here.
    if (mode & udb_mode_read_only) start_snapshot();
}

sql_database::~sql_database() {
    // Also tells a reader that outlives the database to leave the connection and the database.
    claim_connection();
    // The holder has already yielded, so the COMMIT does not collide with a result still being
    // streamed.
    if (in_snapshot_) run(handle_, "COMMIT");
}

// holder_ is cleared before yield_connection runs, so a user that releases or claims again while
// yielding finds no holder and cannot call itself back. A repeated claim by the current holder
// does nothing.
void sql_database::claim_connection(sql_connection_user* user) {
    if (holder_ && holder_ != user) {
        sql_connection_user* holder = holder_;
        holder_ = nullptr;
        holder->yield_connection();
    }
    holder_ = user;
}

void sql_database::release_connection(sql_connection_user* user) noexcept {
    // A late release from a user that already lost the connection leaves the new holder in place.
    if (holder_ == user) holder_ = nullptr;
}

bool sql_database::restart_snapshot() {
    claim_connection();
    if (in_snapshot_) run(handle_, "COMMIT");
    start_snapshot();
    return in_snapshot_;
}

void sql_database::start_snapshot() {
    // Repeatable read is what makes the snapshot hold for every later read of the transaction.
    run(handle_, "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ");
    // The READ ONLY form is tried first; if the server rejects it, the plain form still gives the
    // snapshot. in_snapshot_ reflects whichever succeeded.
    in_snapshot_ = run(handle_, "START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY") ||
                   run(handle_, "START TRANSACTION WITH CONSISTENT SNAPSHOT");
    if (!in_snapshot_) TK_LOG(2, "No consistent snapshot: %s", mysql_error(handle_));
}

std::unique_ptr<udb_recordset> sql_database::create_table(const std::string& name, const udb_schema& columns,
                                                          const udb_indexes& indexes) {
    TK_LOG(2, "sql_database::create_table(%s)", name.c_str());
    if (mode_ & udb_mode_read_only) tk_assert_fail(tk_site::sql_db_112);
    // An existing table is reopened only when the mode allows it; otherwise it is an assertion
    // failure rather than an error from the server.
    if (is_table_exist(name)) {
        if (!(mode_ & udb_mode_open_existing_table)) tk_assert_fail(tk_site::sql_db_118);
        return get_table(name, udb_mode_read_write);
    }
    const bool old_server = sql_engine::instance().old_server();
    // Cleared first, so the notes describe this call only.
    table_notes_.clear();
    std::string statement = "CREATE TABLE ";
    sql_append_name(statement, name, old_server);
    statement += " (";
    sql_schema_initializer schema(columns, indexes, old_server, handle_);
    statement += schema.get_init_str();
    table_notes_ = schema.notes();
    column_names_[name] = schema.names_map();
    // With no columns there is no index clause, and so no left-out-index notes either.
    if (!columns.empty()) {
        sql_indexes_initializer index_clause(indexes, columns, schema.names_map(), old_server,
                                             schema.auto_increment_column());
        statement += index_clause.get_init_str();
        // An index the server cannot take is dropped from the statement and reported as a note,
        // e.g. "index by_name left out".
        for (const std::string& index : index_clause.left_out()) table_notes_.push_back("index " + index + " left out");
    }
    statement += ')';
    // Every text column holds any character, emoji included.
    if (!old_server) statement += " DEFAULT CHARSET=utf8mb4";
    TK_LOG(3, "Run SQL query: %s\n", statement.c_str());
    if (!run(handle_, statement)) throw sql_exception(handle_);
    // Added to the list by hand so that is_table_exist and get_table find the new table without
    // listing the tables again.
    tables_.push_back(name);
    auto table = get_table(name, udb_mode_read_write);
    // The reader is given exactly the requested indexes, replacing whatever it found on its own.
    table->clean_indexes();
    for (const udb_index& index : indexes) table->add_index(index);
    return table;
}

bool sql_database::delete_tab(const std::string& name) {
    TK_LOG(2, "sql_database::delete_tab (%s)", name.c_str());
    if (mode_ & udb_mode_read_only) tk_assert_fail(tk_site::sql_db_165);
    if (!is_table_exist(name)) tk_assert_fail(tk_site::sql_db_166);
    std::string statement = "DROP TABLE ";
    // The server's spelling is used, since the server may tell case apart.
    sql_append_name(statement, listed_name(name), sql_engine::instance().old_server());
    claim_connection();
    if (!run(handle_, statement)) throw sql_exception(handle_);
    return udb_database::delete_tab(name);
}

std::unique_ptr<udb_recordset> sql_database::get_table(const std::string& name, std::uint32_t mode) {
    TK_LOG(2, "sql_database::get_table (%s)", name.c_str());
    if (!is_table_exist(name)) tk_assert_fail(tk_site::sql_db_98);
    // Each bit of mode maps to one flag, so a reader opened without them gets narrowed values.
    sql_destination_keeps keeps;
    keeps.int64_values = (mode & udb_mode_int64_values) != 0;
    keeps.exact_dates = (mode & udb_mode_exact_dates) != 0;
    return std::make_unique<sql_recordset>(*this, listed_name(name), std::string(), keeps);
}

std::unique_ptr<udb_recordset> sql_database::get_rows(const std::string& name, const std::string& condition,
                                                      sql_destination_keeps keeps) {
    TK_LOG(2, "sql_database::get_rows (%s)", name.c_str());
    if (!is_table_exist(name)) tk_assert_fail(tk_site::sql_db_98);
    // An empty condition skips the check and reads every row.
    if (!condition.empty()) sql_check_row_condition(condition, name);
    return std::make_unique<sql_recordset>(*this, listed_name(name), condition, keeps);
}

bool sql_database::names_ignore_case() {
    // Cached in names_fold_: the server is asked once per database. With no row it stays 0; a
    // value of "2" gives 2, and so true.
    if (names_fold_ < 0) {
        auto result = query("SELECT @@lower_case_table_names");
        names_fold_ = 0;
        if (result && !result->is_eof())
            names_fold_ = std::atoi(sql_column_value(*result->get_record(), 0).to_string().c_str());
    }
    return names_fold_ != 0;
}

std::vector<std::string> sql_database::views() {
    auto result = query("SHOW FULL TABLES WHERE Table_type = 'VIEW'");
    std::vector<std::string> names;
    // Only an in-memory record set has column_texts; a statement without rows leaves the list
    // empty.
    if (auto* list = dynamic_cast<sql_tmp_recordset*>(result.get())) names = list->column_texts(0);
    return names;
}

std::string sql_database::view_definition(const std::string& name) {
    std::string statement = "SHOW CREATE VIEW ";
    sql_append_name(statement, listed_name(name), sql_engine::instance().old_server());
    auto result = query(statement);
    // View, Create View, character_set_client, collation_connection.
    if (!result || result->is_eof()) return {};
    // Column 1 is the Create View text.
    return sql_column_value(*result->get_record(), 1).to_string();
}

// An exact match wins over a case-insensitive one: with "Orders" and "orders" both listed,
// "orders" returns itself. If nothing matches, the argument comes back, so the reference lives
// only as long as the caller's string.
const std::string& sql_database::listed_name(const std::string& name) const {
    for (const std::string& table : tables_)
        if (table == name) return table;
    for (const std::string& table : tables_)
        if (tk_equal_nocase(table, name)) return table;
    return name;
}

std::unique_ptr<udb_recordset> sql_database::query(const std::string& statement) {
    TK_LOG(1, "sql_database::query(%s)", statement.c_str());
    claim_connection();
    // The outcome of run is not used: failure shows up in mysql_errno after mysql_use_result. A
    // null result with no error means the statement returns no rows.
    run(handle_, statement);
    MYSQL_RES* result = mysql_use_result(handle_);
    if (mysql_errno(handle_) != 0) {
        if (result) mysql_free_result(result);
        throw sql_exception(handle_);
    }
    if (!result) return nullptr;
    return std::make_unique<sql_tmp_recordset>(result, handle_);
}

std::vector<udb_foreign_key> sql_database::foreign_keys() {
    TK_LOG(2, "sql_database::foreign_keys(%s)", name_.c_str());
    return sql_read_foreign_keys(handle_, name_);
}

bool sql_database::has_orphans(const udb_foreign_key& key) {
    TK_LOG(2, "sql_database::has_orphans(%s)", key.name.c_str());
    udb_foreign_key listed = key;
    listed.table = listed_name(key.table);
    listed.referenced_table = listed_name(key.referenced_table);
    return sql_has_orphans(handle_, listed, sql_engine::instance().old_server());
}

udb_relation_outcome sql_database::create_relationship(const udb_foreign_key& key, const t_names_map& table_names,
                                                       bool enforced) {
    TK_LOG(2, "sql_database::create_relationship(%s, %s -> %s)", key.name.c_str(), key.table.c_str(),
           key.referenced_table.c_str());
    if (mode_ & udb_mode_read_only) tk_assert_fail(tk_site::sql_db_112);
    if (!enforced) tk_assert_fail(tk_site::udb_db_84);
    udb_foreign_key here = key;
    // Names are first mapped through the caller's map and then spelled as the server lists them.
    here.table = listed_name(table_names.get_mapped_name(key.table));
    here.referenced_table = listed_name(table_names.get_mapped_name(key.referenced_table));
    auto map_columns = [&](const std::string& table, std::vector<std::string>& columns) {
        const auto names = column_names_.find(table);
        // A table not created here keeps its column names unchanged.
        if (names == column_names_.end()) return;
        for (std::string& column : columns) column = names->second.get_mapped_name(column);
    };
    map_columns(table_names.get_mapped_name(key.table), here.columns);
    map_columns(table_names.get_mapped_name(key.referenced_table), here.referenced_columns);
    const std::string statement = sql_add_foreign_key_statement(here, sql_engine::instance().old_server());
    TK_LOG(3, "Run SQL query: %s\n", statement.c_str());
    claim_connection();
    if (!run(handle_, statement)) throw sql_exception(handle_);
    return udb_relation_outcome::enforced;
}

sql_database::sql_limited_query::sql_limited_query(sql_database& database, const std::string& table,
                                                   std::int32_t offset, std::int32_t count)
    : handle_(database.handle()) {
    TK_LOG(1, "sql_database::sql_limited_query::sql_limited_query");
    std::string statement = "SELECT * FROM ";
    sql_append_name(statement, table, sql_engine::instance().old_server());
    // E.g. offset 512 and count 256 give "LIMIT 512,256".
    statement += " LIMIT " + std::to_string(offset) + "," + std::to_string(count);
    run(database, statement);
}

sql_database::sql_limited_query::sql_limited_query(sql_database& database, const std::string& statement)
    : handle_(database.handle()) {
    TK_LOG(1, "sql_database::sql_limited_query::sql_limited_query");
    run(database, statement);
}

void sql_database::sql_limited_query::run(sql_database& database, const std::string& statement) {
    TK_LOG(1, "Run SQL query: %s", statement.c_str());
    // Any holder yields first; the result stays unbuffered, so the connection is busy until this
    // query is destroyed.
    database.claim_connection();
    if (mysql_real_query(handle_, statement.data(), statement.size()) != 0) throw sql_exception(handle_);
    result_ = mysql_use_result(handle_);
    // A SELECT always yields a result, so a null one is treated as a failure; after construction
    // result_ is never null.
    if (!result_) throw sql_exception(handle_);
}

sql_database::sql_limited_query::~sql_limited_query() {
    // Null only if run threw, and then the destructor does not run at all.
    if (result_) mysql_free_result(result_);
}

unsigned sql_database::sql_limited_query::num_fields() const { return mysql_num_fields(result_); }

const MYSQL_FIELD* sql_database::sql_limited_query::fields() const { return mysql_fetch_fields(result_); }
