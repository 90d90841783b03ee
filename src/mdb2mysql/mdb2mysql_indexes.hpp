// The indexes of an Access table as MySQL gets them. Access keeps an index of its own for each
// side of an enforced relationship: a hidden one in the referenced table (".rC", ".rD", ...,
// a name no user index can have) that repeats the unique index on the referenced columns, and
// one in the referencing table named after the relationship, which often repeats an index of
// the user's. MySQL needs neither twice: hidden indexes are left out, and of indexes on the
// same columns in the same order only one is created, the strongest (primary key, then unique,
// then one of the user's rather than a relationship's, then the first), under its Access name.
// A relationship's index on columns that begin another index is left out as well: MySQL uses
// that index for the foreign key.
#pragma once

#include <string>
#include <vector>

#include "udb/udb_foreign_key.hpp"
#include "udb/udb_index.hpp"

// keys: the file's relationships (to tell a relationship's index from the user's).
udb_indexes mdb2mysql_indexes(const udb_indexes& access, const std::string& table,
                              const std::vector<udb_foreign_key>& keys);
