// What a table definition records about its indexes once their B-trees are written: the
// real-index blocks (columns and orders, usage map, root page, flags, distinct-key count) and
// the logical-index blocks (number, real index, primary-key type, name), plus the usage map
// row of each index. The table definition writer (tdef.hpp) turns these into bytes.
#pragma once

#include <memory>
#include <span>

#include "jet/index_table.hpp"
#include "jet/tdef.hpp"
#include "jet/usage_map.hpp"

namespace jet {

// Index type byte of a logical-index block.
inline constexpr uint8_t logical_type_primary = 0x01;
inline constexpr uint8_t logical_type_foreign = 0x02;

// Stores the usage map listing `pages` (inline when they span at most 512 pages, else a
// reference map) and returns its row pointer.
uint32_t write_index_map(page_file& file, map_row_store& maps, std::span<const uint32_t> pages);

// Fills disk.real_indexes and disk.logical_indexes for `def` (column numbers are taken from
// disk.columns by name). results/map_pointers are per real index, in plan order; without them
// (a table definition written before close) roots and maps are 0. Logical blocks are sorted
// by name, as Access writes them.
void fill_tdef_indexes(tdef& disk, const table_def& def, const index_plan& plan, std::span<const index_result> results,
                       std::span<const uint32_t> map_pointers);

// The indexes of a table being written, their entries in index order written into the file's
// pages as they come (see table_indexes::write_through).
std::unique_ptr<table_indexes> start_table_indexes(const table_def& def, uint32_t tdef_page, bool system,
                                                   page_file& file);

// At close: writes the B-trees and their usage maps and fills the table definition's index
// blocks. The one call the table makes when it finishes.
void finish_table_indexes(table_indexes& indexes, const table_def& def, page_file& file, map_row_store& maps,
                          tdef& disk);

}  // namespace jet
