#include "sql/sql_indexes_initializer.hpp"

#include "sql/sql_engine.hpp"
#include "sql/sql_names.hpp"
#include "sql/sql_native_type.hpp"
#include "tk/tk_log.hpp"
#include "udb/udb_naming.hpp"

sql_indexes_initializer::sql_indexes_initializer(const udb_indexes& indexes, const udb_schema& columns,
                                                 const t_names_map& column_names, bool old_server,
                                                 std::string auto_increment_column)
    : indexes_(indexes),
      columns_(columns),
      column_names_(column_names),
      old_server_(old_server),
      auto_increment_(std::move(auto_increment_column)),
      validator_(sql_engine::instance().create_in_validator(indexes)) {
    TK_LOG(1, "sql_indexes_initializer::ctor");
}

std::string sql_indexes_initializer::get_init_str() {
    TK_LOG(1, "sql_indexes_initializer::get_init_str(n_indexes=%d)", static_cast<int>(indexes_.size()));
    udb_naming naming(*validator_, udb_name_kind::index);
    std::string clause;
    bool auto_increment_keyed = auto_increment_.empty();
    for (const udb_index& index : indexes_) {
        if (!append_index(clause, index, naming)) continue;
        if (!index.column_names.empty() && column_names_.get_mapped_name(index.column_names.front()) == auto_increment_)
            auto_increment_keyed = true;
    }
    if (!auto_increment_keyed) {
        clause += ", INDEX ";
        sql_append_name(clause, naming.name(auto_increment_), old_server_);
        clause += " (";
        sql_append_name(clause, auto_increment_, old_server_);
        clause += ')';
    }
    return clause;
}

bool sql_indexes_initializer::append_index(std::string& clause, const udb_index& index, udb_naming& naming) {
    TK_LOG(2, "Process index '%s'", index.name.c_str());
    auto leave_out = [&](const char* reason) {
        TK_LOG(2, "%s", reason);
        left_out_.push_back(index.name + ": " + reason);
        return false;
    };
    if (index.column_names.size() > max_columns) return leave_out("Max number of indexes has been reached");
    if (index.column_names.empty()) return leave_out("Index has no columns");

    std::string columns;
    std::uint32_t total = 0;
    for (const std::string& source : index.column_names) {
        TK_LOG(1, "Process idx.field %s", source.c_str());
        const udb_field& field = columns_.find_field(source);
        if (!columns.empty()) columns += ", ";
        sql_append_name(columns, column_names_.get_mapped_name(source), old_server_);
        if (sql_is_long_column(field)) {
            if (old_server_) return leave_out("Indexes on BLObs are not allowed");
            // Appended piece by piece: GCC 12 at -O3 reports a false overlap (-Wrestrict) for
            // the same text built as one temporary.
            columns += '(';
            columns += std::to_string(prefix_length);
            columns += ')';
            total += prefix_length;
        } else {
            total += field.size;
        }
    }
    if (total > (old_server_ ? max_size_old : max_size_new)) return leave_out("Index is too big");

    clause += ", ";
    clause += index.primary ? "PRIMARY KEY " : index.unique ? "UNIQUE " : "INDEX ";
    sql_append_name(clause, naming.name(index.name), old_server_);
    clause += " (";
    clause += columns;
    clause += ')';
    return true;
}
