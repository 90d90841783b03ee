#include "sql/sql_schema_initializer.hpp"

#include "sql/sql_engine.hpp"
#include "sql/sql_literal.hpp"
#include "sql/sql_names.hpp"
#include "sql/sql_native_type.hpp"
#include "tk/tk_log.hpp"
#include "tk/tk_sites.hpp"
#include "udb/udb_naming.hpp"

sql_schema_initializer::sql_schema_initializer(const udb_schema& columns, const udb_indexes& indexes,
                                               bool old_server, MYSQL* handle)
    : columns_(columns),
      indexes_(indexes),
      old_server_(old_server),
      handle_(handle),
      validator_(sql_engine::instance().create_fn_validator(columns))
{
    TK_LOG(1, "sql_schema_initializer::ctor");
    udb_naming naming(*validator_, udb_name_kind::column);
    names_.reserve(columns.size());
    for (const udb_field& field : columns) names_.push_back(naming.name(field.name));
}

bool sql_schema_initializer::in_primary_key(const std::string& column) const
{
    for (const udb_index& index : indexes_)
        if (index.primary)
            for (const std::string& name : index.column_names)
                if (name == column) return true;
    return false;
}

std::string sql_schema_initializer::get_init_str()
{
    TK_LOG(1, "sql_schema_initializer::get_init_str(n_columns=%d)", static_cast<int>(columns_.size()));
    std::string clause;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const udb_field& field = columns_[i];
        if (i > 0) clause += ", ";
        sql_append_name(clause, names_[i], old_server_);
        clause += ' ';
        clause += get_native_type(field);
        // A column of an ordinary or unique index may hold nulls in Access: only the primary
        // key's columns are forced NOT NULL, so that no row is refused or changed.
        const bool auto_number = field.b_auto_increment && sql_is_integer_type(field.vartype) && field.vartype != VT_BOOL;
        if (field.b_not_null || auto_number || in_primary_key(field.name)) clause += " NOT NULL";
        if (!auto_number) {
            if (std::optional<std::string> def = make_mysql_def_val(field, handle_)) {
                clause += " DEFAULT ";
                clause += *def;
            }
        } else {
            if (!auto_increment_.empty()) tk_assert_fail(tk_site::sql_util_94);
            auto_increment_ = names_[i];
            clause += " AUTO_INCREMENT";
        }
    }
    return clause;
}
