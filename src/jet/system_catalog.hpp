// The system tables of a new database, as the Jet engine itself writes them: MSysObjects
// (table definition on page 2), MSysACEs, MSysQueries and MSysRelationships, the eight catalog
// rows (containers Tables, Databases, Relationships; MSysDb; the four system tables) and the
// sixteen permission rows. The security identifiers belong with the page-0 header bytes of the
// same engine template (header_page.cpp) and must not be mixed with others: Jet 4 files take
// the Jet 4 engine's, Access 2007+ files those of that format.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "jet/jet_types.hpp"

namespace jet {

inline constexpr uint32_t catalog_root_id = 0x0F000000u;
inline constexpr uint32_t tables_container_id = 0x0F000001u;
inline constexpr uint32_t databases_container_id = 0x0F000002u;
inline constexpr uint32_t relationships_container_id = 0x0F000003u;
inline constexpr uint32_t msysdb_id = 0x10000000u;
inline constexpr uint32_t system_object_flag = 0x80000000u;

enum class catalog_type : int16_t { table = 1, database = 2, container = 3, relationship = 8 };
// The bits of MSysObjects' Type that give the object's type (the high bit marks others).
inline constexpr int64_t catalog_type_mask = 0x7F;
// A table's Id holds its table-definition page in the low 24 bits.
inline constexpr uint32_t catalog_id_page_mask = 0x00FFFFFFu;

// MSysObjects column positions.
namespace catalog_col {
inline constexpr std::size_t id = 0, parent_id = 1, name = 2, type = 3, date_create = 4, date_update = 5, owner = 6,
                             flags = 7, lv_prop = 14, count = 17;
}

// MSysRelationships column positions.
namespace relationship_col {
inline constexpr std::size_t name = 0, grbit = 1, column_count = 2, column_index = 3, object = 4, column = 5,
                             referenced_object = 6, referenced_column = 7, count = 8;
}

table_def msys_objects_def();
table_def msys_aces_def();
table_def msys_queries_def();
table_def msys_relationships_def();
// The Access 2007+ formats' list of attachment and multi-valued columns (empty in our files):
// a user-type table ('N') with system columns, listed as a system object without owner or
// permission rows, as in the Access-made files.
table_def msys_complex_columns_def();
// The empty template tables of the Access 2007+ formats that an attachment or multi-valued field
// of each value type is made from (MSysComplexType_UnsignedByte ... _Attachment), as Access
// writes them into every new file; listed with complex_type_object_flags.
std::vector<table_def> msys_complex_type_defs();
inline constexpr uint32_t complex_type_object_flags = 0x80030000u;

struct catalog_row {
    uint32_t id;
    uint32_t parent_id;
    std::string name;
    catalog_type type;
    uint32_t flags;
    bool engine_owned;  // owned by the engine's SID rather than the database owner's
};
// The catalog rows of a new database, given the table-definition pages of the system tables.
std::vector<catalog_row> new_catalog_rows(uint32_t objects, uint32_t aces, uint32_t queries, uint32_t relationships);

struct ace_row {
    uint32_t object_id;
    std::span<const uint8_t> sid;
    int32_t acm;
    bool inheritable;
};
std::vector<ace_row> new_ace_rows(jet_format format, uint32_t objects, uint32_t aces, uint32_t queries,
                                  uint32_t relationships);
// Permission rows a new user table gets (those the Tables container passes on).
std::vector<ace_row> new_table_ace_rows(jet_format format, uint32_t table_id);
// Permission rows a new relationship gets: the owner takes the rights the Relationships
// container grants its creators, the users the rights it passes on (as Access writes them).
std::vector<ace_row> new_relationship_ace_rows(jet_format format, uint32_t relationship_id);

std::span<const uint8_t> owner_sid(jet_format format);   // the database owner (MSysDb, user tables)
std::span<const uint8_t> engine_sid(jet_format format);  // owner of containers and system tables

// Local wall-clock time as an OLE date.
double ole_now();

}  // namespace jet
