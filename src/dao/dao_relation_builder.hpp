// dao_relation_builder: the Access destination's half of a foreign key. It names the
// relationship (the key's own name when Access takes it, else a generated one, unique among
// the database's relationships), maps the key's tables and columns to the names they got here,
// turns the key's rules into relationship attributes and appends the relation. CASCADE
// becomes cascading updates or deletes, ON DELETE SET NULL Jet's deletes that set null;
// RESTRICT and NO ACTION an enforced relationship that does not cascade, and so do the rules
// Jet has not (ON UPDATE SET NULL, SET DEFAULT; traced). A relationship Access cannot enforce (no unique index on the
// referenced columns, columns of different types) is written without referential integrity, traced.
#pragma once

#include <map>
#include <string>

#include "jet/model/model_interfaces.hpp"
#include "udb/udb_dao_validators.hpp"
#include "udb/udb_database.hpp"

// True for a rule Access cannot carry out (the relationship is enforced without it).
bool dao_rule_not_carried(bool on_update, udb_fk_rule rule);

class dao_relation_builder {
public:
    // The database is not owned; column_names holds each created table's column names map,
    // by the table's name here.
    dao_relation_builder(jet::model::Database* db, const std::map<std::string, t_names_map>& column_names);

    udb_relation_outcome create(const udb_foreign_key& key, const t_names_map& table_names, bool enforced);

    // The relation attributes of a key's rules (enforced), tracing what Access cannot do.
    static std::int32_t attributes_of(const udb_foreign_key& key);

private:
    void append(const std::string& name, const std::string& table, const std::string& referenced,
                const udb_foreign_key& key, std::int32_t attributes);

    jet::model::Database* db_;
    const std::map<std::string, t_names_map>& column_names_;
    dao_validator names_;
};
