#include "jet/tdef.hpp"

#include <cstring>

#include "jet/jet_bytes.hpp"
#include "jet/jet_errors.hpp"
#include "jet/text_codec.hpp"

namespace jet {

namespace {

constexpr std::size_t header_length = 0x3F;
constexpr std::size_t column_block = 25;
constexpr std::size_t real_index_block = 52;
constexpr std::size_t logical_index_block = 28;
constexpr std::size_t continuation_header = 8;

void put_name(std::vector<uint8_t>& out, const std::string& name) {
    auto bytes = utf16le_bytes(name);
    std::size_t at = out.size();
    out.resize(at + 2 + bytes.size());
    put_u16(out.data() + at, uint16_t(bytes.size()));
    std::memcpy(out.data() + at + 2, bytes.data(), bytes.size());
}

[[noreturn]] void damaged() { throw jet_error(jet_error_code::unrecognized_format, "table definition"); }

struct reader {
    std::span<const uint8_t> buf;
    std::size_t pos;
    const uint8_t* take(std::size_t n) {
        if (pos + n > buf.size()) damaged();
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
    std::vector<uint8_t> out(header_length, 0);
    uint8_t* h = out.data();
    h[0] = 0x02;
    h[1] = 0x01;
    put_u32(h + 0x0C, tdef_magic);
    put_u32(h + 0x10, def.row_count);
    put_u32(h + 0x14, def.auto_number);
    h[0x18] = 0x01;
    h[0x28] = def.table_type;
    put_u16(h + 0x29, def.max_columns);
    put_u16(h + 0x2B, def.var_columns);
    put_u16(h + 0x2D, uint16_t(def.columns.size()));
    put_u32(h + 0x2F, uint32_t(def.logical_indexes.size()));
    put_u32(h + 0x33, uint32_t(def.real_indexes.size()));
    put_u32(h + 0x37, def.owned_map);
    put_u32(h + 0x3B, def.free_map);
    for (const auto& ri : def.real_indexes) {
        uint8_t b[12] = {};
        put_u32(b, ri.unknown);
        put_u32(b + 4, ri.distinct_keys);
        out.insert(out.end(), b, b + 12);
    }
    for (const auto& c : def.columns) {
        uint8_t b[column_block] = {};
        b[0] = c.type;
        put_u32(b + 1, tdef_magic);
        put_u16(b + 5, c.number);
        put_u16(b + 7, c.var_index);
        put_u16(b + 9, c.other_index);
        std::memcpy(b + 11, c.misc, 4);
        b[15] = c.flags;
        b[16] = c.ext_flags;
        put_u16(b + 21, c.fixed_offset);
        put_u16(b + 23, c.length);
        out.insert(out.end(), b, b + column_block);
    }
    for (const auto& c : def.columns) put_name(out, c.name);
    for (const auto& ri : def.real_indexes) {
        uint8_t b[real_index_block] = {};
        put_u32(b, 1923);
        for (std::size_t k = 0; k < 10; ++k) {
            put_u16(b + 4 + 3 * k, ri.columns[k]);
            b[6 + 3 * k] = ri.columns[k] == 0xFFFF ? 0 : ri.orders[k];
        }
        put_u32(b + 34, ri.usage_map);
        put_u32(b + 38, ri.root_page);
        b[46] = ri.flags;
        out.insert(out.end(), b, b + real_index_block);
    }
    for (const auto& li : def.logical_indexes) {
        uint8_t b[logical_index_block] = {};
        put_u32(b, tdef_magic);
        put_u32(b + 4, li.number);
        put_u32(b + 8, li.real_number);
        b[12] = li.fk_type;
        put_u32(b + 13, li.fk_index);
        put_u32(b + 17, li.fk_table);
        b[21] = li.cascade_updates;
        b[22] = li.cascade_deletes;
        b[23] = li.index_type;
        out.insert(out.end(), b, b + logical_index_block);
    }
    for (const auto& li : def.logical_indexes) put_name(out, li.name);
    for (const auto& lv : def.lv_maps) {
        uint8_t b[10];
        put_u16(b, lv.column);
        put_u32(b + 2, lv.owned_map);
        put_u32(b + 6, lv.free_map);
        out.insert(out.end(), b, b + 10);
    }
    out.push_back(0xFF);
    out.push_back(0xFF);
    put_u32(out.data() + 8, uint32_t(out.size()));
    return out;
}

tdef decode_tdef(std::span<const uint8_t> buffer) {
    if (buffer.size() < header_length || buffer[0] != 0x02) damaged();
    const uint8_t* h = buffer.data();
    tdef def;
    def.row_count = get_u32(h + 0x10);
    def.auto_number = get_u32(h + 0x14);
    def.table_type = h[0x28];
    def.max_columns = get_u16(h + 0x29);
    def.var_columns = get_u16(h + 0x2B);
    uint16_t columns = get_u16(h + 0x2D);
    uint32_t logical = get_u32(h + 0x2F);
    uint32_t real = get_u32(h + 0x33);
    def.owned_map = get_u32(h + 0x37);
    def.free_map = get_u32(h + 0x3B);
    if (real > 64 || logical > 64) damaged();
    reader r{buffer, header_length};
    def.real_indexes.resize(real);
    for (auto& ri : def.real_indexes) {
        const uint8_t* b = r.take(12);
        ri.unknown = get_u32(b);
        ri.distinct_keys = get_u32(b + 4);
    }
    def.columns.resize(columns);
    for (auto& c : def.columns) {
        const uint8_t* b = r.take(column_block);
        c.type = b[0];
        c.number = get_u16(b + 5);
        c.var_index = get_u16(b + 7);
        c.other_index = get_u16(b + 9);
        std::memcpy(c.misc, b + 11, 4);
        c.flags = b[15];
        c.ext_flags = b[16];
        c.fixed_offset = get_u16(b + 21);
        c.length = get_u16(b + 23);
    }
    for (auto& c : def.columns) c.name = r.name();
    for (auto& ri : def.real_indexes) {
        const uint8_t* b = r.take(real_index_block);
        for (std::size_t k = 0; k < 10; ++k) {
            ri.columns[k] = get_u16(b + 4 + 3 * k);
            ri.orders[k] = b[6 + 3 * k];
        }
        ri.usage_map = get_u32(b + 34);
        ri.root_page = get_u32(b + 38);
        ri.flags = b[46];
    }
    def.logical_indexes.resize(logical);
    for (auto& li : def.logical_indexes) {
        const uint8_t* b = r.take(logical_index_block);
        li.number = get_u32(b + 4);
        li.real_number = get_u32(b + 8);
        li.fk_type = b[12];
        li.fk_index = get_u32(b + 13);
        li.fk_table = get_u32(b + 17);
        li.cascade_updates = b[21];
        li.cascade_deletes = b[22];
        li.index_type = b[23];
    }
    for (auto& li : def.logical_indexes) li.name = r.name();
    while (r.pos + 2 <= buffer.size()) {
        uint16_t col = get_u16(buffer.data() + r.pos);
        if (col == 0xFFFF || r.pos + 10 > buffer.size()) break;
        const uint8_t* b = r.take(10);
        def.lv_maps.push_back({col, get_u32(b + 2), get_u32(b + 6)});
    }
    return def;
}

std::size_t tdef_page_count(std::size_t length) {
    if (length <= page_size) return 1;
    std::size_t rest = length - page_size;
    return 1 + (rest + (page_size - continuation_header) - 1) / (page_size - continuation_header);
}

void write_tdef_pages(page_file& file, std::span<const uint32_t> pages, std::span<const uint8_t> buffer) {
    if (pages.size() != tdef_page_count(buffer.size())) throw jet_error(jet_error_code::io_error);
    std::size_t pos = 0;
    for (std::size_t k = 0; k < pages.size(); ++k) {
        std::array<uint8_t, page_size> page{};
        std::size_t used;
        if (k == 0) {
            used = std::min(buffer.size(), page_size);
            std::memcpy(page.data(), buffer.data(), used);
            pos = used;
        } else {
            std::size_t n = std::min(buffer.size() - pos, page_size - continuation_header);
            std::memcpy(page.data() + continuation_header, buffer.data() + pos, n);
            pos += n;
            used = continuation_header + n;
        }
        page[0] = 0x02;
        page[1] = 0x01;
        std::size_t free = page_size - used;
        put_u16(page.data() + 2, uint16_t(free >= 8 ? free - 8 : 0));
        put_u32(page.data() + 4, k + 1 < pages.size() ? pages[k + 1] : 0);
        file.write(pages[k], page);
    }
}

std::vector<uint8_t> read_tdef_buffer(page_file& file, uint32_t first_page) {
    std::vector<uint8_t> out;
    uint32_t page_no = first_page;
    if (page_no == 0) damaged();
    for (int guard = 0; page_no != 0; ++guard) {
        if (guard > 64 || page_no >= file.page_count()) damaged();
        const uint8_t* page = file.view(page_no);
        if (page[0] != 0x02) damaged();
        uint32_t next = get_u32(page + 4);
        if (out.empty()) {
            out.assign(page, page + page_size);
        } else {
            out.insert(out.end(), page + continuation_header, page + page_size);
        }
        page_no = next;
    }
    uint32_t length = get_u32(out.data() + 8);
    if (length >= header_length && length <= out.size()) out.resize(length);
    return out;
}

}  // namespace jet
