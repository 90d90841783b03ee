/*
 * Converts a table definition between the in-memory tdef and its logical byte buffer, and spreads
 * that buffer over a chain of table-definition pages. encode_tdef writes, in order: the fixed
 * header, a 12-byte count block per real index, the column blocks, the column names, the
 * real-index blocks, the logical-index blocks, the logical-index names and the long-value map list
 * with its FF FF terminator. decode_tdef reads the same order and throws jet_format_error on any
 * bad magic, nonzero reserved bytes, excess count or length mismatch. write_tdef_pages and
 * read_pages split and join the buffer across pages linked by their next field. read_tdef then
 * checks each page's free-space field against the value free_space_field derives from the buffer
 * length.
 */
#include "jet/tdef.hpp"

#include <algorithm>
#include <cstring>
#include <utility>
#include <tuple>

#include "jet/jet_bytes.hpp"
#include "jet/jet_errors.hpp"
#include "jet/text_codec.hpp"

namespace jet {

namespace {

// Offsets in the logical buffer's fixed header (see the layout in tdef.hpp).
namespace head {
// The buffer starts with the first page's own bytes, so its type and version sit where the page
// header has them; bytes 2 to 7, the page's free-space and next fields, are left zero here and
// stamped by write_tdef_pages.
constexpr std::size_t page_type = page_type_at;
constexpr std::size_t page_version = page_version_at;
// Total length of the logical buffer. It is patched once encoding ends, and it must equal the size
// decode_tdef is given.
constexpr std::size_t buffer_length = 0x08;
constexpr std::size_t magic = 0x0C;
constexpr std::size_t row_count = 0x10;
constexpr std::size_t auto_number = 0x14;
constexpr std::size_t flags = 0x18;
constexpr uint8_t flags_value = 0x01;  // Access's auto-numbers need it
constexpr std::size_t table_type = 0x28;
constexpr std::size_t max_columns = 0x29;
constexpr std::size_t var_columns = 0x2B;
constexpr std::size_t columns = 0x2D;
constexpr std::size_t logical_indexes = 0x2F;
constexpr std::size_t real_indexes = 0x33;
constexpr std::size_t owned_map = 0x37;
constexpr std::size_t free_map = 0x3B;
constexpr std::size_t length = 0x3F;
}  // namespace head

// Per real index, right after the header: 12 bytes.
namespace index_counts {
constexpr std::size_t unknown = 0;
constexpr std::size_t distinct_keys = 4;
constexpr std::size_t reserved = 8;  // 4 zero bytes
constexpr std::size_t length = 12;
}  // namespace index_counts

// Per column: 25 bytes.
namespace col {
constexpr std::size_t type = 0;
constexpr std::size_t magic = 1;
constexpr std::size_t number = 5;
constexpr std::size_t var_index = 7;
constexpr std::size_t other_index = 9;
constexpr std::size_t misc = 11;
constexpr std::size_t misc_length = 4;
constexpr std::size_t flags = 15;
constexpr std::size_t ext_flags = 16;
constexpr std::size_t reserved = 17;  // 4 zero bytes
constexpr std::size_t fixed_offset = 21;
constexpr std::size_t length = 23;
constexpr std::size_t block = 25;
}  // namespace col

// Per real index definition: 52 bytes; 10 key column slots of 3 bytes (column, order).
namespace real_index {
// Unlike the other blocks, real-index blocks do not begin with tdef_magic but with this fixed
// value.
constexpr uint32_t magic_value = 1923;
constexpr std::size_t magic = 0;
constexpr std::size_t key_columns = 4;
// Ten slots of 3 bytes from offset 4 end at 34, where the usage map begins.
constexpr std::size_t key_slot = 3;
constexpr std::size_t key_order = 2;  // within a slot
constexpr std::size_t usage_map = 34;
constexpr std::size_t root_page = 38;
constexpr std::size_t flags = 46;
constexpr std::size_t block = 52;
}  // namespace real_index

// Per logical index: 28 bytes.
namespace logical_index {
constexpr std::size_t magic = 0;
constexpr std::size_t number = 4;
constexpr std::size_t real_number = 8;
constexpr std::size_t fk_type = 12;
constexpr std::size_t fk_index = 13;
constexpr std::size_t fk_table = 17;
constexpr std::size_t cascade_updates = 21;
constexpr std::size_t cascade_deletes = 22;
constexpr std::size_t index_type = 23;
constexpr std::size_t reserved = 24;  // 4 zero bytes
constexpr std::size_t block = 28;
}  // namespace logical_index

// Per memo/OLE column: 10 bytes; the list ends with FF FF.
namespace lv_map {
constexpr std::size_t column = 0;
constexpr std::size_t owned_map = 2;
constexpr std::size_t free_map = 6;
constexpr std::size_t block = 10;
constexpr uint16_t terminator = 0xFFFF;
constexpr std::size_t terminator_bytes = 2;
}  // namespace lv_map

// TDEF page header: type, version, free space - 8, next page; continuation pages carry
// buffer bytes from continuation_header on.
namespace tdef_page {
constexpr uint8_t type_value = page_type::table_definition;
constexpr uint8_t version_value = page_version;
constexpr std::size_t type = page_type_at;
constexpr std::size_t version = page_version_at;
constexpr std::size_t free_space = 2;
constexpr std::size_t next = 4;
constexpr std::size_t continuation_header = 8;
// The free-space field holds the free bytes less this (0 when fewer are free).
constexpr std::size_t free_space_slack = 8;
// Bounds how far read_pages follows next links, so a looping chain ends in an error and not an
// endless read.
constexpr int max_pages = 64;
}  // namespace tdef_page

// The free-space field of the k-th page of a definition buffer_length bytes long.
uint16_t free_space_field(std::size_t buffer_length, std::size_t k) {
    // Free space left on page k: page 0 holds up to page_size buffer bytes, and each later page
    // holds an 8-byte header plus at most page_size - 8 bytes. For a page size of 4096 and a
    // 5000-byte buffer, page 0 uses 4096 and gets 0, and page 1 uses 8 + 904 = 912, leaving 3184,
    // so its field is 3176.
    std::size_t used;
    if (k == 0) {
        used = std::min(buffer_length, page_size);
    } else {
        // Buffer bytes already placed on pages 0 to k-1; the inner min keeps the remainder at zero
        // instead of letting the unsigned subtraction wrap.
        const std::size_t before = page_size + (k - 1) * (page_size - tdef_page::continuation_header);
        used = tdef_page::continuation_header +
               std::min(buffer_length - std::min(buffer_length, before), page_size - tdef_page::continuation_header);
    }
    const std::size_t free = page_size - used;
    return uint16_t(free >= tdef_page::free_space_slack ? free - tdef_page::free_space_slack : 0);
}

constexpr uint32_t max_indexes = 64;
// Slot count taken from the array in tdef_real_index, so the encode and decode loops follow its
// size.
constexpr std::size_t key_column_slots = std::tuple_size_v<decltype(tdef_real_index::columns)>;

// A name is stored as a 2-byte count of UTF-16LE bytes (not characters), followed by those bytes.
void put_name(std::vector<uint8_t>& out, const std::string& name) {
    auto bytes = utf16le_bytes(name);
    std::size_t at = out.size();
    out.resize(at + 2 + bytes.size());
    put_u16(out.data() + at, uint16_t(bytes.size()));
    std::memcpy(out.data() + at + 2, bytes.data(), bytes.size());
}

// Every structural check funnels through here. The page is only known for page-level checks;
// checks on the decoded buffer leave it unknown.
[[noreturn]] void damaged(const char* check, uint32_t page = jet_format_error::unknown_page) {
    throw jet_format_error(check, page);
}

// A cursor over the joined buffer. Each take first checks bounds, so a count in the header that
// promises more blocks than the buffer holds ends in a format error, not a read past the end.
struct reader {
    std::span<const uint8_t> buf;
    std::size_t pos;
    const uint8_t* take(std::size_t n) {
        if (pos + n > buf.size()) damaged("table definition shorter than its columns and indexes");
        const uint8_t* p = buf.data() + pos;
        pos += n;
        return p;
    }
    std::string name() {
        uint16_t len = get_u16(take(2));
        return utf8_from_utf16le(std::span<const uint8_t>(take(len), len));
    }
};

}  // namespace

std::vector<uint8_t> encode_tdef(const tdef& def) {
    // The header starts zero-filled, so fields not set below stay zero. That includes the page
    // free-space and next bytes, and buffer_length until it is patched at the end.
    std::vector<uint8_t> out(head::length, 0);
    uint8_t* h = out.data();
    h[head::page_type] = tdef_page::type_value;
    h[head::page_version] = tdef_page::version_value;
    put_u32(h + head::magic, tdef_magic);
    put_u32(h + head::row_count, def.row_count);
    put_u32(h + head::auto_number, def.auto_number);
    h[head::flags] = head::flags_value;
    h[head::table_type] = def.table_type;
    put_u16(h + head::max_columns, def.max_columns);
    put_u16(h + head::var_columns, def.var_columns);
    put_u16(h + head::columns, uint16_t(def.columns.size()));
    put_u32(h + head::logical_indexes, uint32_t(def.logical_indexes.size()));
    put_u32(h + head::real_indexes, uint32_t(def.real_indexes.size()));
    put_u32(h + head::owned_map, def.owned_map);
    put_u32(h + head::free_map, def.free_map);
    // Only the counts are written here; each real index's full 52-byte block follows the column
    // names further down, in the same index order.
    for (const auto& ri : def.real_indexes) {
        uint8_t b[index_counts::length] = {};
        put_u32(b + index_counts::unknown, ri.unknown);
        put_u32(b + index_counts::distinct_keys, ri.distinct_keys);
        out.insert(out.end(), b, b + index_counts::length);
    }
    for (const auto& c : def.columns) {
        uint8_t b[col::block] = {};
        b[col::type] = c.type;
        put_u32(b + col::magic, tdef_magic);
        put_u16(b + col::number, c.number);
        put_u16(b + col::var_index, c.var_index);
        put_u16(b + col::other_index, c.other_index);
        std::memcpy(b + col::misc, c.misc, col::misc_length);
        b[col::flags] = c.flags;
        b[col::ext_flags] = c.ext_flags;
        put_u16(b + col::fixed_offset, c.fixed_offset);
        put_u16(b + col::length, c.length);
        out.insert(out.end(), b, b + col::block);
    }
    // Names come after all column blocks, in column order, so the decoder can take the fixed-size
    // blocks first and then the variable-length names.
    for (const auto& c : def.columns) put_name(out, c.name);
    for (const auto& ri : def.real_indexes) {
        uint8_t b[real_index::block] = {};
        put_u32(b + real_index::magic, real_index::magic_value);
        for (std::size_t k = 0; k < key_column_slots; ++k) {
            uint8_t* slot = b + real_index::key_columns + real_index::key_slot * k;
            put_u16(slot, ri.columns[k]);
            // An unused key slot always gets order 0, whatever orders[k] holds, so unused slots
            // encode the same way.
            slot[real_index::key_order] = ri.columns[k] == tdef_unused_key_column ? 0 : ri.orders[k];
        }
        put_u32(b + real_index::usage_map, ri.usage_map);
        put_u32(b + real_index::root_page, ri.root_page);
        b[real_index::flags] = ri.flags;
        out.insert(out.end(), b, b + real_index::block);
    }
    for (const auto& li : def.logical_indexes) {
        uint8_t b[logical_index::block] = {};
        put_u32(b + logical_index::magic, tdef_magic);
        put_u32(b + logical_index::number, li.number);
        put_u32(b + logical_index::real_number, li.real_number);
        b[logical_index::fk_type] = li.fk_type;
        put_u32(b + logical_index::fk_index, li.fk_index);
        put_u32(b + logical_index::fk_table, li.fk_table);
        b[logical_index::cascade_updates] = li.cascade_updates;
        b[logical_index::cascade_deletes] = li.cascade_deletes;
        b[logical_index::index_type] = li.index_type;
        out.insert(out.end(), b, b + logical_index::block);
    }
    for (const auto& li : def.logical_indexes) put_name(out, li.name);
    for (const auto& m : def.lv_maps) {
        // No zero-fill is needed: the column, owned map and free map fill all 10 bytes.
        uint8_t b[lv_map::block];
        put_u16(b + lv_map::column, m.column);
        put_u32(b + lv_map::owned_map, m.owned_map);
        put_u32(b + lv_map::free_map, m.free_map);
        out.insert(out.end(), b, b + lv_map::block);
    }
    std::size_t at = out.size();
    out.resize(at + lv_map::terminator_bytes);
    put_u16(out.data() + at, lv_map::terminator);
    // Written last, since only now is the full size known. decode_tdef and read_pages both depend
    // on this field.
    put_u32(out.data() + head::buffer_length, uint32_t(out.size()));
    return out;
}

tdef decode_tdef(std::span<const uint8_t> buffer) {
    // Checks follow the write order. The header fields are validated before any count is trusted
    // to size the vectors.
    if (buffer.size() < head::length) damaged("table definition shorter than its header");
    const uint8_t* h = buffer.data();
    if (h[head::page_type] != tdef_page::type_value) damaged("table definition page type");
    if (h[head::page_version] != tdef_page::version_value) damaged("table definition page version");
    // The buffer must be exactly the stated length, so callers pass one already cut to it, as
    // read_pages does.
    if (get_u32(h + head::buffer_length) != buffer.size()) damaged("table definition length");
    if (get_u32(h + head::magic) != tdef_magic) damaged("table definition magic");
    if (h[head::flags] != head::flags_value) damaged("table definition flags");
    tdef def;
    def.row_count = get_u32(h + head::row_count);
    def.auto_number = get_u32(h + head::auto_number);
    def.table_type = h[head::table_type];
    if (def.table_type != table_type_user && def.table_type != table_type_system)
        damaged("table definition table type");
    def.max_columns = get_u16(h + head::max_columns);
    def.var_columns = get_u16(h + head::var_columns);
    uint16_t columns = get_u16(h + head::columns);
    uint32_t logical_indexes = get_u32(h + head::logical_indexes);
    uint32_t real_indexes = get_u32(h + head::real_indexes);
    def.owned_map = get_u32(h + head::owned_map);
    def.free_map = get_u32(h + head::free_map);
    // Caps both counts at 64 before resizing, so a damaged count cannot trigger a huge allocation.
    if (real_indexes > max_indexes || logical_indexes > max_indexes)
        damaged("table definition with more than 64 indexes");
    reader r{buffer, head::length};
    def.real_indexes.resize(real_indexes);
    for (auto& ri : def.real_indexes) {
        const uint8_t* b = r.take(index_counts::length);
        ri.unknown = get_u32(b + index_counts::unknown);
        ri.distinct_keys = get_u32(b + index_counts::distinct_keys);
        if (get_u32(b + index_counts::reserved) != 0) damaged("table definition index count reserved bytes");
    }
    def.columns.resize(columns);
    for (auto& c : def.columns) {
        const uint8_t* b = r.take(col::block);
        if (get_u32(b + col::magic) != tdef_magic) damaged("table definition column magic");
        if (get_u32(b + col::reserved) != 0) damaged("table definition column reserved bytes");
        c.type = b[col::type];
        c.number = get_u16(b + col::number);
        c.var_index = get_u16(b + col::var_index);
        c.other_index = get_u16(b + col::other_index);
        std::memcpy(c.misc, b + col::misc, col::misc_length);
        c.flags = b[col::flags];
        c.ext_flags = b[col::ext_flags];
        c.fixed_offset = get_u16(b + col::fixed_offset);
        c.length = get_u16(b + col::length);
        // Column numbers must be below the header's max_columns; otherwise a row layout indexed by
        // column number would overrun.
        if (c.number >= def.max_columns) damaged("table definition column number past the max column count");
    }
    for (auto& c : def.columns) c.name = r.name();
    for (auto& ri : def.real_indexes) {
        const uint8_t* b = r.take(real_index::block);
        if (get_u32(b + real_index::magic) != real_index::magic_value) damaged("table definition real index magic");
        for (std::size_t k = 0; k < key_column_slots; ++k) {
            const uint8_t* slot = b + real_index::key_columns + real_index::key_slot * k;
            ri.columns[k] = get_u16(slot);
            // The order byte is read as stored, even for slots holding tdef_unused_key_column.
            ri.orders[k] = slot[real_index::key_order];
        }
        ri.usage_map = get_u32(b + real_index::usage_map);
        ri.root_page = get_u32(b + real_index::root_page);
        ri.flags = b[real_index::flags];
    }
    def.logical_indexes.resize(logical_indexes);
    for (auto& li : def.logical_indexes) {
        const uint8_t* b = r.take(logical_index::block);
        if (get_u32(b + logical_index::magic) != tdef_magic) damaged("table definition logical index magic");
        if (get_u32(b + logical_index::reserved) != 0) damaged("table definition logical index reserved bytes");
        li.number = get_u32(b + logical_index::number);
        li.real_number = get_u32(b + logical_index::real_number);
        li.fk_type = b[logical_index::fk_type];
        li.fk_index = get_u32(b + logical_index::fk_index);
        li.fk_table = get_u32(b + logical_index::fk_table);
        li.cascade_updates = b[logical_index::cascade_updates];
        li.cascade_deletes = b[logical_index::cascade_deletes];
        li.index_type = b[logical_index::index_type];
    }
    for (auto& li : def.logical_indexes) li.name = r.name();
    // The long-value map list, up to its terminator, which ends the buffer.
    for (;;) {
        // The code peeks at the next 2 bytes before taking a whole block. A column value of FFFF
        // ends the list; any other value needs a full 10-byte entry to follow.
        if (r.pos + lv_map::terminator_bytes > buffer.size()) damaged("table definition terminator");
        const uint16_t column = get_u16(buffer.data() + r.pos + lv_map::column);
        if (column == lv_map::terminator) break;
        if (r.pos + lv_map::block > buffer.size()) damaged("table definition terminator");
        const uint8_t* b = r.take(lv_map::block);
        def.lv_maps.push_back({column, get_u32(b + lv_map::owned_map), get_u32(b + lv_map::free_map)});
    }
    // The terminator must be the last two bytes. Trailing bytes after it mean the stated length is
    // wrong.
    if (r.pos + lv_map::terminator_bytes != buffer.size()) damaged("table definition length");
    return def;
}

// For a page size of 4096: a 4096-byte buffer needs 1 page, 4097 bytes need 2, and 5000 bytes need
// 1 + ceil(904 / 4088) = 2.
std::size_t tdef_page_count(std::size_t length) {
    if (length <= page_size) return 1;
    std::size_t rest = length - page_size;
    return 1 + (rest + (page_size - tdef_page::continuation_header) - 1) / (page_size - tdef_page::continuation_header);
}

void write_tdef_pages(page_file& file, std::span<const uint32_t> pages, std::span<const uint8_t> buffer) {
    // The caller must have allocated exactly as many pages as the buffer needs. A mismatch throws
    // before any page is written.
    if (pages.size() != tdef_page_count(buffer.size())) throw jet_error(jet_error_code::io_error);
    std::size_t pos = 0;
    for (std::size_t k = 0; k < pages.size(); ++k) {
        // Each page starts zeroed, so the unused tail of the last page is written as zeros.
        std::array<uint8_t, page_size> page{};
        if (k == 0) {
            // Page 0 receives the buffer's first bytes whole, header included. The type, version,
            // free-space and next fields are then written over offsets 0 to 7.
            pos = std::min(buffer.size(), page_size);
            std::memcpy(page.data(), buffer.data(), pos);
        } else {
            std::size_t n = std::min(buffer.size() - pos, page_size - tdef_page::continuation_header);
            std::memcpy(page.data() + tdef_page::continuation_header, buffer.data() + pos, n);
            pos += n;
        }
        page[tdef_page::type] = tdef_page::type_value;
        page[tdef_page::version] = tdef_page::version_value;
        put_u16(page.data() + tdef_page::free_space, free_space_field(buffer.size(), k));
        // The last page's next is 0, which ends the chain for read_pages.
        put_u32(page.data() + tdef_page::next, k + 1 < pages.size() ? pages[k + 1] : 0);
        file.write(pages[k], page);
    }
}

namespace {

// The definition's pages joined (see tdef.hpp), cut to its length, with the free-space field of
// each page.
std::vector<uint8_t> read_pages(page_file& file, uint32_t first_page,
                                std::vector<std::pair<uint32_t, uint16_t>>& free_fields) {
    std::vector<uint8_t> out;
    uint32_t page_no = first_page;
    // Page 0 is refused because a next of 0 marks the end of the chain and could never be
    // followed.
    if (page_no == 0) damaged("table definition on page 0");
    if (page_no >= file.page_count()) damaged("table definition past the file end", page_no);
    for (int guard = 0; page_no != 0; ++guard) {
        if (guard > tdef_page::max_pages) damaged("table definition longer than 64 pages", first_page);
        if (page_no >= file.page_count()) damaged("table definition continues past the file end", page_no);
        const uint8_t* page = file.view(page_no);
        if (page[tdef_page::type] != tdef_page::type_value) damaged("table definition page type", page_no);
        if (page[tdef_page::version] != tdef_page::version_value) damaged("table definition page version", page_no);
        free_fields.emplace_back(page_no, get_u16(page + tdef_page::free_space));
        uint32_t next = get_u32(page + tdef_page::next);
        // The first page is taken whole, because the buffer begins with its header. Continuation
        // pages add only what follows their 8-byte header.
        if (out.empty()) {
            out.assign(page, page + page_size);
        } else {
            out.insert(out.end(), page + tdef_page::continuation_header, page + page_size);
        }
        page_no = next;
    }
    // The joined bytes hold at least one full page, so reading the 4-byte length at 0x08 stays in
    // range.
    const uint32_t length = get_u32(out.data() + head::buffer_length);
    // Three conditions must hold: the length covers the header, it fits in the bytes read, and the
    // chain has exactly the number of pages that length needs. Extra or missing pages in the chain
    // count as damage.
    if (length < head::length || length > out.size() || tdef_page_count(length) != free_fields.size())
        damaged("table definition length", first_page);
    out.resize(length);
    return out;
}

}  // namespace

// Returns the joined buffer only. It neither decodes it nor checks the free-space fields, unlike
// read_tdef.
std::vector<uint8_t> read_tdef_buffer(page_file& file, uint32_t first_page) {
    std::vector<std::pair<uint32_t, uint16_t>> free_fields;
    return read_pages(file, first_page, free_fields);
}

tdef read_tdef(page_file& file, uint32_t first_page) {
    std::vector<std::pair<uint32_t, uint16_t>> free_fields;
    const std::vector<uint8_t> buffer = read_pages(file, first_page, free_fields);
    tdef def = decode_tdef(buffer);
    // Checked once the length is known good: a wrong length shows in the free space too.
    for (std::size_t k = 0; k < free_fields.size(); ++k)
        if (free_fields[k].second != free_space_field(buffer.size(), k))
            damaged("table definition free space", free_fields[k].first);
    return def;
}

}  // namespace jet
