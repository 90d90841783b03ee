/*
 * Writes foreign keys as Jet relationships on a Database. The constructor records the name of
 * every relationship already present. create chooses a name that no recorded name matches when
 * case is ignored, and picks the attributes. append builds the Relation with its column pairs,
 * appends it, and records the name so that later keys avoid it. When the engine refuses an
 * enforced relation with dao_exception, it is appended again without referential integrity.
 * column_names_ is a reference, so the map given to the constructor must outlive the builder.
 */
#include "dao/dao_relation_builder.hpp"

#include "dao/dao_call.hpp"
#include "tk/tk_log.hpp"
#include "tk/tk_nocase.hpp"

using namespace jet::model;

namespace {

std::string mapped_column(const std::map<std::string, t_names_map>& maps, const std::string& table,
                          const std::string& column) {
    auto it = maps.find(table);
    // A table with no names map keeps the column name it came with.
    return it == maps.end() ? column : it->second.get_mapped_name(column);
}

}  // namespace

dao_relation_builder::dao_relation_builder(Database* db, const std::map<std::string, t_names_map>& column_names)
    : db_(db), column_names_(column_names) {
    ole_com_ptr<Relations> relations;
    dao_check(db_->get_Relations(relations.out()), relations);
    std::int16_t count = 0;
    dao_check(relations->get_Count(&count));
    for (std::int16_t i = 0; i < count; ++i) {
        ole_com_ptr<Relation> relation;
        dao_check(relations->get_Item(dao_long(i).variant(), relation.out()), relation);
        ole_bstr name;
        dao_check(relation->get_Name(name.out()));
        // Existing relationship names are seeded here so that a generated name never collides with
        // one already in the database.
        names_.add_used_name(name.str());
    }
}

bool dao_rule_not_carried(bool on_update, udb_fk_rule rule) {
    // Jet sets the referencing columns to null when a referenced row is deleted, never when
    // its key changes, and knows no default to set them to.
    return rule == udb_fk_rule::set_default || (on_update && rule == udb_fk_rule::set_null);
}

std::int32_t dao_relation_builder::attributes_of(const udb_foreign_key& key) {
    // A rule that is not carried adds no bit, so the relation stays enforced with no action for
    // that event.
    std::int32_t attributes = key.one_to_one ? db_relation_unique : 0;
    if (key.on_update == udb_fk_rule::cascade) attributes |= db_relation_update_cascade;
    if (key.on_delete == udb_fk_rule::cascade) attributes |= db_relation_delete_cascade;
    if (key.on_delete == udb_fk_rule::set_null) attributes |= db_relation_delete_set_null;
    // Each event is checked separately. The first letter of the event's text tells
    // dao_rule_not_carried whether it is the update pass.
    for (auto [event, rule] : {std::pair{"UPDATE", key.on_update}, std::pair{"DELETE", key.on_delete}}) {
        if (dao_rule_not_carried(event[0] == 'U', rule))
            TK_LOG(2,
                   "Foreign key '%s' of table '%s': ON %s %s has no Access equivalent: the relationship is "
                   "enforced without it",
                   key.name.c_str(), key.table.c_str(), event, udb_fk_rule_text(rule));
    }
    return attributes;
}

udb_relation_outcome dao_relation_builder::create(const udb_foreign_key& key, const t_names_map& table_names,
                                                  bool enforced) {
    TK_LOG(1, "dao_relation_builder::create(%s)", key.name.c_str());
    // The key names source tables, so both are mapped to the names the tables got here.
    const std::string table = table_names.get_mapped_name(key.table);
    const std::string referenced = table_names.get_mapped_name(key.referenced_table);
    // Jet tells relationship names apart with case ignored.
    auto taken = [this](const std::string& candidate) {
        for (const std::string& used : names_.used_names())
            if (tk_equal_nocase(used, candidate)) return true;
        return false;
    };
    std::string name = key.name;
    // The key's own name is kept when it is acceptable and free. When it is not acceptable and not
    // taken, a safe name is made instead, built from the referenced and referencing table names
    // joined when the key has none. Suffixes 1, 2, … are then tried until no recorded name
    // matches: with "FK_a" already present, a key named "fk_a" becomes "fk_a1".
    if (!names_.is_acceptable(name) || taken(name)) {
        std::string base = names_.is_acceptable(name) || taken(name)
                               ? name
                               : names_.get_safe_name(name.empty() ? referenced + table : name);
        name = base;
        for (int n = 1; taken(name); ++n) name = base + std::to_string(n);
        TK_LOG(2, "Store generated relationship name '%s' for foreign key '%s'", name.c_str(), key.name.c_str());
    }
    if (!enforced) {
        // An unenforced relation keeps only the one-to-one bit. Its update and delete rules are
        // dropped.
        append(name, table, referenced, key, (key.one_to_one ? db_relation_unique : 0) | db_relation_dont_enforce);
        return udb_relation_outcome::unenforced;
    }
    try {
        append(name, table, referenced, key, attributes_of(key));
        return udb_relation_outcome::enforced;
    } catch (const dao_exception& e) {
        TK_LOG(2,
               "Foreign key '%s' of table '%s' cannot be enforced in Access (%s): written without referential "
               "integrity",
               key.name.c_str(), key.table.c_str(), e.what());
    }
    append(name, table, referenced, key, (key.one_to_one ? db_relation_unique : 0) | db_relation_dont_enforce);
    return udb_relation_outcome::unenforced;
}

void dao_relation_builder::append(const std::string& name, const std::string& table, const std::string& referenced,
                                  const udb_foreign_key& key, std::int32_t attributes) {
    ole_com_ptr<Relation> relation;
    // In CreateRelation the referenced table is the Table argument and the referencing table the
    // ForeignTable argument.
    dao_check(db_->CreateRelation(dao_text(name).variant(), dao_text(referenced).variant(), dao_text(table).variant(),
                                  dao_long(attributes).variant(), relation.out()),
              relation);
    ole_com_ptr<Fields> fields;
    dao_check(relation->get_Fields(fields.out()), fields);
    // Columns are paired by position up to the shorter list. Each field is named by the referenced
    // column, its ForeignName is the referencing column, and both pass through that table's names
    // map.
    for (std::size_t k = 0; k < key.columns.size() && k < key.referenced_columns.size(); ++k) {
        ole_com_ptr<Field> field;
        dao_check(relation->CreateField(
                      dao_text(mapped_column(column_names_, referenced, key.referenced_columns[k])).variant(),
                      ole_variant().variant(), ole_variant().variant(), field.out()),
                  field);
        ole_bstr foreign(mapped_column(column_names_, table, key.columns[k]));
        dao_check(field->put_ForeignName(foreign.get()));
        dao_check(fields->Append(field.get()));
    }
    ole_com_ptr<Relations> relations;
    dao_check(db_->get_Relations(relations.out()), relations);
    dao_check(relations->Append(relation.get()));
    // Recorded only after Relations.Append succeeds, so a failed attempt reserves no name.
    names_.add_used_name(name);
    TK_LOG(2, "Relationship '%s': %s -> %s, attributes %d", name.c_str(), table.c_str(), referenced.c_str(),
           static_cast<int>(attributes));
}
