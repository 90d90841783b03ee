#include "udb/udb_sql_validators.hpp"

#include <algorithm>

#include "tk/tk_log.hpp"
#include "tk/tk_nocase.hpp"
#include "udb/udb_index.hpp"
#include "udb/udb_mysql_reserved_words.hpp"
#include "udb/udb_schema.hpp"

namespace {

constexpr const char* sql_punctuation = "`!#^*()+|=\\{}[]:;\"<>.?/";

bool allowed_in_old_name(char32_t c) { return c == U'_' || c == U'$' || tk_is_letter_or_digit(c); }

bool all_digits(const std::string& name) {
    return std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

sql_old_validator::sql_old_validator() : udb_validator(rules{}) {
    TK_LOG(2, "sql_old_validator::ctor");
    add_reserved_words(udb_mysql_reserved_words);
}

bool sql_old_validator::is_acceptable(const std::string& name) const {
    TK_LOG(2, "sql_old_validator::is_acceptable(%s)", name.c_str());
    if (is_reserved(name)) return false;
    for (std::size_t pos = 0; pos < name.size();) {
        const std::size_t start = pos;
        if (!allowed_in_old_name(tk_next_code_point(name, pos))) {
            TK_LOG(2, "Name contains invalid symbol: '%.*s'", static_cast<int>(pos - start), name.data() + start);
            return false;
        }
    }
    if (all_digits(name)) {
        TK_LOG(2, "Name consists of digits only");
        return false;
    }
    return !is_too_long(name);
}

std::string sql_old_validator::get_safe_name(const std::string& name) const {
    TK_LOG(2, "sql_old_validator::get_safe_name(%s)", name.c_str());
    std::string safe;
    safe.reserve(name.size());
    for (std::size_t pos = 0; pos < name.size();) {
        const std::size_t start = pos;
        if (allowed_in_old_name(tk_next_code_point(name, pos))) safe.append(name, start, pos - start);
        else safe += '_';  // one underscore for the whole character, however many bytes it has
    }
    if (all_digits(safe)) safe += '_';
    fit_to_rules(safe);
    return make_unique(std::move(safe));
}

sql_old_fn_validator::sql_old_fn_validator(const udb_schema& columns) {
    TK_LOG(2, "sql_old_fn_validator::ctor");
    for (const udb_field& field : columns) add_used_name(field.name);
}

sql_old_in_validator::sql_old_in_validator(const udb_indexes& indexes) {
    TK_LOG(2, "sql_old_in_validator::ctor");
    for (const udb_index& index : indexes) add_used_name(index.name);
}

sql_new_validator::sql_new_validator(bool refuse_punctuation)
    : udb_validator(rules{refuse_punctuation ? sql_punctuation : ""}) {
    TK_LOG(2, "sql_new_validator::ctor");
}

sql_new_fn_validator::sql_new_fn_validator(const udb_schema& columns) : sql_new_validator(false) {
    TK_LOG(2, "sql_new_fn_validator::ctor");
    for (const udb_field& field : columns) add_used_name(field.name);
}

sql_new_in_validator::sql_new_in_validator(const udb_indexes& indexes) : sql_new_validator(false) {
    TK_LOG(2, "sql_new_in_validator::ctor");
    for (const udb_index& index : indexes) add_used_name(index.name);
}
