/*
 * Turns the source's foreign keys into destination relationships and tallies each outcome in
 * relationship_counts. The keys are read once. Each key is then either left out (another database,
 * an unconverted table, a creation error) or created, enforced unless rows were copied and the
 * orphan test found orphans or failed. Rules that an enforced key cannot carry in Access are
 * noted. The destination's part_links are created afterwards, each asking for enforcement. A
 * tk_exception in any step is traced and counted, never passed on.
 */
#include "converter/convert_relationships.hpp"

#include "dao/dao_relation_builder.hpp"
#include "tk/tk_exception.hpp"
#include "tk/tk_log.hpp"

relationship_counts convert_relationships(udb_database& source, udb_database& destination,
                                          const t_names_map& table_names, bool rows_copied,
                                          const std::function<bool(const std::string&)>& converted) {
    TK_LOG(2, "convert_relationships(%s)", source.name().c_str());
    relationship_counts counts;
    std::vector<udb_foreign_key> keys;
    try {
        keys = source.foreign_keys();
    } catch (const tk_exception& e) {
        // The tables are written; only their relationships are lost, and that is said.
        TK_LOG(2, "The foreign keys of database '%s' cannot be read: %s", source.name().c_str(), e.what());
        // A failed read leaves keys empty, so the loop below does nothing and the whole database
        // counts as one item left out.
        ++counts.left_out;
        counts.keys_unread = e.what();
    }
    for (const udb_foreign_key& key : keys) {
        if (!key.referenced_database.empty()) {
            TK_LOG(2, "Foreign key '%s' of table '%s' refers to database '%s': left out", key.name.c_str(),
                   key.table.c_str(), key.referenced_database.c_str());
            ++counts.left_out;
            counts.notes.push_back("foreign key " + key.name + " of table " + key.table + ": it refers to database " +
                                   key.referenced_database + ", Access relates tables of one file only");
            continue;
        }
        // Checked only when a filter was given; a key with either end not converted goes to
        // left_with_tables, not left_out.
        if (converted && (!converted(key.table) || !converted(key.referenced_table))) {
            counts.left_with_tables.push_back(key.name + " (" + key.table + " -> " + key.referenced_table + ")");
            continue;
        }
        bool orphans = false;
        // Without copied rows the destination tables are empty, so nothing can be orphaned and
        // enforcement is requested.
        if (rows_copied) {
            try {
                orphans = source.has_orphans(key);
            } catch (const tk_exception& e) {
                TK_LOG(2, "Foreign key '%s' of table '%s': its rows could not be checked (%s)", key.name.c_str(),
                       key.table.c_str(), e.what());
                // A failed check counts as orphans found, so the relationship is requested
                // unenforced.
                orphans = true;
            }
            if (orphans)
                TK_LOG(2,
                       "Foreign key '%s' of table '%s' has rows without a row in '%s': the relationship is not "
                       "enforced",
                       key.name.c_str(), key.table.c_str(), key.referenced_table.c_str());
        }
        try {
            // The third argument asks for enforcement; the destination's returned outcome decides
            // which count grows.
            if (destination.create_relationship(key, table_names, !orphans) == udb_relation_outcome::enforced) {
                ++counts.enforced;
                for (auto [event, rule] : {std::pair{"UPDATE", key.on_update}, std::pair{"DELETE", key.on_delete}}) {
                    // event[0] == 'U' tells UPDATE from DELETE; for example, ON UPDATE SET NULL on
                    // an enforced key adds one to rules_left_out and a note, while the
                    // relationship itself stays.
                    if (!dao_rule_not_carried(event[0] == 'U', rule)) continue;
                    ++counts.rules_left_out;
                    counts.notes.push_back("foreign key " + key.name + " of table " + key.table + ": ON " + event +
                                           " " + udb_fk_rule_text(rule) + ", Access has no such rule");
                }
            } else {
                ++counts.unenforced;
            }
        } catch (const tk_exception& e) {
            TK_LOG(2, "Foreign key '%s' of table '%s' left out: %s", key.name.c_str(), key.table.c_str(), e.what());
            ++counts.left_out;
            counts.notes.push_back("foreign key " + key.name + " of table " + key.table + ": " + e.what());
        }
    }
    // The destination's own keys joining the parts of split tables: satisfied by construction
    // (every part gets every row), named as the destination named its tables.
    const t_names_map as_named;
    for (const udb_foreign_key& link : destination.part_links()) {
        try {
            if (destination.create_relationship(link, as_named, true) == udb_relation_outcome::enforced)
                ++counts.enforced;
            else ++counts.unenforced;
        } catch (const tk_exception& e) {
            TK_LOG(2, "Relationship between the parts '%s' and '%s' left out: %s", link.referenced_table.c_str(),
                   link.table.c_str(), e.what());
            ++counts.left_out;
            counts.notes.push_back("relationship between the parts " + link.referenced_table + " and " + link.table +
                                   ": " + e.what());
        }
    }
    return counts;
}
