// udb_foreign_key: one foreign key of a database, described without any engine's terms: its
// name, the referencing table and columns in key order, the referenced table and columns in
// the same order, and what happens to referencing rows when a referenced key changes or goes.
// A source database lists its keys; a destination turns each into its own kind of
// relationship. A one-to-one key joins two tables row for row (typically primary key to
// primary key, as the parts of a table split in two).
#pragma once

#include <string>
#include <vector>

enum class udb_fk_rule { no_action, restrict, cascade, set_null, set_default };

struct udb_foreign_key {
    std::string name;
    std::string table;                 // the referencing table
    std::vector<std::string> columns;  // referencing columns, in key order
    std::string referenced_table;
    std::vector<std::string> referenced_columns;  // paired with columns, position by position
    udb_fk_rule on_update = udb_fk_rule::restrict;
    udb_fk_rule on_delete = udb_fk_rule::restrict;
    bool one_to_one = false;
    // False for a relationship the source keeps for joins only, without referential integrity
    // (Access's "not enforced").
    bool enforced = true;
    // Set when the referenced table lies in another database, which no relationship of this
    // database can reach: the key is listed so that leaving it out is counted.
    std::string referenced_database{};
};

// The rule named by SQL's words ("CASCADE", "SET NULL", "SET DEFAULT", "RESTRICT",
// "NO ACTION", case ignored); anything else is taken as RESTRICT.
udb_fk_rule udb_fk_rule_from_text(const std::string& text);
const char* udb_fk_rule_text(udb_fk_rule rule);
