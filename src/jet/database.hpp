// A Jet 4 (.mdb, Access 2000) or Access 2007-2019 (.accdb) database file: create a new one
// (written under a temporary name beside the destination and renamed into place at close), or
// open an existing one. A new file
// whose writing failed (full disk, an I/O error) is removed at close instead of being renamed:
// no file that looks complete but is not ever takes the destination's name.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jet/jet_types.hpp"
#include "jet/page_format.hpp"
#include "jet/saved_query.hpp"
#include "jet/table.hpp"

namespace jet {

class page_file;
struct database_state;

struct create_options {
    // CreateDatabase's locale text; only LANGID and CP are taken (General sort order, 0x0409).
    std::string locale = ";LANGID=0x0409;CP=1252;COUNTRY=0";
    // The file format written; the Access 2010+ formats sort text keys in the General order,
    // the others in General (legacy).
    jet_format format = jet_format::jet4;
    std::size_t cache_pages = 1024;  // bound of the page cache (4 KB each)
    // The most pages the file may grow to; only tests lower it, to reach the limit quickly.
    uint32_t page_limit = max_pages;
};

class database {
public:
    // Fails with database_exists when path exists, invalid_path when its folder is missing.
    // Temporary files of processes that no longer run are removed from the folder first.
    static std::unique_ptr<database> create(const std::filesystem::path& path, const create_options& options = {});
    // Opens any Jet 4 or Access 2007-2019 file for reading; password is the ";pwd=" value (empty = none). Tables
    // of an opened file are read-only whatever read_only says (append and create_table fail
    // with read_only); only databases made by create() take new tables and rows.
    static std::unique_ptr<database> open(const std::filesystem::path& path, bool read_only,
                                          std::string_view password = {});
    // Closes if still open (a created database is renamed into place); never throws.
    ~database();
    database(const database&) = delete;
    database& operator=(const database&) = delete;

    const std::filesystem::path& path() const;
    bool read_only() const;
    bool is_open() const;
    uint16_t code_page() const;
    uint16_t sort_order() const;  // 0x0409 = General
    jet_format format() const;    // the file's format (page 0)

    // Every table definition of the catalog, system ones too, in catalog order.
    const std::vector<table_info>& tables() const;
    // Case-insensitive lookup, system tables too; nullptr when absent.
    table* find_table(std::string_view name);
    // Adds a user table (with its indexes); throws jet_error (table_exists, invalid_name,
    // invalid_field_type, field_defined_twice, too_many_fields...).
    table& create_table(const table_def& def);
    // Adds a relationship between two tables created in this session (relationships.hpp tells
    // how it is stored and what it throws; object_not_found for a missing table).
    void create_relationship(const relationship_def& def);
    // The relationships of the file, each with its column pairs in key order.
    std::vector<relationship_def> relationships();
    // Adds a saved select query (saved_query.hpp tells how it is stored and what it throws).
    void create_query(const query_def& def);
    // The saved queries of the file, in catalog order, each with its clauses.
    std::vector<query_def> queries();

    // Writes table definitions, indexes, the free-page map; renames a created file into place.
    // On failure (or when a write failed before) the new file is removed and the error raised.
    void close();

private:
    database();
    std::unique_ptr<database_state> state_;
};

}  // namespace jet
