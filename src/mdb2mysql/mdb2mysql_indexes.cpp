/*
 * Filters an Access table's indexes in two passes before MySQL gets them. The first pass drops
 * every index whose name starts with a dot and folds indexes with the same columns, order and
 * direction into one entry. That entry keeps its first position and is taken over by a later index
 * only when the later one scores strictly higher. The second pass drops a non-unique relationship
 * index whose columns lead another kept index. Both passes test relationship indexes against the
 * same keys, and the survivors come out in first-seen order.
 */
#include "mdb2mysql/mdb2mysql_indexes.hpp"

#include <cctype>

#include "tk/tk_log.hpp"
#include "tk/tk_nocase.hpp"

namespace {

// Whether a's columns, in order and direction, begin b's.
bool leads(const udb_index& a, const udb_index& b) {
    // An index longer than b cannot lead it. Example: (A, B) leads (A, B, C) but neither (B, A)
    // nor (A DESC, B).
    if (a.column_names.size() > b.column_names.size()) return false;
    for (std::size_t i = 0; i < a.column_names.size(); ++i)
        if (!tk_equal_nocase(a.column_names[i], b.column_names[i]) || a.is_descending(i) != b.is_descending(i))
            return false;
    return true;
}

// Unlike leads, the lengths must match, so (A, B) and (A, B DESC) count as different and both are
// kept.
bool same_columns(const udb_index& a, const udb_index& b) {
    if (a.column_names.size() != b.column_names.size()) return false;
    for (std::size_t i = 0; i < a.column_names.size(); ++i)
        if (!tk_equal_nocase(a.column_names[i], b.column_names[i]) || a.is_descending(i) != b.is_descending(i))
            return false;
    return true;
}

// Whether the index is the one Access made for a relationship of this table: named after it
// (with a number appended when the name was taken) on the relationship's columns.
bool is_relationship_index(const udb_index& index, const std::string& table, const std::vector<udb_foreign_key>& keys) {
    // The name must start, ignoring case, with the relationship's name and go on only with digits.
    // For relationship "OrdersCustomers", the names "orderscustomers" and "OrdersCustomers2" match
    // but "OrdersCustomersX" does not. The columns are compared in order, ignoring direction.
    for (const udb_foreign_key& key : keys) {
        if (!tk_equal_nocase(key.table, table) || index.name.size() < key.name.size() ||
            !tk_equal_nocase(index.name.substr(0, key.name.size()), key.name))
            continue;
        bool digits = true;
        for (std::size_t i = key.name.size(); i < index.name.size(); ++i)
            digits = digits && std::isdigit(static_cast<unsigned char>(index.name[i]));
        if (!digits || index.column_names.size() != key.columns.size()) continue;
        bool columns = true;
        for (std::size_t i = 0; i < key.columns.size(); ++i)
            columns = columns && tk_equal_nocase(index.column_names[i], key.columns[i]);
        if (columns) return true;
    }
    return false;
}

// Primary (8) outranks unique (4), which outranks a user's index (2). Example: a primary unique
// user index scores 14 and a plain relationship index scores 0.
int strength(const udb_index& index, bool relationship) {
    return (index.primary ? 8 : 0) + (index.unique ? 4 : 0) + (relationship ? 0 : 2);
}

}  // namespace

udb_indexes mdb2mysql_indexes(const udb_indexes& access, const std::string& table,
                              const std::vector<udb_foreign_key>& keys) {
    std::vector<const udb_index*> kept;
    std::vector<int> strengths;
    for (const udb_index& index : access) {
        if (!index.name.empty() && index.name.front() == '.') {
            TK_LOG(2, "Index '%s' of table '%s' is Access's own for a relationship: not created", index.name.c_str(),
                   table.c_str());
            continue;
        }
        const int mine = strength(index, is_relationship_index(index, table, keys));
        bool duplicate = false;
        // Kept entries never share columns with each other, so at most one can match, and the loop
        // stops there.
        for (std::size_t i = 0; i < kept.size() && !duplicate; ++i) {
            if (!same_columns(*kept[i], index)) continue;
            duplicate = true;
            TK_LOG(2, "Index '%s' of table '%s' repeats index '%s': created once", index.name.c_str(), table.c_str(),
                   kept[i]->name.c_str());
            // Only a strictly higher score replaces the entry, so ties keep the earlier index.
            // Example: a user index on CustID (2) stays against a relationship index on CustID
            // (0), but a unique relationship index (4) would replace it.
            if (mine > strengths[i]) {
                kept[i] = &index;
                strengths[i] = mine;
            }
        }
        if (!duplicate) {
            kept.push_back(&index);
            strengths.push_back(mine);
        }
    }
    // A relationship's own index that begins another index is not needed either: MySQL finds the
    // key's columns at the start of that one.
    udb_indexes result;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        bool covered = false;
        // Unique relationship indexes are never dropped here, since they carry a constraint.
        // Example: a relationship index on (CustID) is dropped when (CustID, OrderDate) is kept; j
        // != i keeps it from covering itself.
        if (!kept[i]->unique && is_relationship_index(*kept[i], table, keys))
            for (std::size_t j = 0; j < kept.size() && !covered; ++j) covered = j != i && leads(*kept[i], *kept[j]);
        if (covered) {
            TK_LOG(2, "Index '%s' of table '%s' begins another index: not created", kept[i]->name.c_str(),
                   table.c_str());
            continue;
        }
        result.add(*kept[i]);
    }
    return result;
}
