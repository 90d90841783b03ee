// A small, independent reader of Jet 4 and Access 2007+ files for the index tests: table definitions with their
// real indexes, the rows of a table with their row pointers, the catalog. It reads what the
// tests need to prove keys and trees against files Access wrote, nothing more.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "jet/index_reader.hpp"
#include "jet/jet_types.hpp"

namespace index_test {

struct real_index {
    std::vector<jet::index_column> columns;  // column = position in table_def::columns
    uint8_t flags = 0;                       // 0x01 unique, 0x02 ignore nulls, 0x08 required
    uint32_t root = 0;
    uint32_t map = 0;  // row pointer of the usage map
};

struct logical_index {
    std::string name;
    uint32_t real = 0;
    uint8_t type = 0;  // 1 primary key, 2 foreign key
};

struct column_layout {
    uint16_t number = 0;
    uint16_t var_slot = 0;
    uint16_t fixed_offset = 0;
    bool fixed = false;
};

struct table_info {
    std::string name;
    uint32_t tdef = 0;
    uint32_t rows = 0;
    uint32_t owned_map = 0;
    jet::table_def def;                 // columns in column-number order, no indexes
    std::vector<column_layout> layout;  // parallel to def.columns
    std::vector<real_index> real;
    std::vector<logical_index> logical;
};

struct row {
    uint32_t page = 0;
    uint8_t number = 0;
    std::vector<jet::value> values;
};

class mdb_file {
public:
    explicit mdb_file(const std::filesystem::path& path);
    uint32_t page_count() const { return uint32_t(bytes_.size() / 4096); }
    // The format byte of page 0 (1 Jet 4; 2, 3, 5, 6 Access 2007, 2010, 2016, 2019).
    jet::jet_format format() const { return jet::jet_format(bytes_.at(0x14)); }
    const uint8_t* page(uint32_t n) const;
    jet::index_page_reader page_reader() const;

    table_info table(uint32_t tdef_page) const;
    std::vector<uint32_t> map_pages(uint32_t map_row_pointer) const;
    std::vector<row> rows(const table_info& t) const;
    // Name and table-definition page of every table in MSysObjects, MSysObjects included.
    std::vector<std::pair<std::string, uint32_t>> tables() const;

private:
    std::vector<uint8_t> bytes_;
};

std::vector<jet::value_ref> refs(const std::vector<jet::value>& values);

struct coverage {
    std::set<jet::column_type> types;
    std::size_t indexes = 0;
    std::size_t entries = 0;
    std::size_t multi_page = 0;
};
// For every real index of every table in the file (system tables too): the keys made from the
// rows, in (key, row pointer) order, equal the stored entries our walk yields; every row is
// found by its key; every tree page is in the index's usage map. Reports through gtest.
void expect_indexes_match_rows(const std::filesystem::path& path, coverage& cov);

}  // namespace index_test
