/*
 * Test-side reader of Jet files that does not depend on the writer's data structures. mdb_file
 * loads the whole file into memory and serves it as 4096-byte pages. table() parses a table
 * definition, including its chained continuation pages, into column layouts and real and logical
 * indexes. map_pages() decodes a usage map into page numbers, rows() rebuilds each row's values
 * from the data pages in a table's map, and tables() lists the catalog rows of Type 1.
 * expect_indexes_match_rows combines these: for every listed table and real index it recomputes
 * each row's key, sorts the keys, and requires the stored B-tree to hold exactly those entries in
 * that order, to find each one again, and to use only pages from its own map.
 */
#include "index_fixture_reader.hpp"

#include <cstring>
#include <fstream>
#include <stdexcept>

#include "jet/jet_bytes.hpp"
#include "jet/index_key.hpp"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>

namespace index_test {
namespace {

// Surrogates are joined only when a high unit is followed by a low one; an unpaired surrogate is
// encoded alone as three bytes. Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
// which is written as four bytes.
std::string utf16_to_utf8(const std::u16string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        uint32_t cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// A value that starts FF FE is in the compressed form. The bytes after the marker are one-byte
// characters until a 0 byte switches to two-byte little-endian units, and the next 0 switches
// back. Example: FF FE 41 42 00 3A 26 decodes to "AB" followed by U+263A. Any other value is plain
// little-endian UTF-16, and an odd final byte is dropped.
std::u16string decode_text(const uint8_t* p, std::size_t len) {
    std::u16string s;
    if (len >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        bool compressed = true;
        for (std::size_t i = 2; i < len;) {
            if (p[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                s += char16_t(p[i++]);
            } else {
                // A single leftover byte in two-byte mode is dropped.
                if (i + 1 >= len) break;
                s += char16_t(p[i] | (p[i + 1] << 8));
                i += 2;
            }
        }
        return s;
    }
    for (std::size_t i = 0; i + 1 < len; i += 2) s += char16_t(p[i] | (p[i + 1] << 8));
    return s;
}

// A name is a 16-bit byte length followed by that many bytes of UTF-16. p is advanced past both,
// because column names and logical index names are stored back to back.
std::string read_name(const uint8_t*& p) {
    uint16_t len = jet::get_u16(p);
    std::u16string s;
    for (uint16_t i = 0; i + 1 < len; i += 2) s += char16_t(p[2 + i] | (p[3 + i] << 8));
    p += 2 + len;
    return utf16_to_utf8(s);
}

}  // namespace

mdb_file::mdb_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // An unreadable path throws, so the calling test fails instead of checking an empty buffer.
    if (!in) throw std::runtime_error("cannot open " + path.string());
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Page n starts at n * 4096. A number at or past page_count throws, so a bad page pointer in the
// file fails the test instead of reading outside bytes_.
const uint8_t* mdb_file::page(uint32_t n) const {
    if (n >= page_count()) throw std::runtime_error("page past the end");
    return bytes_.data() + std::size_t(n) * 4096;
}

jet::index_page_reader mdb_file::page_reader() const {
    // The callback captures this, so the mdb_file must outlive any index_reader built from it.
    return [this](uint32_t n, uint8_t* out) { std::memcpy(out, page(n), 4096); };
}

table_info mdb_file::table(uint32_t tdef_page) const {
    std::vector<uint8_t> buf(page(tdef_page), page(tdef_page) + 4096);
    // The next-page number at offset 4 links continuation pages until it reads 0. Each
    // continuation is appended without its 8-byte header, so the offsets below can run across page
    // boundaries within one buffer.
    for (uint32_t next = jet::get_u32(buf.data() + 4); next != 0;) {
        const uint8_t* p = page(next);
        buf.insert(buf.end(), p + 8, p + 4096);
        next = jet::get_u32(p + 4);
    }
    const uint8_t* b = buf.data();
    table_info t;
    t.tdef = tdef_page;
    t.rows = jet::get_u32(b + 0x10);
    uint16_t ncols = jet::get_u16(b + 0x2D);
    uint32_t nlogical = jet::get_u32(b + 0x2F);
    uint32_t nreal = jet::get_u32(b + 0x33);
    t.owned_map = jet::get_u32(b + 0x37);
    // Column entries begin after the fixed header and 12 bytes per real index. Each column entry
    // is 25 bytes.
    const uint8_t* p = b + 0x3F + 12 * nreal;
    struct raw_col {
        jet::column_def def;
        column_layout layout;
    };
    std::vector<raw_col> cols(ncols);
    for (auto& c : cols) {
        c.def.type = jet::column_type(p[0]);
        c.layout.number = jet::get_u16(p + 5);
        c.layout.var_slot = jet::get_u16(p + 7);
        c.def.precision = p[11];
        c.def.scale = p[12];
        // Text columns: LCID (2), 0, sort-order version (1 = General) at 11.
        if (c.def.type == jet::column_type::text || c.def.type == jet::column_type::memo)
            c.def.sort_order = p[14] == 1 ? jet::text_sort_order::general : jet::text_sort_order::general_legacy;
        // In the flags byte, bit 0 marks a fixed-length column and bit 2 an auto-number column.
        c.layout.fixed = (p[15] & 0x01) != 0;
        c.def.auto_number = (p[15] & 0x04) != 0;
        c.layout.fixed_offset = jet::get_u16(p + 21);
        c.def.size = jet::get_u16(p + 23);
        p += 25;
    }
    // The column names follow all the column entries, in the same order.
    for (auto& c : cols) c.def.name = read_name(p);
    std::vector<std::size_t> order(ncols);
    for (std::size_t i = 0; i < ncols; ++i) order[i] = i;
    // Columns are sorted by their stored number, so t.def.columns and t.layout follow
    // column-number order. The index column numbers below are mapped to positions in this sorted
    // list.
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b2) { return cols[a].layout.number < cols[b2].layout.number; });
    for (std::size_t i : order) {
        t.def.columns.push_back(cols[i].def);
        t.layout.push_back(cols[i].layout);
    }
    for (uint32_t i = 0; i < nreal; ++i) {
        real_index r;
        // Each real index entry holds 10 three-byte column slots starting at +4. 0xFFFF marks an
        // unused slot, and bit 0 of a slot's third byte means ascending. The whole entry is 52
        // bytes.
        for (int k = 0; k < 10; ++k) {
            uint16_t num = jet::get_u16(p + 4 + 3 * k);
            if (num == 0xFFFF) continue;
            jet::index_column ic;
            for (std::size_t j = 0; j < t.layout.size(); ++j) {
                if (t.layout[j].number == num) ic.column = uint16_t(j);
            }
            ic.ascending = (p[4 + 3 * k + 2] & 0x01) != 0;
            r.columns.push_back(ic);
        }
        r.map = jet::get_u32(p + 34);
        r.root = jet::get_u32(p + 38);
        r.flags = p[46];
        t.real.push_back(r);
        p += 52;
    }
    // Logical index entries are 28 bytes each, and their names follow all of them.
    for (uint32_t i = 0; i < nlogical; ++i) {
        logical_index l;
        l.real = jet::get_u32(p + 8);
        l.type = p[23];
        t.logical.push_back(l);
        p += 28;
    }
    for (auto& l : t.logical) l.name = read_name(p);
    return t;
}

std::vector<uint32_t> mdb_file::map_pages(uint32_t ptr) const {
    // The pointer packs a page number in its upper 24 bits and a row number in its low 8. A row
    // runs from its own slot offset (low 13 bits) to the start of row n-1, or to the page end for
    // row 0.
    const uint8_t* dp = page(ptr >> 8);
    uint8_t rn = uint8_t(ptr);
    uint16_t start = jet::get_u16(dp + 14 + 2 * rn) & 0x1FFF;
    uint16_t end = rn == 0 ? 4096 : (jet::get_u16(dp + 14 + 2 * (rn - 1)) & 0x1FFF);
    const uint8_t* m = dp + start;
    std::vector<uint32_t> out;
    // In form 0 the map is inline: a 4-byte first page, then a bitmap in which bit k means page
    // first + k. Example: first 100 with byte 0x05 gives pages 100 and 102.
    if (m[0] == 0) {
        uint32_t first = jet::get_u32(m + 1);
        for (std::size_t bit = 0; bit < std::size_t(end - start - 5) * 8; ++bit) {
            if (m[5 + bit / 8] & (1u << (bit % 8))) out.push_back(first + uint32_t(bit));
        }
    } else {
        // In the other form the map lists 4-byte numbers of bitmap pages. Each bitmap page has a
        // 4-byte header and covers 4092 * 8 = 32736 pages, so bit b of entry i is page i * 32736 +
        // b. Zero entries are skipped.
        for (std::size_t i = 0; 1 + 4 * i + 4 <= std::size_t(end - start); ++i) {
            uint32_t mp = jet::get_u32(m + 1 + 4 * i);
            if (mp == 0) continue;
            const uint8_t* bp = page(mp);
            for (std::size_t bit = 0; bit < 4092 * 8; ++bit) {
                if (bp[4 + bit / 8] & (1u << (bit % 8))) out.push_back(uint32_t(i * 4092 * 8 + bit));
            }
        }
    }
    return out;
}

std::vector<row> mdb_file::rows(const table_info& t) const {
    std::vector<row> out;
    uint16_t nvar_cols = 0;
    for (const auto& l : t.layout) nvar_cols += l.fixed ? 0 : 1;
    for (uint32_t pg : map_pages(t.owned_map)) {
        if (pg >= page_count()) continue;
        const uint8_t* dp = page(pg);
        // A page is used only if its type byte is 0x01 and its owner field at offset 4 is this
        // table's definition page, so stale or foreign pages listed in the map are ignored.
        if (dp[0] != 0x01 || jet::get_u32(dp + 4) != t.tdef) continue;
        uint16_t nrows = jet::get_u16(dp + 12);
        for (uint16_t rn = 0; rn < nrows; ++rn) {
            uint16_t raw = jet::get_u16(dp + 14 + 2 * rn);
            // Slots with bit 0x8000 set produce no row.
            if (raw & 0x8000) continue;
            const uint8_t* rp = dp;
            uint16_t start = raw & 0x1FFF;
            uint16_t end = rn == 0 ? 4096 : (jet::get_u16(dp + 14 + 2 * (rn - 1)) & 0x1FFF);
            // With bit 0x4000 set, the slot holds a 4-byte pointer to the row's real location.
            // That pointer is followed one step.
            if (raw & 0x4000) {
                uint32_t ptr = jet::get_u32(dp + start);
                rp = page(ptr >> 8);
                uint8_t r2 = uint8_t(ptr);
                start = jet::get_u16(rp + 14 + 2 * r2) & 0x1FFF;
                end = r2 == 0 ? 4096 : (jet::get_u16(rp + 14 + 2 * (r2 - 1)) & 0x1FFF);
            }
            const uint8_t* r = rp + start;
            std::size_t len = end - start;
            // A row is read from both ends. The column count is at the front. At the back are a
            // null mask of (cols + 7) / 8 bytes (2 bytes for 10 columns), then the variable-column
            // count, then the variable offsets read backwards.
            uint16_t row_cols = jet::get_u16(r);
            std::size_t m = (row_cols + 7) / 8;
            const uint8_t* mask = r + len - m;
            uint16_t nvar = 0;
            if (nvar_cols) nvar = jet::get_u16(r + len - m - 2);
            auto var_off = [&](std::size_t i) { return jet::get_u16(r + len - m - 4 - 2 * i); };
            row out_row;
            out_row.page = pg;
            out_row.number = uint8_t(rn);
            for (std::size_t c = 0; c < t.def.columns.size(); ++c) {
                const auto& def = t.def.columns[c];
                const auto& lay = t.layout[c];
                jet::value v;
                // A set mask bit means present. For booleans the bit is the value itself, so a
                // boolean is never null here.
                bool present = lay.number < row_cols && (mask[lay.number / 8] & (1u << (lay.number % 8)));
                if (def.type == jet::column_type::boolean) {
                    v.kind = jet::value_kind::boolean;
                    v.b = present;
                    out_row.values.push_back(v);
                    continue;
                }
                if (!present) {
                    out_row.values.push_back(v);
                    continue;
                }
                const uint8_t* d;
                std::size_t dlen;
                if (lay.fixed) {
                    d = r + 2 + lay.fixed_offset;
                    dlen = def.size;
                } else {
                    // A variable column whose slot lies beyond this row's variable count is read
                    // as null.
                    if (lay.var_slot >= nvar) {
                        out_row.values.push_back(v);
                        continue;
                    }
                    uint16_t a = var_off(lay.var_slot);
                    // A variable column's length is the next offset minus its own.
                    uint16_t b = var_off(lay.var_slot + 1u);
                    d = r + a;
                    dlen = b - a;
                }
                switch (def.type) {
                case jet::column_type::byte:
                    v.kind = jet::value_kind::integer;
                    v.i = d[0];
                    break;
                case jet::column_type::integer:
                    v.kind = jet::value_kind::integer;
                    v.i = int16_t(jet::get_u16(d));
                    break;
                case jet::column_type::long_integer:
                case jet::column_type::complex:
                    v.kind = jet::value_kind::integer;
                    v.i = int32_t(jet::get_u32(d));
                    break;
                case jet::column_type::currency:
                    v.kind = jet::value_kind::currency;
                    v.i = int64_t(jet::get_u64(d));
                    break;
                case jet::column_type::single:
                    v.kind = jet::value_kind::floating;
                    v.d = jet::get_f32(d);
                    break;
                case jet::column_type::double_float:
                    v.kind = jet::value_kind::floating;
                    v.d = jet::get_f64(d);
                    break;
                case jet::column_type::date_time:
                    v.kind = jet::value_kind::date_time;
                    v.d = jet::get_f64(d);
                    break;
                case jet::column_type::text:
                    v.kind = jet::value_kind::text;
                    v.text = utf16_to_utf8(decode_text(d, dlen));
                    break;
                case jet::column_type::binary:
                    v.kind = jet::value_kind::binary;
                    v.bytes.assign(d, d + dlen);
                    break;
                case jet::column_type::guid:
                    v.kind = jet::value_kind::guid;
                    v.bytes.assign(d, d + 16);
                    break;
                case jet::column_type::big_integer:
                    v.kind = jet::value_kind::integer;
                    v.i = int64_t(jet::get_u64(d));
                    break;
                case jet::column_type::date_time_ext: {
                    // 19 digits of days since 0001-01-01, ':', 19 digits of 100-ns ticks.
                    int64_t days = 0, ticks = 0;
                    for (int k = 0; k < 19; ++k) days = days * 10 + (d[k] - '0');
                    for (int k = 20; k < 39; ++k) ticks = ticks * 10 + (d[k] - '0');
                    v.kind = jet::value_kind::date_time_ext;
                    // 864,000,000,000 is the number of 100-ns ticks in a day: 86,400 seconds times
                    // 10,000,000.
                    v.i = days * 864'000'000'000 + ticks;
                    break;
                }
                case jet::column_type::numeric:
                    v.kind = jet::value_kind::decimal;
                    // The sign is the top bit of the first byte. Each 64-bit half is assembled
                    // from two 32-bit words, with the higher word first.
                    v.dec.negative = d[0] & 0x80;
                    v.dec.scale = def.scale;
                    v.dec.high = (uint64_t(jet::get_u32(d + 1)) << 32) | jet::get_u32(d + 5);
                    v.dec.low = (uint64_t(jet::get_u32(d + 9)) << 32) | jet::get_u32(d + 13);
                    break;
                default: break;  // memo, OLE: not indexable, left null
                }
                out_row.values.push_back(v);
            }
            out.push_back(std::move(out_row));
        }
    }
    return out;
}

std::vector<std::pair<std::string, uint32_t>> mdb_file::tables() const {
    // Page 2 is the catalog. Its Id, Name and Type columns are located by name, so their order
    // does not matter.
    table_info cat = table(2);
    std::size_t id = 0, name = 0, type = 0;
    for (std::size_t i = 0; i < cat.def.columns.size(); ++i) {
        if (cat.def.columns[i].name == "Id") id = i;
        if (cat.def.columns[i].name == "Name") name = i;
        if (cat.def.columns[i].name == "Type") type = i;
    }
    std::vector<std::pair<std::string, uint32_t>> out;
    for (const row& r : rows(cat)) {
        if (r.values[type].i != 1) continue;
        // Only the low 24 bits of Id are kept, and they are used as the table's definition page.
        out.emplace_back(r.values[name].text, uint32_t(r.values[id].i) & 0x00FFFFFF);
    }
    return out;
}

// Every field is copied regardless of kind, so make_index_key sees the same kind and payload that
// rows() produced.
std::vector<jet::value_ref> refs(const std::vector<jet::value>& values) {
    std::vector<jet::value_ref> out;
    for (const jet::value& v : values) {
        jet::value_ref r;
        r.kind = v.kind;
        r.b = v.b;
        r.i = v.i;
        r.d = v.d;
        r.text = v.text;
        r.bytes = v.bytes;
        r.dec = v.dec;
        out.push_back(r);
    }
    return out;
}

// Renders bytes as "41 0A ", so a failed assertion prints the differing key bytes.
std::string key_hex(const std::string& bytes) {
    std::string out;
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}

void expect_indexes_match_rows(const std::filesystem::path& path, coverage& cov) {
    index_test::mdb_file file(path);
    for (const auto& [name, tdef] : file.tables()) {
        SCOPED_TRACE(path.filename().string() + " " + name);
        index_test::table_info t = file.table(tdef);
        std::vector<index_test::row> rows = file.rows(t);
        for (std::size_t ri = 0; ri < t.real.size(); ++ri) {
            const index_test::real_index& real = t.real[ri];
            SCOPED_TRACE("real index " + std::to_string(ri));
            jet::index_def def;
            def.columns = real.columns;
            std::vector<jet::index_entry> expected;
            std::string key;
            for (const index_test::row& r : rows) {
                std::vector<jet::value_ref> vals = index_test::refs(r.values);
                bool all_null = true;
                for (const auto& ic : def.columns) {
                    // A boolean column never counts as null, which matches rows() always giving
                    // booleans a value.
                    if (!vals[ic.column].is_null() || t.def.columns[ic.column].type == jet::column_type::boolean)
                        all_null = false;
                }
                // Indexes with flag bit 0x02 leave out rows whose key columns are all null; other
                // indexes keep such rows.
                if ((real.flags & 0x02) && all_null) continue;
                jet::make_index_key(key, t.def, def, vals, file.format());
                expected.push_back({key, r.page, r.number, 0});
            }
            // Sorting with index_entry's own ordering gives the order in which the tree walk must
            // return entries.
            std::sort(expected.begin(), expected.end());
            for (const auto& ic : def.columns) cov.types.insert(t.def.columns[ic.column].type);

            jet::index_reader reader(file.page_reader(), real.root);
            std::vector<jet::index_entry> stored;
            reader.walk([&](const jet::index_entry& e) {
                stored.push_back(e);
                return true;
            });
            // The sizes are asserted first, so the loop below cannot index past the shorter
            // vector.
            ASSERT_EQ(stored.size(), expected.size());
            for (std::size_t i = 0; i < stored.size(); ++i) {
                ASSERT_EQ(key_hex(stored[i].key), key_hex(expected[i].key)) << "entry " << i;
                ASSERT_EQ(stored[i].page, expected[i].page) << "entry " << i;
                ASSERT_EQ(stored[i].row, expected[i].row) << "entry " << i;
            }
            for (const jet::index_entry& e : expected) {
                // find returns pointers packed as page << 8 | row. The expected row must be among
                // them, since a key may match several rows.
                std::vector<uint32_t> found = reader.find(e.key);
                EXPECT_NE(std::find(found.begin(), found.end(), (e.page << 8) | e.row), found.end());
            }
            std::vector<uint32_t> pages = reader.pages();
            std::vector<uint32_t> mapped = file.map_pages(real.map);
            // Every page the tree uses must appear in that index's own usage map.
            for (uint32_t p : pages) EXPECT_NE(std::find(mapped.begin(), mapped.end(), p), mapped.end()) << p;
            if (pages.size() > 1) ++cov.multi_page;
            ++cov.indexes;
            cov.entries += stored.size();
        }
    }
}

}  // namespace index_test
