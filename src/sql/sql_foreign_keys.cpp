#include "sql/sql_foreign_keys.hpp"

#include <memory>

#include "sql/sql_exception.hpp"
#include "sql/sql_names.hpp"
#include "tk/tk_log.hpp"

namespace {

struct result_free {
    void operator()(MYSQL_RES* result) const { mysql_free_result(result); }
};
using result_ptr = std::unique_ptr<MYSQL_RES, result_free>;

std::string escaped_literal(MYSQL* handle, const std::string& text) {
    std::string out(2 * text.size() + 1, '\0');
    const unsigned long written = mysql_real_escape_string(handle, out.data(), text.data(), text.size());
    out.resize(written);
    return "'" + out + "'";
}

std::string text_of(MYSQL_ROW row, const unsigned long* lengths, unsigned i) {
    return row[i] ? std::string(row[i], lengths[i]) : std::string();
}

}  // namespace

std::string sql_foreign_keys_statement(MYSQL* handle, const std::string& database) {
    return "SELECT k.CONSTRAINT_NAME, k.TABLE_NAME, k.COLUMN_NAME, k.REFERENCED_TABLE_SCHEMA, "
           "k.REFERENCED_TABLE_NAME, k.REFERENCED_COLUMN_NAME, r.UPDATE_RULE, r.DELETE_RULE "
           "FROM information_schema.KEY_COLUMN_USAGE AS k "
           "JOIN information_schema.REFERENTIAL_CONSTRAINTS AS r "
           "ON r.CONSTRAINT_SCHEMA = k.CONSTRAINT_SCHEMA AND r.TABLE_NAME = k.TABLE_NAME "
           "AND r.CONSTRAINT_NAME = k.CONSTRAINT_NAME "
           "WHERE k.CONSTRAINT_SCHEMA = " +
           escaped_literal(handle, database) +
           " AND k.REFERENCED_TABLE_NAME IS NOT NULL "
           "ORDER BY k.TABLE_NAME, k.CONSTRAINT_NAME, k.ORDINAL_POSITION";
}

std::vector<udb_foreign_key> sql_read_foreign_keys(MYSQL* handle, const std::string& database) {
    TK_LOG(1, "sql_read_foreign_keys(%s)", database.c_str());
    const std::string statement = sql_foreign_keys_statement(handle, database);
    if (mysql_real_query(handle, statement.data(), statement.size()) != 0) throw sql_exception(handle);
    result_ptr result(mysql_store_result(handle));
    if (!result) throw sql_exception(handle);
    std::vector<udb_foreign_key> keys;
    while (MYSQL_ROW row = mysql_fetch_row(result.get())) {
        const unsigned long* lengths = mysql_fetch_lengths(result.get());
        const std::string name = text_of(row, lengths, 0), table = text_of(row, lengths, 1);
        if (keys.empty() || keys.back().name != name || keys.back().table != table) {
            udb_foreign_key key;
            key.name = name;
            key.table = table;
            const std::string schema = text_of(row, lengths, 3);
            if (schema != database) key.referenced_database = schema;
            key.referenced_table = text_of(row, lengths, 4);
            key.on_update = udb_fk_rule_from_text(text_of(row, lengths, 6));
            key.on_delete = udb_fk_rule_from_text(text_of(row, lengths, 7));
            keys.push_back(std::move(key));
        }
        keys.back().columns.push_back(text_of(row, lengths, 2));
        keys.back().referenced_columns.push_back(text_of(row, lengths, 5));
    }
    if (mysql_errno(handle) != 0) throw sql_exception(handle);
    TK_LOG(2, "Database '%s' has %u foreign keys", database.c_str(), static_cast<unsigned>(keys.size()));
    return keys;
}

namespace {

void append_names(std::string& out, const std::vector<std::string>& names, bool old_server) {
    out += " (";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        sql_append_name(out, names[i], old_server);
    }
    out += ')';
}

}  // namespace

std::string sql_add_foreign_key_statement(const udb_foreign_key& key, bool old_server) {
    std::string out = "ALTER TABLE ";
    sql_append_name(out, key.table, old_server);
    out += " ADD CONSTRAINT ";
    sql_append_name(out, key.name, old_server);
    out += " FOREIGN KEY";
    append_names(out, key.columns, old_server);
    out += " REFERENCES ";
    sql_append_name(out, key.referenced_table, old_server);
    append_names(out, key.referenced_columns, old_server);
    out += " ON DELETE ";
    out += udb_fk_rule_text(key.on_delete);
    out += " ON UPDATE ";
    out += udb_fk_rule_text(key.on_update);
    return out;
}

std::string sql_orphans_statement(const udb_foreign_key& key, bool old_server) {
    std::string out = "SELECT 1 FROM ";
    sql_append_name(out, key.table, old_server);
    out += " AS c WHERE ";
    for (const std::string& column : key.columns) {
        out += "c.";
        sql_append_name(out, column, old_server);
        out += " IS NOT NULL AND ";
    }
    out += "NOT EXISTS (SELECT 1 FROM ";
    sql_append_name(out, key.referenced_table, old_server);
    out += " AS p WHERE ";
    for (std::size_t k = 0; k < key.columns.size() && k < key.referenced_columns.size(); ++k) {
        if (k) out += " AND ";
        out += "p.";
        sql_append_name(out, key.referenced_columns[k], old_server);
        out += " = c.";
        sql_append_name(out, key.columns[k], old_server);
    }
    out += ") LIMIT 1";
    return out;
}

bool sql_has_orphans(MYSQL* handle, const udb_foreign_key& key, bool old_server) {
    const std::string statement = sql_orphans_statement(key, old_server);
    TK_LOG(1, "Run SQL query: %s", statement.c_str());
    if (mysql_real_query(handle, statement.data(), statement.size()) != 0) throw sql_exception(handle);
    result_ptr result(mysql_store_result(handle));
    if (!result) throw sql_exception(handle);
    return mysql_num_rows(result.get()) > 0;
}
