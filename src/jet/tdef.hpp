// Table definition (TDEF) pages, type 0x02. Page header: 02 01 | free space - 8 (2) | next
// TDEF page (4, 0 = last). A definition longer than a page goes on: the logical buffer is the
// first page whole, then bytes 8.. of each continuation page. Offsets in that buffer:
//   08 4 buffer length   0C 4 1625   10 4 row count   14 4 last auto-number   18 1 0x01
//   28 1 table type ('N' user, 'S' system)   29 2 max column count   2B 2 variable columns
//   2D 2 columns   2F 4 logical indexes   33 4 real indexes   37 4 owned-pages map pointer
//   3B 4 free-space map pointer   3F: per real index 12 bytes (unknown, distinct keys, 0);
//   per column 25 bytes: type, 1625 (4), number (2), variable slot (2), number again (2),
//     sort order LCID or precision/scale (2), 0 + sort version (2), flags, extra flags,
//     0 (4), fixed offset (2), length (2);
//   column names (2-byte byte length + UTF-16LE); per real index 52 bytes: 1923, 10 x (column
//     2 bytes, 0xFFFF unused; order 1 byte: 1 ascending), usage map (4), root page (4), 0 (4),
//     flags (1: 01 unique, 02 ignore nulls, 08 required, 80 always), 0 (5);
//   per logical index 28 bytes: 1625, number, real index number, foreign-key fields (type 1,
//     other index 4, other table 4, cascade 2), index type (1: 01 primary), 0 (4);
//   logical index names; per memo/OLE column 10 bytes: column number, owned-LVAL map pointer,
//   free-LVAL map pointer; terminator FF FF, which ends the buffer.
// Reading checks every page's type, version and free space, the buffer length, the magics
// (1625 at 0C and in each column and logical index block, 1923 in each real index block), the
// 0x01 at 18, the table type, the zero bytes of index count, column and logical index blocks,
// column numbers below the max column count, and the terminator. Not checked, as Access leaves
// other values there: 19-27, the real index blocks' bytes 42-45 and 47-51, a non-foreign-key
// logical index's cascade bytes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "jet/jet_types.hpp"
#include "jet/page_file.hpp"

namespace jet {

inline constexpr uint32_t tdef_magic = 1625;
inline constexpr uint8_t table_type_user = 0x4E;
inline constexpr uint8_t table_type_system = 0x53;

namespace column_flag {
inline constexpr uint8_t fixed = 0x01;
inline constexpr uint8_t updatable = 0x02;
inline constexpr uint8_t auto_long = 0x04;
inline constexpr uint8_t system = 0x10;
inline constexpr uint8_t system_binary = 0x20;
inline constexpr uint8_t auto_guid = 0x40;
inline constexpr uint8_t hyperlink = 0x80;
}  // namespace column_flag

// Column byte 16 of the Access 2007+ attachment template's columns, as Access writes them; its
// meaning is not documented.
inline constexpr uint8_t attachment_template_ext_flag = 0x10;

struct tdef_column {
    uint8_t type = 0;
    uint16_t number = 0;
    uint16_t var_index = 0;
    uint16_t other_index = 0;
    uint8_t misc[4] = {0x09, 0x04, 0, 0};  // bytes 11-14: LCID (text/memo) or precision, scale
    uint8_t flags = 0;
    uint8_t ext_flags = 0;
    uint16_t fixed_offset = 0;
    uint16_t length = 0;
    std::string name;
    bool fixed() const { return (flags & column_flag::fixed) != 0; }
};

inline constexpr uint16_t tdef_unused_key_column = 0xFFFF;

struct tdef_real_index {
    uint32_t unknown = 0;
    uint32_t distinct_keys = 0;
    std::array<uint16_t, 10> columns{};  // tdef_unused_key_column: unused
    std::array<uint8_t, 10> orders{};    // 1 ascending, 0 descending
    uint32_t usage_map = 0;
    uint32_t root_page = 0;
    uint8_t flags = 0x80;
    tdef_real_index() { columns.fill(tdef_unused_key_column); }
};

// The bits of a foreign-key logical index's cascade-deletes byte.
inline constexpr uint8_t tdef_cascade_delete_rows = 0x01;
inline constexpr uint8_t tdef_cascade_delete_null = 0x02;

struct tdef_logical_index {
    uint32_t number = 0;
    uint32_t real_number = 0;
    uint8_t fk_type = 0;
    uint32_t fk_index = 0xFFFFFFFFu;
    uint32_t fk_table = 0;
    uint8_t cascade_updates = 0;
    uint8_t cascade_deletes = 0;  // tdef_cascade_delete_rows | tdef_cascade_delete_null
    uint8_t index_type = 0;       // 1 primary key, 2 foreign key
    std::string name;
};

struct tdef_lv_map {
    uint16_t column = 0;
    uint32_t owned_map = 0;
    uint32_t free_map = 0;
};

struct tdef {
    uint32_t row_count = 0;
    uint32_t auto_number = 0;
    uint8_t table_type = table_type_user;
    uint16_t max_columns = 0;
    uint16_t var_columns = 0;
    uint32_t owned_map = 0;
    uint32_t free_map = 0;
    std::vector<tdef_column> columns;  // in stored order
    std::vector<tdef_real_index> real_indexes;
    std::vector<tdef_logical_index> logical_indexes;
    std::vector<tdef_lv_map> lv_maps;
};

std::vector<uint8_t> encode_tdef(const tdef& def);
tdef decode_tdef(std::span<const uint8_t> buffer);
// Pages needed for a buffer of this length.
std::size_t tdef_page_count(std::size_t length);
// Writes the buffer over the given pages (as many as tdef_page_count says), chaining them.
void write_tdef_pages(page_file& file, std::span<const uint32_t> pages, std::span<const uint8_t> buffer);
// Reads the whole logical buffer starting at first_page (bounded; throws on damage).
std::vector<uint8_t> read_tdef_buffer(page_file& file, uint32_t first_page);
// Reads and decodes the definition starting at first_page, with the checks of every page of it;
// throws jet_format_error naming the failed check.
tdef read_tdef(page_file& file, uint32_t first_page);

}  // namespace jet
