// The name validators of the Access destination: tables of one database, columns and indexes
// of one table. No reserved words; a name may not contain a grave accent, an exclamation mark,
// square brackets, a full stop or a control character, nor be empty or begin with a blank, and
// it has at most 64 characters.
#pragma once

#include <string>
#include <vector>

#include "udb/udb_validator.hpp"

class udb_schema;
class udb_indexes;

class dao_validator : public udb_validator {
public:
    dao_validator();
};

class dao_tn_validator : public dao_validator {
public:
    // Used names: the source database's table names, then the destination database's.
    dao_tn_validator(const std::vector<std::string>& source_tables, const std::vector<std::string>& destination_tables);
};

class dao_fn_validator : public dao_validator {
public:
    // Used names: the table's column names.
    explicit dao_fn_validator(const udb_schema& columns);
};

class dao_in_validator : public dao_validator {
public:
    // Used names: the table's index names.
    explicit dao_in_validator(const udb_indexes& indexes);
};
