// Round trips of the single on-disk structures: header page, text forms, table definitions,
// property blobs, usage maps; and how damage to them is reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>

#include "jet/data_page.hpp"
#include "jet/database.hpp"
#include "jet/header_page.hpp"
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
    }
    // Access switches modes inside one value: 00 toggles between 1-byte and 2-byte characters.
    const uint8_t mixed[] = {0xFF, 0xFE, 'a', 'b', 0x00, 0xE5, 0x65, 0x2C, 0x67, 0x00, 'c'};
    EXPECT_EQ(decode_text(mixed), "ab日本c");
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

// A damaged data page is reported by the check that failed and the page's number.
TEST(JetFormat, DamageReportsNameTheCheckAndThePage) {
    struct damage_case {
        std::size_t offset;
        uint16_t value;
        std::string check;
    };
    const std::vector<damage_case> cases = {
        {12, 0xFFFF, "data page row count"},   // more row slots than a page holds
        {14, 0x0001, "data page row offset"},  // the first row starting inside the page header
    };
    vkp::test::scratch_dir dir;
    auto path = dir / "damage.mdb";
    {
        auto db = database::create(path);
        table_def def;
        def.name = "t";
        column_def id;
        id.name = "id";
        id.type = column_type::long_integer;
        def.columns = {id};
        table& t = db->create_table(def);
        for (int k = 0; k < 3; ++k) {
            value_ref row[] = {value_ref::of_int(k)};
            t.append(row);
        }
        db->close();
    }
    std::ifstream in(path, std::ios::binary);
    const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The last data page that holds rows of a table (not long values).
    std::size_t target = 0;
    for (std::size_t page = 1; (page + 1) * page_size <= original.size(); ++page) {
        const auto* p = reinterpret_cast<const uint8_t*>(original.data() + page * page_size);
        if (p[0] == 0x01 && get_u32(p + 4) != lval_owner && get_u16(p + 12) > 0) target = page;
    }
    ASSERT_NE(target, 0u);
    for (const auto& c : cases) {
        std::string damaged = original;
        auto* p = reinterpret_cast<uint8_t*>(damaged.data() + target * page_size);
        put_u16(p + c.offset, c.value);
        auto damaged_path = dir / "damaged.mdb";
        std::ofstream(damaged_path, std::ios::binary | std::ios::trunc)
            .write(damaged.data(), std::streamsize(damaged.size()));
        try {
            auto db = database::open(damaged_path, true);
            for (const auto& info : std::vector<table_info>(db->tables()))
                if (table* t = db->find_table(info.name)) t->for_each_row([](const std::vector<value>&) {});
            ADD_FAILURE() << c.check << ": the damage went unnoticed";
        } catch (const jet_format_error& e) {
            EXPECT_EQ(e.check(), c.check);
            EXPECT_EQ(e.page(), target);
            EXPECT_EQ(std::string(e.what()),
                      "Unrecognized database format '" + c.check + " (page " + std::to_string(target) + ")'.");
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
