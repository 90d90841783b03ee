// Relationships between tables, stored as Access stores them. One relationship is:
//   - one MSysRelationships row per column pair, in key order:
//       szRelationship  the relationship's name
//       grbit           relation_flag bits (01 one to one, 02 not enforced, 0100 cascade
//                       updates, 1000 cascade deletes, 2000 deletes set null), the same on
//                       every row
//       ccolumn         number of column pairs      icolumn  this pair's position, from 0
//       szObject        referencing table           szColumn  its column
//       szReferencedObject  referenced table        szReferencedColumn  its column
//   - one MSysObjects row: Id a synthetic number (0x80000000 up), ParentId the Relationships
//     container, Name, Type 8, Flags 0, Owner the database owner; and its MSysACEs rows;
//   - when enforced, one foreign-key logical index in each table's definition (see tdef.hpp):
//     in the referenced table a hidden index ".rC" (".rD", ... when taken) sharing the real
//     index of the unique index on the referenced columns, with side 1; in the referencing
//     table an index named after the relationship (with 1, 2, ... appended when taken) on the
//     referencing columns, sharing a real index of equal columns when there is one, with
//     side 2; each names the other's logical index number and table-definition page, and
//     both carry the cascade bytes. A relationship that is not enforced has no indexes.
#pragma once

#include <vector>

#include "jet/jet_types.hpp"

namespace jet {

struct database_state;
class table;

// Adds the relationship between two user tables created in this session (the same table for
// a key that refers to its own table). Throws jet_error: index_column_missing (a column),
// object_exists (the name),
// invalid_name, relationship_types (pairs of different count or, when enforced, type),
// no_unique_index (enforced without a unique index on exactly the referenced columns),
// read_only (a table of an opened file).
void add_relationship(database_state& db, table& referencing, table& referenced, const relationship_def& def);

// The relationships the MSysRelationships table holds, in the order of their first rows, each
// with its column pairs in key order.
std::vector<relationship_def> read_relationships(const table& msys_relationships);

}  // namespace jet
