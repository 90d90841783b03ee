// Internal state of a table and a database (shared by table.cpp and database.cpp).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "jet/data_page.hpp"
#include "jet/header_page.hpp"
#include "jet/index_table.hpp"
#include "jet/long_value.hpp"
#include "jet/page_file.hpp"
#include "jet/property_blob.hpp"
#include "jet/row_format.hpp"
#include "jet/table.hpp"
#include "jet/tdef.hpp"
#include "jet/usage_map.hpp"

class tk_atomic_file;

namespace jet {

struct database_state;

struct table_state {
    database_state* db = nullptr;
    table_def def;
    tdef disk;
    row_layout layout;
    std::vector<uint32_t> tdef_pages;
    bool system = false;
    bool writable = false;  // created in this session: rows can be appended
    uint32_t row_count = 0;
    uint32_t auto_number = 0;

    // Writing.
    std::unique_ptr<row_encoder> encoder;
    std::unique_ptr<reference_map_writer> owned;
    std::vector<std::unique_ptr<long_value_writer>> long_values;  // per column (null if not long)
    data_page_builder page;
    uint32_t page_no = 0;
    std::vector<uint32_t> data_pages;  // pages written so far (created tables)
    std::vector<uint8_t> row_buffer;
    std::unique_ptr<table_indexes> indexes;  // null when the table has none
    // Columns that become required when the table is finished: those of required_unless_null
    // in which no row has stored null yet.
    std::vector<std::size_t> required_unless_null;

    void write_current_page();
    // Writes the definition, taking more continuation pages when it has grown.
    void write_definition();
    // Calls visit for every row stored so far (created tables), with where it lies.
    void visit_stored_rows(const table_indexes::row_visitor& visit);
    // Adds a logical index to a created table that may hold rows; returns its number.
    uint32_t add_index(const index_def& index);
    void finish();  // flushes pages and maps, writes the indexes, rewrites the definition
};

struct database_state {
    std::filesystem::path path;
    std::unique_ptr<tk_atomic_file> temp;  // created databases: the file written until close
    bool created = false;
    bool read_only = true;
    bool open = false;
    std::unique_ptr<page_file> file;
    header_info header;
    std::unique_ptr<map_row_store> maps;
    std::vector<table_info> infos;
    std::vector<std::unique_ptr<table>> tables;         // parallel to infos, loaded on demand
    std::vector<std::vector<property_set>> properties;  // parallel to infos (LvProp)
    table* objects = nullptr;
    table* aces = nullptr;
    uint32_t next_synthetic_id = 0x80000000u;  // catalog Id of the next object without pages
    // Created tables whose catalog row waits for the close, when their columns' Required
    // properties are settled (column_def::required_unless_null): positions in infos, and the
    // creation time the row records.
    std::vector<std::pair<std::size_t, double>> pending_catalog;
    std::size_t pending_catalog_bytes = 0;  // their rows' size at most, property blobs included

    // Pages the pending catalog rows may take, kept free for the close.
    uint32_t pending_catalog_pages() const {
        return pending_catalog.empty() ? 0 : uint32_t(1 + pending_catalog_bytes / (page_size / 2));
    }
};

// Refuses a table, column, index or relationship name Jet does not take (invalid_name).
void check_object_name(const std::string& name);

// Builds the in-memory table for a new table (tdef pages already allocated or not).
std::unique_ptr<table> make_new_table(database_state& db, const table_def& def, bool system,
                                      std::vector<uint32_t> tdef_pages);
// Loads a table of an opened file from its table-definition page.
std::unique_ptr<table> load_table(database_state& db, uint32_t tdef_page, const std::string& name,
                                  const std::vector<property_set>& props);
table_state& state_of(table& t);

}  // namespace jet
