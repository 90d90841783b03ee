#include "sql/sql_schema_initializer.hpp"

#include "sql/sql_engine.hpp"
#include "sql/sql_literal.hpp"
#include "sql/sql_names.hpp"
#include "sql/sql_native_type.hpp"
#include "tk/tk_log.hpp"
#include "tk/tk_sites.hpp"
#include "udb/udb_naming.hpp"

sql_schema_initializer::sql_schema_initializer(const udb_schema& columns, const udb_indexes& indexes, bool old_server,
                                               MYSQL* handle)
    : columns_(columns),
      indexes_(indexes),
      old_server_(old_server),
      handle_(handle),
      validator_(sql_engine::instance().create_fn_validator(columns)) {
    TK_LOG(1, "sql_schema_initializer::ctor");
    udb_naming naming(*validator_, udb_name_kind::column);
    names_.reserve(columns.size());
    for (const udb_field& field : columns) names_.push_back(naming.name(field.name));
    fit_row();
}

// A table of many short text columns (Access allows 255 of them) can exceed either row limit
// as VARCHAR columns: MySQL's 65,535 bytes for a row (a utf8mb4 VARCHAR(255) counts 1,022) and
// InnoDB's half page for what a row keeps inside the page. The widest text columns that no
// index uses become TEXT, which counts only its pointer towards both, until the row fits.
void sql_schema_initializer::fit_row() {
    as_text_.assign(columns_.size(), 0);
    std::uint32_t row = 0, inline_row = 0, nullable = 0;
    for (const udb_field& field : columns_) {
        row += sql_row_bytes(field, false);
        inline_row += sql_inline_bytes(field);
        if (!field.b_not_null) ++nullable;
    }
    row += (nullable + 7) / 8;
    std::string moved;
    while (row > sql_max_row || inline_row > sql_max_inline_row) {
        std::size_t widest = columns_.size();
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            const udb_field& field = columns_[i];
            if (as_text_[i] || field.vartype != VT_BSTR || sql_is_long_column(field) ||
                indexes_.is_idx_field(field.name))
                continue;
            if (widest == columns_.size() || field.size > columns_[widest].size) widest = i;
        }
        if (widest == columns_.size()) break;  // nothing left to move: the server will say why
        as_text_[widest] = 1;
        row -= sql_row_bytes(columns_[widest], false) - sql_text_row_bytes;
        inline_row -= sql_inline_bytes(columns_[widest]);
        inline_row += sql_text_inline_bytes;
        moved += (moved.empty() ? "" : ", ") + names_[widest];
    }
    if (!moved.empty()) notes_.push_back("columns stored as TEXT (the row is too large for VARCHAR): " + moved);
}

bool sql_schema_initializer::in_primary_key(const std::string& column) const {
    for (const udb_index& index : indexes_)
        if (index.primary)
            for (const std::string& name : index.column_names)
                if (name == column) return true;
    return false;
}

std::string sql_schema_initializer::get_init_str() {
    TK_LOG(1, "sql_schema_initializer::get_init_str(n_columns=%d)", static_cast<int>(columns_.size()));
    std::string clause;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const udb_field& field = columns_[i];
        if (i > 0) clause += ", ";
        sql_append_name(clause, names_[i], old_server_);
        clause += ' ';
        clause += as_text_[i] ? std::string("TEXT") : get_native_type(field);
        // A column of an ordinary or unique index may hold nulls in Access: only the primary
        // key's columns are forced NOT NULL, so that no row is refused or changed.
        const bool auto_number =
            field.b_auto_increment && sql_is_integer_type(field.vartype) && field.vartype != VT_BOOL;
        if (field.b_not_null || auto_number || in_primary_key(field.name)) clause += " NOT NULL";
        if (auto_number) {
            if (!auto_increment_.empty()) tk_assert_fail(tk_site::sql_util_94);
            auto_increment_ = names_[i];
            clause += " AUTO_INCREMENT";
        } else if (!as_text_[i]) {
            if (std::optional<std::string> def = make_mysql_def_val(field, handle_)) {
                clause += " DEFAULT ";
                clause += *def;
            }
        }
    }
    return clause;
}
