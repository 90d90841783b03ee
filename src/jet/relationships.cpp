/*
 * Creates relationships in the catalog and reads them back. add_relationship checks the request
 * against both tables' definitions and the existing MSysRelationships rows. For an enforced
 * relationship it then adds two linked foreign-key logical indexes, a hidden ".r" index on the
 * referenced table and a named one on the referencing table, each naming the other's index number
 * and definition page. It ends by appending one MSysRelationships row per column pair, an
 * MSysObjects row and its MSysACEs rows. read_relationships groups those per-pair rows back by
 * name. The helpers resolve column names to positions and pick free index names.
 */
#include "jet/relationships.hpp"

#include <algorithm>
#include <map>

#include "jet/index_tdef.hpp"
#include "jet/jet_errors.hpp"
#include "jet/system_catalog.hpp"
#include "jet/table_state.hpp"
#include "tk/tk_nocase.hpp"

namespace jet {

namespace {

// Lookup ignores case; the positions come back in the order of names, so the two sides line up
// pair by pair.
std::vector<uint16_t> column_positions(const table_def& def, const std::vector<std::string>& names) {
    std::vector<uint16_t> out;
    for (const std::string& name : names) {
        auto it = std::find_if(def.columns.begin(), def.columns.end(),
                               [&](const column_def& c) { return tk_equal_nocase(c.name, name); });
        if (it == def.columns.end()) throw jet_error(jet_error_code::index_column_missing, name);
        out.push_back(uint16_t(it - def.columns.begin()));
    }
    return out;
}

// columns is taken by value so that a sorted copy can be compared. Order does not matter: an index
// on columns (3, 1) matches {1, 3}.
bool same_column_set(const std::vector<index_column>& index, std::vector<uint16_t> columns) {
    if (index.size() != columns.size()) return false;
    std::vector<uint16_t> have;
    for (const index_column& c : index) have.push_back(c.column);
    std::sort(have.begin(), have.end());
    std::sort(columns.begin(), columns.end());
    return have == columns;
}

// The unique (or primary) index on exactly these columns; primary keys first.
const index_def* unique_index_on(const table_def& def, const std::vector<uint16_t>& columns) {
    const index_def* found = nullptr;
    for (const index_def& index : def.indexes) {
        // Indexes already used by a foreign key (side not 0) are skipped, so another
        // relationship's hidden or referencing index is never taken as the unique key.
        if (!(index.unique || index.primary) || index.foreign_key.side != 0) continue;
        if (!same_column_set(index.columns, columns)) continue;
        // A primary key returns at once; otherwise the first unique index found is kept.
        if (index.primary) return &index;
        if (!found) found = &index;
    }
    return found;
}

bool index_name_taken(const table_def& def, const std::string& name) {
    return std::any_of(def.indexes.begin(), def.indexes.end(),
                       [&](const index_def& index) { return tk_equal_nocase(index.name, name); });
}

// ".rC", ".rD", ... ".rZ", ".ra", ... as Access names the hidden referenced-side indexes.
std::string referenced_index_name(const table_def& def) {
    // The scan runs 'C' to 'Z', jumps from '[' (the character after 'Z') to 'a', and stops after
    // 'z', which allows 50 names before too_many_indexes.
    for (char c = 'C';; ++c) {
        if (c == '[') c = 'a';
        if (c > 'z') throw jet_error(jet_error_code::too_many_indexes, def.name);
        std::string name = std::string(".r") + c;
        if (!index_name_taken(def, name)) return name;
    }
}

// Tries the relationship's name, then name1, name2, and so on, until a name is not in use.
std::string referencing_index_name(const table_def& def, const std::string& relationship) {
    if (!index_name_taken(def, relationship)) return relationship;
    for (int n = 1;; ++n) {
        std::string name = relationship + std::to_string(n);
        if (!index_name_taken(def, name)) return name;
    }
}

// Keeps the bit pattern: 0x80000000 becomes -2147483648, so grbit and synthetic ids can be passed
// as integers.
int32_t as_i32(uint32_t v) { return int32_t(v); }

}  // namespace

void add_relationship(database_state& db, table& referencing, table& referenced, const relationship_def& def) {
    if (!db.open) throw jet_error(jet_error_code::database_closed);
    if (!db.created || db.read_only) throw jet_error(jet_error_code::read_only);
    table_state& from = state_of(referencing);
    table_state& to = state_of(referenced);
    if (from.system || to.system) throw jet_error(jet_error_code::read_only);
    check_object_name(def.name);
    // A relationship has 1 to 10 column pairs, with equal counts on both sides.
    if (def.columns.empty() || def.columns.size() != def.referenced_columns.size() || def.columns.size() > 10)
        throw jet_error(jet_error_code::relationship_types);
    // All names are resolved before anything is written, so a bad column leaves the database
    // unchanged.
    const std::vector<uint16_t> from_columns = column_positions(from.def, def.columns);
    const std::vector<uint16_t> to_columns = column_positions(to.def, def.referenced_columns);
    table* relationships = nullptr;
    // The match on MSysRelationships is exact and case-sensitive; if more than one table matches,
    // the last one is used.
    for (const auto& t : db.tables)
        if (t && t->name() == "MSysRelationships") relationships = t.get();
    if (!relationships) throw jet_error(jet_error_code::object_not_found, "MSysRelationships");
    // Names are compared without case against every existing relationship.
    for (const relationship_def& existing : read_relationships(*relationships))
        if (tk_equal_nocase(existing.name, def.name)) throw jet_error(jet_error_code::object_exists, def.name);

    if (def.enforced()) {
        // Types must match position by position, pairing columns[k] with referenced_columns[k].
        for (std::size_t k = 0; k < from_columns.size(); ++k)
            if (from.def.columns[from_columns[k]].type != to.def.columns[to_columns[k]].type)
                throw jet_error(jet_error_code::relationship_types);
        if (!from.writable || !to.writable) throw jet_error(jet_error_code::read_only);
        const index_def* unique = unique_index_on(to.def, to_columns);
        if (!unique) throw jet_error(jet_error_code::no_unique_index);

        // When both sides are one table, the hidden index is added to it first, so the referencing
        // index number is one higher.
        const bool self = &from == &to;
        // Both logical index numbers are predicted as the current index counts. For example, with
        // 2 indexes on the referenced table and 3 on the referencing table, the hidden index gets
        // 2 and the foreign one gets 3. For one table with 2 indexes, they get 2 and 3.
        const uint32_t referenced_number = uint32_t(to.def.indexes.size());
        const uint32_t referencing_number = uint32_t(from.def.indexes.size()) + (self ? 1 : 0);
        // Both sides carry the same cascade flags.
        index_foreign_key link;
        link.cascade_updates = (def.flags & relation_flag::update_cascade) != 0;
        link.cascade_deletes = (def.flags & relation_flag::delete_cascade) != 0;
        link.cascade_null = (def.flags & relation_flag::delete_set_null) != 0;

        index_def hidden;
        hidden.name = referenced_index_name(to.def);
        hidden.columns = unique->columns;
        hidden.unique = true;
        // The hidden index copies the unique index's columns. It is required when that index is
        // required or primary, and it never ignores nulls for a primary key.
        hidden.required = unique->required || unique->primary;
        hidden.ignore_nulls = unique->ignore_nulls && !unique->primary;
        hidden.foreign_key = link;
        hidden.foreign_key.side = 1;
        hidden.foreign_key.other_index = referencing_number;
        hidden.foreign_key.other_table = from.tdef_pages.front();

        index_def foreign;
        // With the one-to-one flag, a unique index on the referencing columns is reused when one
        // exists.
        const index_def* one_to_one =
            (def.flags & relation_flag::unique) ? unique_index_on(from.def, from_columns) : nullptr;
        if (one_to_one) {
            foreign.columns = one_to_one->columns;
            foreign.unique = true;
            foreign.required = one_to_one->required || one_to_one->primary;
            foreign.ignore_nulls = one_to_one->ignore_nulls && !one_to_one->primary;
        } else {
            // Otherwise the index is built on the referencing columns in pair order.
            for (uint16_t c : from_columns) foreign.columns.push_back({c, true});
        }
        foreign.foreign_key = link;
        foreign.foreign_key.side = 2;
        foreign.foreign_key.other_index = referenced_number;
        foreign.foreign_key.other_table = to.tdef_pages.front();

        // If add_index returns a number other than the predicted one, the two cross-references
        // would be wrong, so this throws invalid_operation. The foreign index's name is chosen
        // after the hidden index is added, so in a self relationship it is checked against that
        // index as well.
        if (to.add_index(hidden) != referenced_number) throw jet_error(jet_error_code::invalid_operation);
        foreign.name = referencing_index_name(from.def, def.name);
        if (from.add_index(foreign) != referencing_number) throw jet_error(jet_error_code::invalid_operation);
    }

    const int32_t count = int32_t(def.columns.size());
    // Every row carries the same name, grbit and count; icolumn gives the pair's position k.
    for (int32_t k = 0; k < count; ++k) {
        std::vector<value_ref> row(relationship_col::count);
        row[relationship_col::name] = value_ref::of_text(def.name);
        row[relationship_col::grbit] = value_ref::of_int(as_i32(def.flags));
        row[relationship_col::column_count] = value_ref::of_int(count);
        row[relationship_col::column_index] = value_ref::of_int(k);
        row[relationship_col::object] = value_ref::of_text(from.def.name);
        // Column names are taken from the table definitions, so the stored case is the table's,
        // not the caller's.
        row[relationship_col::column] = value_ref::of_text(from.def.columns[from_columns[std::size_t(k)]].name);
        row[relationship_col::referenced_object] = value_ref::of_text(to.def.name);
        row[relationship_col::referenced_column] = value_ref::of_text(to.def.columns[to_columns[std::size_t(k)]].name);
        relationships->append(row);
    }

    // The object id comes from the database's synthetic counter, which is then advanced.
    const uint32_t id = db.next_synthetic_id++;
    const double now = ole_now();
    std::vector<value_ref> object(catalog_col::count);
    object[catalog_col::id] = value_ref::of_int(as_i32(id));
    object[catalog_col::parent_id] = value_ref::of_int(as_i32(relationships_container_id));
    object[catalog_col::name] = value_ref::of_text(def.name);
    object[catalog_col::type] = value_ref::of_int(int16_t(catalog_type::relationship));
    object[catalog_col::date_create] = value_ref::of_date(now);
    object[catalog_col::date_update] = value_ref::of_date(now);
    object[catalog_col::owner] = value_ref::of_binary(owner_sid(db.header.format));
    object[catalog_col::flags] = value_ref::of_int(0);
    db.objects->append(object);
    // Each ACE row is written as object id, SID, access mask and inheritable, in that order.
    for (const auto& a : new_relationship_ace_rows(db.header.format, id)) {
        value_ref ace[4] = {value_ref::of_int(as_i32(a.object_id)), value_ref::of_binary(a.sid),
                            value_ref::of_int(a.acm), value_ref::of_bool(a.inheritable)};
        db.aces->append(ace);
    }
}

std::vector<relationship_def> read_relationships(const table& msys_relationships) {
    const auto& columns = msys_relationships.def().columns;
    // Columns are found by exact name; a missing column means the table is not in the expected
    // format.
    auto position = [&](const char* name) {
        for (std::size_t k = 0; k < columns.size(); ++k)
            if (columns[k].name == name) return k;
        throw jet_error(jet_error_code::unrecognized_format, "MSysRelationships");
    };
    const std::size_t c_name = position("szRelationship"), c_grbit = position("grbit"), c_index = position("icolumn"),
                      c_object = position("szObject"), c_column = position("szColumn"),
                      c_referenced_object = position("szReferencedObject"),
                      c_referenced_column = position("szReferencedColumn");
    struct pair_at {
        int64_t index;
        std::string column, referenced_column;
    };
    std::vector<relationship_def> out;
    // pairs[k] collects the pair rows of out[k]; by_name maps a relationship name to that k,
    // matching case exactly.
    std::vector<std::vector<pair_at>> pairs;
    std::map<std::string, std::size_t> by_name;
    auto cursor = msys_relationships.rows();
    while (cursor.next()) {
        const auto& row = cursor.row();
        const std::string& name = row[c_name].text;
        // Name, flags and tables come from the first row seen for each name; later rows add only
        // their column pair.
        auto [it, added] = by_name.emplace(name, out.size());
        if (added) {
            relationship_def def;
            def.name = name;
            def.flags = uint32_t(row[c_grbit].i);
            def.table = row[c_object].text;
            def.referenced_table = row[c_referenced_object].text;
            out.push_back(std::move(def));
            pairs.emplace_back();
        }
        pairs[it->second].push_back({row[c_index].i, row[c_column].text, row[c_referenced_column].text});
    }
    for (std::size_t k = 0; k < out.size(); ++k) {
        // A stable sort on icolumn puts the pairs in key order, and rows with equal icolumn keep
        // their table order. Rows stored with icolumn 1 then 0 come out as pair 0, then pair 1.
        std::stable_sort(pairs[k].begin(), pairs[k].end(),
                         [](const pair_at& a, const pair_at& b) { return a.index < b.index; });
        for (const pair_at& p : pairs[k]) {
            out[k].columns.push_back(p.column);
            out[k].referenced_columns.push_back(p.referenced_column);
        }
    }
    return out;
}

}  // namespace jet
