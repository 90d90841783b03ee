// Round trips of the single on-disk structures: header page, text forms, table definitions,
// property blobs, usage maps; and how damage to them is reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <fstream>
#include <iterator>

#include "jet/data_page.hpp"
#include "jet/database.hpp"
#include "jet/header_page.hpp"
#include "jet/index_access.hpp"
#include "jet/jet_bytes.hpp"
#include "jet/jet_errors.hpp"
#include "jet/jet_types.hpp"
#include "jet/property_blob.hpp"
#include "jet/tdef.hpp"
#include "jet/text_codec.hpp"
#include "jet/usage_map.hpp"
#include "support/test_env.hpp"

using namespace jet;

TEST(JetFormat, HeaderPageRoundTripsWithItsMaskAndPassword) {
    struct header_case {
        double created;
        std::string password;
    };
    for (const auto& c : std::vector<header_case>{{38143.546, ""}, {45000.25, "secret"}, {1.5, "pässwörd"}}) {
        header_info in;
        in.created = c.created;
        in.password = c.password;
        std::array<uint8_t, page_size> page{};
        build_header_page(in, page);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(page.data() + 4)), "Standard Jet DB");
        header_info out = read_header_page(page);
        EXPECT_EQ(out.version, 1u);
        EXPECT_EQ(out.code_page, 1252);
        EXPECT_EQ(out.sort_order, 0x0409);
        EXPECT_DOUBLE_EQ(out.created, c.created);
        EXPECT_EQ(out.password, c.password);
    }
    std::array<uint8_t, page_size> junk{};
    EXPECT_THROW(read_header_page(junk), jet_error);
}

TEST(JetFormat, TextFormsAndCompressionToggles) {
    struct text_case {
        std::string text;
        bool compress;
        std::size_t stored;
    };
    const std::vector<text_case> cases = {
        {"", false, 0},
        {"ab", false, 4},
        {"abc", true, 5},
        {"Grüße", true, 7},
        {"日本", false, 4},
        {"\xF0\x9F\x98\x80", false, 4},
        {std::string(1024, 'a'), true, 1026},
        {std::string(1025, 'a'), false, 2050},
        // Longer texts are scanned eight bytes at a time: other characters and NUL bytes
        // inside and across those words.
        {"abcdefgh\xC3\xA9ijklmnop", true, 19},
        {std::string("abcdefgh\0ijklmnopqrst", 21), false, 42},
        {std::string("ab\0d\xC3\xA9ghijklmnop", 16), false, 30},
        {std::string("abcd\xC3\xA9g\0ijklmnop", 16), false, 30},
        {"note 12 \xE2\x80\x94 lorem ipsum dolor sit amet \xF0\x9F\x98\x80 end; Zo\xC3\xAB", false, 96},
    };
    for (const auto& c : cases) {
        bool latin1 = false;
        std::size_t units = measure_text(c.text, latin1);
        bool compress = latin1 && units >= 3 && units <= 1024;
        EXPECT_EQ(compress, c.compress) << c.text.substr(0, 20);
        EXPECT_EQ(stored_text_size(units, compress), c.stored) << c.text.substr(0, 20);
        std::vector<uint8_t> bytes(stored_text_size(units, compress));
        encode_text(c.text, compress, bytes.data());
        EXPECT_EQ(decode_text(bytes), c.text);
        // A text of ASCII bytes only (NUL included) is written without a second look at its
        // bytes, to the same stored form.
        bool ascii = false;
        EXPECT_EQ(measure_text(c.text, latin1, ascii), units);
        const bool all_ascii = std::all_of(c.text.begin(), c.text.end(), [](char ch) { return (ch & 0x80) == 0; });
        EXPECT_EQ(ascii, all_ascii) << c.text.substr(0, 20);
        if (ascii) {
            std::vector<uint8_t> direct(bytes.size());
            encode_ascii_text(c.text, compress, direct.data());
            EXPECT_EQ(direct, bytes) << c.text.substr(0, 20);
        }
    }
    // Access switches modes inside one value: 00 toggles between 1-byte and 2-byte characters.
    const uint8_t mixed[] = {0xFF, 0xFE, 'a', 'b', 0x00, 0xE5, 0x65, 0x2C, 0x67, 0x00, 'c'};
    EXPECT_EQ(decode_text(mixed), "ab日本c");
    // One-byte units above 0x7F, and surrogates in the two-byte runs: a pair is one character,
    // a surrogate without its partner (also one cut off by a switch to one-byte units) is U+FFFD.
    const std::vector<std::pair<std::vector<uint8_t>, std::string>> surrogates = {
        {{0xFF, 0xFE, 'c', 0xE9, 0x00, 0x3D, 0xD8, 0x42, 0xDE, 0x00, 'x'}, "c\xC3\xA9\xF0\x9F\x99\x82x"},
        {{0xFF, 0xFE, 0x00, 0x3D, 0xD8, 0x00, 'x'}, "\xEF\xBF\xBDx"},
        {{0xFF, 0xFE, 'a', 0x00, 0x42, 0xDE, 0x3D, 0xD8}, "a\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& [stored, text] : surrogates) EXPECT_EQ(decode_text(stored), text);
    // Invalid UTF-8 becomes U+FFFD instead of being dropped or read out of bounds.
    std::string bad = "x\xC3";
    bool latin1 = true;
    EXPECT_EQ(measure_text(bad, latin1), 2u);
    EXPECT_FALSE(latin1);
}

TEST(JetFormat, TableDefinitionRoundTripsOverSeveralPages) {
    vkp::test::scratch_dir dir;
    tdef def;
    def.row_count = 1234;
    def.auto_number = 99;
    def.owned_map = 0x0601;
    def.free_map = 0x0602;
    for (int k = 0; k < 200; ++k) {
        tdef_column c;
        c.type = uint8_t(k % 2 ? column_type::text : column_type::long_integer);
        c.number = uint16_t(k);
        c.var_index = uint16_t(k / 2);
        c.flags = k % 2 ? column_flag::updatable : uint8_t(column_flag::fixed | column_flag::updatable);
        c.length = k % 2 ? 100 : 4;
        c.fixed_offset = uint16_t(4 * (k / 2));
        c.name = "a rather long column name number " + std::to_string(k);
        def.columns.push_back(c);
    }
    def.max_columns = 200;
    def.var_columns = 100;
    tdef_real_index ri;
    ri.columns[0] = 0;
    ri.orders[0] = 1;
    ri.root_page = 77;
    ri.usage_map = 0x0603;
    ri.flags = 0x89;
    def.real_indexes.push_back(ri);
    tdef_logical_index li;
    li.name = "PrimaryKey";
    li.index_type = 1;
    def.logical_indexes.push_back(li);
    def.lv_maps.push_back({3, 0x0604, 0x0605});
    auto bytes = encode_tdef(def);
    ASSERT_GT(tdef_page_count(bytes.size()), 2u);
    page_file file(dir / "tdef.bin", page_file::mode::create_new);
    file.allocate_page();  // page 0 is never a table definition
    EXPECT_THROW(read_tdef_buffer(file, 0), jet_error);
    std::vector<uint32_t> pages;
    for (std::size_t k = 0; k < tdef_page_count(bytes.size()); ++k) pages.push_back(file.allocate_page());
    write_tdef_pages(file, pages, bytes);
    auto back_bytes = read_tdef_buffer(file, pages[0]);
    // Equal past the page header (free space and next-page pointer belong to the page).
    ASSERT_EQ(back_bytes.size(), bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin() + 8, bytes.end(), back_bytes.begin() + 8));
    tdef back = decode_tdef(back_bytes);
    // Read with the checks of every page (type, version, free space).
    EXPECT_EQ(read_tdef(file, pages[0]).columns.size(), 200u);
    EXPECT_EQ(back.row_count, 1234u);
    EXPECT_EQ(back.auto_number, 99u);
    ASSERT_EQ(back.columns.size(), 200u);
    EXPECT_EQ(back.columns[199].name, def.columns[199].name);
    EXPECT_EQ(back.columns[198].fixed_offset, def.columns[198].fixed_offset);
    ASSERT_EQ(back.real_indexes.size(), 1u);
    EXPECT_EQ(back.real_indexes[0].root_page, 77u);
    EXPECT_EQ(back.real_indexes[0].flags, 0x89);
    EXPECT_EQ(back.logical_indexes.at(0).name, "PrimaryKey");
    ASSERT_EQ(back.lv_maps.size(), 1u);
    EXPECT_EQ(back.lv_maps[0].free_map, 0x0605u);
    // A cut definition is refused, not read past its end.
    EXPECT_THROW(decode_tdef(std::span<const uint8_t>(bytes.data(), 300)), jet_error);
}

TEST(JetFormat, PropertyBlobsRoundTrip) {
    std::vector<property_set> sets(2);
    sets[1].object = "Amount";
    sets[1].properties = {text_property("DefaultValue", "0"), bool_property("Required", true)};
    auto blob = encode_property_blob(sets);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(blob.data()), 3), "MR2");
    auto back = decode_property_blob(blob);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].object, "Amount");
    ASSERT_EQ(back[1].properties.size(), 2u);
    EXPECT_EQ(back[1].properties[0].name, "DefaultValue");
    EXPECT_EQ(property_text(back[1].properties[0]), "0");
    EXPECT_EQ(back[1].properties[1].data, std::vector<uint8_t>{1});
    blob.resize(blob.size() - 3);
    EXPECT_THROW(decode_property_blob(blob), jet_error);
}

TEST(JetFormat, UsageMapsListTheirPagesInlineAndByReference) {
    vkp::test::scratch_dir dir;
    page_file file(dir / "maps.bin", page_file::mode::create_new);
    for (int k = 0; k < 3; ++k) file.allocate_page();
    map_row_store maps(file);
    reference_map_writer ref(file, maps);
    const std::vector<uint32_t> listed = {5, 6, 40000, 70000};
    for (uint32_t p : listed) ref.add(p);
    ref.flush();
    maps.flush();
    file.flush();
    std::vector<uint32_t> seen;
    for_each_mapped_page(file, ref.row_pointer(), [&](uint32_t p) { seen.push_back(p); });
    EXPECT_EQ(seen, listed);
    std::array<uint8_t, map_row_length> inline_row = empty_inline_map();
    inline_row[1] = 8;     // start page 8
    inline_row[5] = 0x05;  // pages 8 and 10
    seen.clear();
    for_each_mapped_page(file, inline_row, [&](uint32_t p) { seen.push_back(p); });
    EXPECT_EQ(seen, (std::vector<uint32_t>{8, 10}));
}

TEST(JetFormat, DateTimeTextOfOleDates) {
    struct date_case {
        double date;
        const char* text;
    };
    const date_case cases[] = {
        {0.0, "1899-12-30 00:00:00"},
        {37834.75, "2003-08-01 18:00:00"},
        {-1.25, "1899-12-29 06:00:00"},
        // A time that rounds up to midnight is the start of the next calendar day, also before
        // 1899-12-30 where the fraction counts forward from the start of the day.
        {-2.99999999999, "1899-12-29 00:00:00"},
        {37834.99999999999, "2003-08-02 00:00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(date_time_text(c.date), c.text) << c.date;
}

namespace {

// A small file of the engine's own, with every structure the reader checks: a table with rows
// on a data page, a memo chained over LVAL pages, a text index of several leaves under a node
// page, usage maps and its catalog row.
struct damage_sample {
    std::string bytes;
    uint32_t pages = 0;
    uint32_t tdef = 0;           // the table's definition
    uint32_t data = 0;           // its data page
    uint32_t chain = 0;          // the first LVAL page of the chained memo
    uint32_t owned_map = 0;      // row pointer of the table's owned-pages map
    uint32_t bitmap = 0;         // that map's bitmap page
    uint32_t index_root = 0;     // the text index's root, a node page
    uint32_t index_leaf = 0;     // one of its leaves
    uint32_t catalog = 0;        // the MSysObjects page with the table's row
    std::size_t catalog_id = 0;  // where on that page the row's Id is
    std::size_t tdef_length = 0;
    std::size_t real_index_blocks = 0;  // where the 52-byte real index blocks start

    uint8_t* page(uint32_t n) { return reinterpret_cast<uint8_t*>(bytes.data()) + std::size_t(n) * page_size; }
    // Where row r of a data page starts.
    std::size_t row_start(uint32_t n, uint16_t r) { return get_u16(page(n) + 14 + 2 * r) & 0x1FFF; }
};

damage_sample build_damage_sample(const std::filesystem::path& path) {
    {
        auto db = database::create(path);
        table_def def;
        def.name = "t";
        def.columns.resize(3);
        def.columns[0].name = "id";
        def.columns[0].type = column_type::long_integer;
        def.columns[1].name = "name";
        def.columns[1].type = column_type::text;
        def.columns[1].size = 200;
        def.columns[2].name = "notes";
        def.columns[2].type = column_type::memo;
        index_def pk;
        pk.name = "PrimaryKey";
        pk.primary = pk.unique = pk.required = true;
        pk.columns = {{0, true}};
        index_def by_name;
        by_name.name = "by_name";
        by_name.columns = {{1, true}};
        def.indexes = {pk, by_name};
        table& t = db->create_table(def);
        const std::string memo(10000, 'm');  // three LVAL pages, chained
        for (int k = 0; k < 200; ++k) {
            // Keys that differ early: prefix compression leaves them long.
            const std::string name = std::to_string(1000 + k) + " is a name long enough to fill index pages";
            value_ref row[] = {value_ref::of_int(k), value_ref::of_text(name),
                               k == 0 ? value_ref::of_text(memo) : value_ref::null()};
            t.append(row);
        }
        db->close();
    }
    damage_sample s;
    std::ifstream in(path, std::ios::binary);
    s.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    s.pages = uint32_t(s.bytes.size() / page_size);
    auto db = database::open(path, true);
    for (const auto& info : db->tables())
        if (info.name == "t") s.tdef = info.tdef_page;
    page_file file(path, page_file::mode::read_only);
    const tdef def = decode_tdef(read_tdef_buffer(file, s.tdef));
    s.tdef_length = get_u32(s.page(s.tdef) + 8);
    // After the header, a 12-byte count block per real index, a 25-byte block per column and
    // the column names (2-byte length and UTF-16).
    s.real_index_blocks = 0x3F + 12 * def.real_indexes.size() + 25 * def.columns.size();
    for (const auto& c : def.columns) s.real_index_blocks += 2 + 2 * c.name.size();
    s.owned_map = def.owned_map;
    s.bitmap = get_u32(s.page(def.owned_map >> 8) + s.row_start(def.owned_map >> 8, uint8_t(def.owned_map)) + 1);
    for (const auto& ri : def.real_indexes)
        if (s.page(ri.root_page)[0] == 0x03) s.index_root = ri.root_page;
    // The MSysObjects row of the table: its Id (the definition's page) at the Id column's
    // place in the fixed area, after the row's 2-byte column count.
    const tdef objects = decode_tdef(read_tdef_buffer(file, 2));
    std::size_t id_offset = 0;
    for (const auto& c : objects.columns)
        if (c.name == "Id") id_offset = 2 + c.fixed_offset;
    for (uint32_t n = 1; n < s.pages; ++n) {
        uint8_t* p = s.page(n);
        if (p[0] == 0x01 && get_u32(p + 4) == s.tdef) s.data = n;
        // A chain page: one row, a whole chunk behind its next pointer.
        if (p[0] == 0x01 && get_u32(p + 4) == lval_owner && get_u16(p + 12) == 1 &&
            s.row_start(n, 0) == page_size - max_page_row && s.chain == 0)
            s.chain = n;
        if (p[0] == 0x04 && get_u32(p + 4) == s.tdef && s.index_leaf == 0) s.index_leaf = n;
        if (p[0] == 0x01 && get_u32(p + 4) == 2) {
            for (uint16_t r = 0; r < get_u16(p + 12); ++r) {
                const std::size_t at = s.row_start(n, r) + id_offset;
                if (get_u32(p + at) == s.tdef) {
                    s.catalog = n;
                    s.catalog_id = at;
                }
            }
        }
    }
    return s;
}

// Opens the file and reads everything the reader can: every row of every table, every index.
void read_everything(const std::filesystem::path& path) {
    auto db = database::open(path, true);
    for (const auto& info : std::vector<table_info>(db->tables())) {
        table* t = db->find_table(info.name);
        t->for_each_row([](const std::vector<value>&) {});
        for (const auto& ix : t->def().indexes)
            open_index_reader(*t, ix.name).walk([](const index_entry&) { return true; });
    }
}

}  // namespace

// Each structure of a file the engine wrote, damaged one field at a time: the reader stops at
// the check that failed and names it with the page, never reading on past the damage.
TEST(JetFormat, DamageReportsNameTheCheckAndThePage) {
    vkp::test::scratch_dir dir;
    damage_sample original = build_damage_sample(dir / "damage.mdb");
    ASSERT_NE(original.tdef, 0u);
    ASSERT_NE(original.data, 0u);
    ASSERT_NE(original.chain, 0u);
    ASSERT_NE(original.bitmap, 0u);
    ASSERT_NE(original.index_root, 0u);
    ASSERT_NE(original.index_leaf, 0u);
    ASSERT_NE(original.catalog, 0u);
    ASSERT_NO_THROW(read_everything(dir / "damage.mdb"));

    struct damage_case {
        const char* structure;
        std::string check;
        // Damages the sample; returns the page the error names.
        std::function<uint32_t(damage_sample&)> damage;
    };
    const auto& o = original;
    const std::vector<damage_case> cases = {
        // Page 0.
        {"header version", "database header page version", [](damage_sample& s) { return s.page(0)[1] = 0x02, 0u; }},
        {"header constant", "database header constant", [](damage_sample& s) { return s.page(0)[0x1A] ^= 0x01, 0u; }},
        {"header trailer", "database header trailer", [](damage_sample& s) { return s.page(0)[0x9C] = '5', 0u; }},
        // The table's definition.
        {"tdef page type", "table definition page type",
         [&](damage_sample& s) { return s.page(o.tdef)[0] = 0x01, o.tdef; }},
        {"tdef version", "table definition page version",
         [&](damage_sample& s) { return s.page(o.tdef)[1] = 0x00, o.tdef; }},
        {"tdef free space", "table definition free space",
         [&](damage_sample& s) {
             return put_u16(s.page(o.tdef) + 2, uint16_t(get_u16(s.page(o.tdef) + 2) + 1)), o.tdef;
         }},
        {"tdef length", "table definition length",
         [&](damage_sample& s) { return put_u32(s.page(o.tdef) + 8, uint32_t(o.tdef_length + 1)), o.tdef; }},
        {"tdef magic", "table definition magic",
         [&](damage_sample& s) { return put_u32(s.page(o.tdef) + 0x0C, 1626), o.tdef; }},
        {"tdef flags", "table definition flags", [&](damage_sample& s) { return s.page(o.tdef)[0x18] = 0x00, o.tdef; }},
        {"tdef table type", "table definition table type",
         [&](damage_sample& s) { return s.page(o.tdef)[0x28] = 'X', o.tdef; }},
        // More columns than the definition holds: the blocks after the real ones are no columns.
        {"tdef column count", "table definition column magic",
         [&](damage_sample& s) { return put_u16(s.page(o.tdef) + 0x2D, 2000), o.tdef; }},
        {"tdef max column count", "table definition column number past the max column count",
         [&](damage_sample& s) { return put_u16(s.page(o.tdef) + 0x29, 1), o.tdef; }},
        // The first column block follows the two real indexes' 12-byte blocks.
        {"tdef column magic", "table definition column magic",
         [&](damage_sample& s) { return put_u32(s.page(o.tdef) + 0x3F + 24 + 1, 1623), o.tdef; }},
        {"tdef real index magic", "table definition real index magic",
         [&](damage_sample& s) { return put_u32(s.page(o.tdef) + o.real_index_blocks, 1924), o.tdef; }},
        // The logical index blocks follow the two real index blocks.
        {"tdef logical index magic", "table definition logical index magic",
         [&](damage_sample& s) { return put_u32(s.page(o.tdef) + o.real_index_blocks + 2 * 52, 1626), o.tdef; }},
        {"tdef terminator", "table definition terminator",
         [&](damage_sample& s) { return put_u16(s.page(o.tdef) + o.tdef_length - 2, 0), o.tdef; }},
        // Data page.
        {"data page type", "table page is no data page",
         [&](damage_sample& s) { return s.page(o.data)[0] = 0x02, o.data; }},
        {"data page version", "data page version", [&](damage_sample& s) { return s.page(o.data)[1] = 0x00, o.data; }},
        {"data page owner", "table page owned by another table",
         [&](damage_sample& s) { return put_u32(s.page(o.data) + 4, 2), o.data; }},
        {"data page free space", "data page free space",
         [&](damage_sample& s) {
             return put_u16(s.page(o.data) + 2, uint16_t(get_u16(s.page(o.data) + 2) - 1)), o.data;
         }},
        {"data page row count", "data page row count",
         [&](damage_sample& s) { return put_u16(s.page(o.data) + 12, 0xFFFF), o.data; }},
        // The first row starting inside the page header.
        {"data page row offset", "data page row offset",
         [&](damage_sample& s) { return put_u16(s.page(o.data) + 14, 1), o.data; }},
        // Usage maps.
        {"usage map type", "usage map type",
         [&](damage_sample& s) {
             return s.page(o.owned_map >> 8)[s.row_start(o.owned_map >> 8, uint8_t(o.owned_map))] = 0x07,
                                                                           o.owned_map >> 8;
         }},
        {"usage map bitmap page", "usage map bitmap page header",
         [&](damage_sample& s) { return s.page(o.bitmap)[1] = 0x00, o.bitmap; }},
        // Long values: the chain's pointer to its next page, the LVAL page's owner.
        {"LVAL pointer", "long value pointer past the file end",
         [&](damage_sample& s) {
             return put_u32(s.page(o.chain) + s.row_start(o.chain, 0), make_row_pointer(o.pages + 3, 0)), o.pages + 3;
         }},
        {"LVAL owner", "long value page owner",
         [&](damage_sample& s) { return put_u32(s.page(o.chain) + 4, o.tdef), o.chain; }},
        // Index pages.
        {"index page type", "index page of an unknown type",
         [&](damage_sample& s) { return s.page(o.index_root)[0] = 0x02, o.index_root; }},
        {"index page version", "index page version",
         [&](damage_sample& s) { return s.page(o.index_leaf)[1] = 0x00, o.index_leaf; }},
        {"index page reserved", "index page reserved bytes",
         [&](damage_sample& s) { return s.page(o.index_leaf)[8] = 0x01, o.index_leaf; }},
        {"index page free space", "index page free space",
         [&](damage_sample& s) {
             return put_u16(s.page(o.index_leaf) + 2, uint16_t(get_u16(s.page(o.index_leaf) + 2) + 1)), o.index_leaf;
         }},
        {"index page owner", "index page owned by another table",
         [&](damage_sample& s) { return put_u32(s.page(o.index_leaf) + 4, 2), o.index_leaf; }},
        // The catalog row's Id no longer leads to the table's definition.
        {"catalog row", "table definition past the file end",
         [&](damage_sample& s) { return put_u32(s.page(o.catalog) + o.catalog_id, o.pages + 5), o.pages + 5; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.structure);
        damage_sample damaged = original;
        const uint32_t page = c.damage(damaged);
        auto damaged_path = dir / "damaged.mdb";
        std::ofstream(damaged_path, std::ios::binary | std::ios::trunc)
            .write(damaged.bytes.data(), std::streamsize(damaged.bytes.size()));
        try {
            read_everything(damaged_path);
            ADD_FAILURE() << "the damage went unnoticed";
        } catch (const jet_format_error& e) {
            EXPECT_EQ(e.check(), c.check);
            EXPECT_EQ(e.page(), page);
            EXPECT_EQ(std::string(e.what()),
                      "Unrecognized database format '" + c.check + " (page " + std::to_string(page) + ")'.");
            EXPECT_EQ(e.number(), 3343);
        }
    }
}

// Page writes are gathered before they reach the file: whatever the order of writes, rewrites
// and reads in between, every page read back (before and after close) is the last one written.
TEST(JetFormat, PageFileReadsAndKeepsTheLastWriteOfEveryPage) {
    struct pattern {
        const char* name;
        std::vector<uint32_t> writes;  // page numbers, in order; a page's n-th write stores n
    };
    std::vector<uint32_t> forward, backward, mixed, late;
    for (uint32_t p = 0; p < 150; ++p) forward.push_back(p);  // more than one buffer's worth
    for (uint32_t p = 0; p < 150; p += 5) {
        for (uint32_t q : {p + 1, p + 3, p + 4, p + 2, p}) late.push_back(q);  // taken early, written late
        if (p % 40 == 20) late.push_back(p - 20);                              // below the buffered pages
    }
    for (uint32_t p = 150; p-- > 0;) backward.push_back(p);
    for (uint32_t p = 0; p < 150; ++p) {
        mixed.push_back(p);
        if (p % 7 == 3) mixed.push_back(p / 2);     // rewrites, inside and before the buffered run
        if (p % 11 == 5) mixed.push_back(149 - p);  // a page further on, then the run goes on
    }
    for (const pattern& c :
         {pattern{"forward", forward}, pattern{"backward", backward}, pattern{"mixed", mixed}, pattern{"late", late}}) {
        SCOPED_TRACE(c.name);
        vkp::test::scratch_dir dir;
        auto path = dir / "pages.bin";
        std::vector<uint8_t> last(150, 0);
        auto expect_page = [&](const uint8_t* bytes, uint32_t p) {
            EXPECT_EQ(bytes[0], uint8_t(p)) << "page " << p;
            EXPECT_EQ(bytes[page_size - 1], last[p]) << "page " << p;
        };
        {
            page_file file(path, page_file::mode::create_new, 8);
            for (uint32_t p = 0; p < 150; ++p) file.allocate_page();
            std::array<uint8_t, page_size> page{};
            for (std::size_t k = 0; k < c.writes.size(); ++k) {
                uint32_t p = c.writes[k];
                page.fill(++last[p]);
                page[0] = uint8_t(p);
                file.write(p, page);
                if (k % 5 == 0) expect_page(file.view(c.writes[k / 2]), c.writes[k / 2]);
            }
            for (uint32_t p = 0; p < 150; ++p) expect_page(file.view(p), p);
            file.close();
        }
        EXPECT_EQ(std::filesystem::file_size(path), 150 * page_size);
        page_file reread(path, page_file::mode::read_only, 8);
        for (uint32_t p = 0; p < 150; ++p) expect_page(reread.view(p), p);
    }
}
