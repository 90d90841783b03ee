// The name validators of the MySQL table writer. Against an old server (no quoted identifiers)
// a name must avoid the 167 reserved words, consist of letters, digits, underscores and dollar
// signs, and not be all digits; against a newer one only duplicates are renamed (and, for the
// flagged validator, 23 punctuation characters are refused). Names have at most 64 characters.
#pragma once

#include "udb/udb_validator.hpp"

class udb_schema;
class udb_indexes;

class sql_old_validator : public udb_validator {
public:
    sql_old_validator();

    bool is_acceptable(const std::string& name) const override;
    std::string get_safe_name(const std::string& name) const override;
};

class sql_old_fn_validator : public sql_old_validator {
public:
    explicit sql_old_fn_validator(const udb_schema& columns);
};

class sql_old_in_validator : public sql_old_validator {
public:
    explicit sql_old_in_validator(const udb_indexes& indexes);
};

class sql_new_validator : public udb_validator {
public:
    // With refuse_punctuation the 23 characters ` ! # ^ * ( ) + | = \ { } [ ] : ; " < > . ? /
    // are invalid.
    explicit sql_new_validator(bool refuse_punctuation);
};

class sql_new_fn_validator : public sql_new_validator {
public:
    explicit sql_new_fn_validator(const udb_schema& columns);
};

class sql_new_in_validator : public sql_new_validator {
public:
    explicit sql_new_in_validator(const udb_indexes& indexes);
};
