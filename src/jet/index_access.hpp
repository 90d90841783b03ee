// Index readers for the tables of an open database: the B-tree of a named index, and the key
// to look up from values of its columns. Trees are complete once the database was closed, so
// this serves databases opened from files.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "jet/index_reader.hpp"
#include "jet/table.hpp"

namespace jet {

// The reader of table t's index `name` (case-insensitive); throws jet_error object_not_found
// when the table has no such index.
index_reader open_index_reader(table& t, std::string_view name);

// The key of the index `def` of table `table` for one value per index column, in index order.
std::string lookup_key(const table_def& table, const index_def& def, std::span<const value_ref> values);

}  // namespace jet
