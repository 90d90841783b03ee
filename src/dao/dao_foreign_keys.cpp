// The relationships of an opened .mdb file as foreign keys: Access's referenced table is the
// Relation's Table, the referencing one its ForeignTable; each of its fields names a referenced
// column and, as its ForeignName, the paired referencing column. The attributes tell what
// Access does to referencing rows: cascade updates, cascade deletes, set them null on delete,
// or (without referential integrity) nothing at all.
#include "dao/dao_call.hpp"
#include "dao/dao_database.hpp"
#include "tk/tk_log.hpp"

using namespace jet::model;

namespace {

// Deletes set the referencing columns null (an attribute Access writes for ANSI-92 ON DELETE
// SET NULL; DAO has no name for it).
constexpr std::int32_t relation_delete_set_null = 0x2000;

}  // namespace

std::vector<udb_foreign_key> dao_database::foreign_keys() {
    TK_LOG(2, "dao_database::foreign_keys(%s)", name_.c_str());
    ole_com_ptr<Relations> relations;
    dao_check(db_->get_Relations(relations.out()), relations);
    std::int16_t count = 0;
    dao_check(relations->get_Count(&count));
    std::vector<udb_foreign_key> keys;
    for (std::int16_t i = 0; i < count; ++i) {
        ole_com_ptr<Relation> relation;
        dao_check(relations->get_Item(dao_long(i).variant(), relation.out()), relation);
        udb_foreign_key key;
        ole_bstr text;
        dao_check(relation->get_Name(text.out()));
        key.name = text.str();
        dao_check(relation->get_ForeignTable(text.out()));
        key.table = text.str();
        dao_check(relation->get_Table(text.out()));
        key.referenced_table = text.str();
        std::int32_t attributes = 0;
        dao_check(relation->get_Attributes(&attributes));
        key.enforced = (attributes & db_relation_dont_enforce) == 0;
        key.one_to_one = (attributes & db_relation_unique) != 0;
        key.on_update = (attributes & db_relation_update_cascade) ? udb_fk_rule::cascade : udb_fk_rule::no_action;
        key.on_delete = (attributes & db_relation_delete_cascade) ? udb_fk_rule::cascade
                        : (attributes & relation_delete_set_null) ? udb_fk_rule::set_null
                                                                  : udb_fk_rule::no_action;
        ole_com_ptr<Fields> fields;
        dao_check(relation->get_Fields(fields.out()), fields);
        std::int16_t columns = 0;
        dao_check(fields->get_Count(&columns));
        for (std::int16_t k = 0; k < columns; ++k) {
            ole_com_ptr<Field> field;
            dao_check(fields->get_Item(dao_long(k).variant(), field.out()), field);
            dao_check(field->get_Name(text.out()));
            key.referenced_columns.push_back(text.str());
            dao_check(field->get_ForeignName(text.out()));
            key.columns.push_back(text.str());
        }
        TK_LOG(2, "Relationship '%s': %s -> %s, attributes %d", key.name.c_str(), key.table.c_str(),
               key.referenced_table.c_str(), static_cast<int>(attributes));
        keys.push_back(std::move(key));
    }
    return keys;
}
