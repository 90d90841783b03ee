// Index pages (Jet 4): leaves (type 0x04) hold the index entries in key order, intermediate
// "node" pages (type 0x03) one entry per child page.
//
//   0x00  1  type: 0x03 node, 0x04 leaf
//   0x01  1  0x01
//   0x02  2  free space: 4096 - 0x1E0 - bytes of the entries (the last entry's end bit)
//   0x04  4  table definition page of the table
//   0x08  4  0 (checked)
//   0x0C  4  previous page on the same level (0 = none)
//   0x10  4  next page on the same level (0 = none)
//   0x14  4  node pages: the rightmost child ("tail"), which has no entry of its own; 0 on
//            leaves and on nodes with a single child (held as an ordinary entry)
//   0x18  2  length of the prefix shared by all entries: every entry but the first omits it
//   0x1A  1  0 (Access has written 1: not checked)
//   0x1B  453 entry-end bitmap: bit (offset just past the entry - 0x1E0) set for each entry
//   0x1E0    entries, back to back
//
// Leaf entry: key bytes, data page (3 bytes big-endian), row number (1 byte).
// Node entry: the same for the LAST entry of the child page, then the child page (4 bytes
// big-endian). Entries of a page are strictly increasing by (key, page, row).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "jet/page_format.hpp"

namespace jet {

inline constexpr uint8_t index_node_page_type = page_type::index_node;
inline constexpr uint8_t index_leaf_page_type = page_type::index_leaf;
namespace index_page_field {
inline constexpr std::size_t free_space = 0x02;
inline constexpr std::size_t tdef_page = 0x04;
inline constexpr std::size_t reserved = 0x08;  // 4 zero bytes
inline constexpr std::size_t prev = 0x0C;
inline constexpr std::size_t next = 0x10;
inline constexpr std::size_t tail = 0x14;
inline constexpr std::size_t prefix_length = 0x18;
inline constexpr std::size_t unknown = 0x1A;  // 0; Access has written 1 (not checked)
inline constexpr std::size_t bitmap = 0x1B;
inline constexpr std::size_t entries = 0x1E0;
}  // namespace index_page_field
inline constexpr std::size_t index_entries_offset = index_page_field::entries;
inline constexpr std::size_t index_bitmap_offset = index_page_field::bitmap;
inline constexpr std::size_t index_bitmap_bytes = index_entries_offset - index_bitmap_offset;  // 453
// Room for entries on one page (4096 - 0x1E0, also what the 453-byte bitmap can mark).
inline constexpr std::size_t index_entry_space = page_size - index_entries_offset;
static_assert(index_entry_space <= index_bitmap_bytes * 8);
// The row pointer that ends every entry: data page (3 bytes, big-endian) and row; node entries
// add the child page (4 bytes, big-endian).
inline constexpr std::size_t index_row_pointer_bytes = 4;
inline constexpr std::size_t index_child_bytes = 4;

struct index_entry {
    std::string key;
    uint32_t page = 0;   // data page of the row
    uint8_t row = 0;     // row number on that page
    uint32_t child = 0;  // node entries: the child index page

    // Order of entries: key bytes, then the row pointer.
    friend bool operator<(const index_entry& a, const index_entry& b) {
        int c = a.key.compare(b.key);
        if (c != 0) return c < 0;
        if (a.page != b.page) return a.page < b.page;
        return a.row < b.row;
    }
};

struct index_page {
    bool leaf = true;
    uint32_t tdef_page = 0;
    uint32_t prev = 0;
    uint32_t next = 0;
    uint32_t tail = 0;
    std::vector<index_entry> entries;
};

// Bytes one entry takes on a page before prefix compression.
inline std::size_t index_entry_size(std::size_t key_size, bool leaf) {
    return key_size + index_row_pointer_bytes + (leaf ? 0 : index_child_bytes);
}
inline std::size_t index_entry_size(const index_entry& e, bool leaf) { return index_entry_size(e.key.size(), leaf); }

// Parses an index page; throws jet_error unrecognized_format when it is not a valid one.
index_page read_index_page(std::span<const uint8_t> page);

// Bytes the page's entries need with the prefix compression write_index_page applies.
std::size_t index_page_used(const index_page& p);

// Writes `p` into `out` (a page). The entries must fit (index_page_used <=
// index_entry_space); the shared prefix is that of the first and last keys.
void write_index_page(const index_page& p, std::span<uint8_t> out);

}  // namespace jet
