// Reading and writing index pages; the layout is described in index_page.hpp.
#include "jet/index_page.hpp"

#include <algorithm>
#include <cstring>

#include "jet/jet_bytes.hpp"
#include "jet/jet_errors.hpp"

namespace jet {
namespace {

namespace field = index_page_field;

[[noreturn]] void bad_page(const char* check) { throw jet_format_error(check); }

// Entry pointers are stored big-endian, so entries use these helpers rather than get_u32/put_u32,
// which the header fields use; bytes 01 02 03 read as 0x010203.
uint32_t get_u24_be(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; }
uint32_t get_u32_be(const uint8_t* p) { return (uint32_t(p[0]) << 24) | get_u24_be(p + 1); }
void put_u24_be(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 16);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v);
}
void put_u32_be(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    put_u24_be(p + 1, v);
}

// The row pointer after an entry's key: data page (3 bytes, big-endian), then the row.
constexpr std::size_t entry_row = 3;

std::size_t common_prefix(const std::string& a, const std::string& b) {
    std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// Entries are sorted, so the prefix shared by the first and last keys is shared by every key
// between them; with fewer than two entries no prefix is used, and "ABCD" with "ABX" gives 2.
std::size_t prefix_of(const index_page& p) {
    if (p.entries.size() < 2) return 0;
    return common_prefix(p.entries.front().key, p.entries.back().key);
}

}  // namespace

// Entries lie back to back, and each set bitmap bit marks where one ends, counted from 0x1E0; each
// entry therefore starts where the previous one ended.
index_page read_index_page(std::span<const uint8_t> page) {
    if (page.size() < page_size) bad_page("index page shorter than a page");
    const uint8_t* b = page.data();
    index_page p;
    if (b[page_type_at] == index_leaf_page_type) p.leaf = true;
    else if (b[page_type_at] == index_node_page_type) p.leaf = false;
    else bad_page("index page of an unknown type");
    if (b[page_version_at] != page_version) bad_page("index page version");
    if (get_u32(b + field::reserved) != 0) bad_page("index page reserved bytes");
    p.tdef_page = get_u32(b + field::tdef_page);
    p.prev = get_u32(b + field::prev);
    p.next = get_u32(b + field::next);
    p.tail = get_u32(b + field::tail);
    const std::size_t prefix_len = get_u16(b + field::prefix_length);

    const std::size_t tail_bytes = index_row_pointer_bytes + (p.leaf ? 0 : index_child_bytes);
    std::string prefix;
    std::size_t start = 0;
    for (std::size_t bit = 0; bit < index_bitmap_bytes * 8; ++bit) {
        if (!(b[index_bitmap_offset + bit / 8] & (1u << (bit % 8)))) continue;
        std::size_t end = bit;
        // A set bit 0, or an end past the page, means a broken page: an entry would be empty or
        // would overrun.
        if (index_entries_offset + end > page_size || end <= start) bad_page("index entry bounds");
        const uint8_t* e = b + index_entries_offset + start;
        std::size_t len = end - start;
        if (len < tail_bytes) bad_page("index entry shorter than its pointer");
        index_entry entry;
        std::size_t key_len = len - tail_bytes;
        // Only the first entry stores its key whole, and it defines the prefix; later entries
        // store the bytes after it. With a prefix length of 2, a first entry "ABCD" and a stored
        // "X", the second key is "ABX".
        if (!p.entries.empty()) entry.key = prefix;
        entry.key.append(reinterpret_cast<const char*>(e), key_len);
        if (p.entries.empty()) {
            if (prefix_len > entry.key.size()) bad_page("index key prefix longer than the first key");
            prefix = entry.key.substr(0, prefix_len);
        }
        entry.page = get_u24_be(e + key_len);
        // The row number follows the 3-byte data page, at key_len + 3.
        entry.row = e[key_len + entry_row];
        if (!p.leaf) entry.child = get_u32_be(e + key_len + index_row_pointer_bytes);
        p.entries.push_back(std::move(entry));
        start = end;
    }
    // start is now the end of the last entry, so free space must be 4096 - 0x1E0 minus it.
    if (get_u16(b + field::free_space) != index_entry_space - start) bad_page("index page free space");
    return p;
}

// Mirrors the sizes write_index_page uses: two leaf keys of 5 and 6 bytes with a prefix of 3 take
// (5+4) + (6+4-3) = 16.
std::size_t index_page_used(const index_page& p) {
    std::size_t prefix = prefix_of(p);
    std::size_t used = 0;
    for (std::size_t i = 0; i < p.entries.size(); ++i) {
        used += index_entry_size(p.entries[i], p.leaf) - (i ? prefix : 0);
    }
    return used;
}

void write_index_page(const index_page& p, std::span<uint8_t> out) {
    uint8_t* b = out.data();
    // Zeroing first leaves the bitmap, the reserved word and the unknown byte at 0, so only the
    // end bits set below appear.
    std::memset(b, 0, page_size);
    b[page_type_at] = p.leaf ? index_leaf_page_type : index_node_page_type;
    b[page_version_at] = page_version;
    put_u32(b + field::tdef_page, p.tdef_page);
    put_u32(b + field::prev, p.prev);
    put_u32(b + field::next, p.next);
    put_u32(b + field::tail, p.tail);
    const std::size_t prefix = prefix_of(p);
    put_u16(b + field::prefix_length, uint16_t(prefix));

    std::size_t at = 0;
    for (std::size_t i = 0; i < p.entries.size(); ++i) {
        const index_entry& e = p.entries[i];
        std::size_t skip = i ? prefix : 0;
        std::size_t len = index_entry_size(e, p.leaf) - skip;
        // Overflow throws record_too_large; the page buffer is then left half written.
        if (at + len > index_entry_space) throw jet_error(jet_error_code::record_too_large);
        uint8_t* d = b + index_entries_offset + at;
        std::memcpy(d, e.key.data() + skip, e.key.size() - skip);
        d += e.key.size() - skip;
        put_u24_be(d, e.page);
        d[entry_row] = e.row;
        if (!p.leaf) put_u32_be(d + index_row_pointer_bytes, e.child);
        at += len;
        // The bit for the offset just past this entry is the end mark that read_index_page looks
        // for.
        std::size_t bit = at;
        b[index_bitmap_offset + bit / 8] |= uint8_t(1u << (bit % 8));
    }
    put_u16(b + field::free_space, uint16_t(index_entry_space - at));
}

}  // namespace jet
