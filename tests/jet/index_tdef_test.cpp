// The index blocks and usage maps a table definition records after the trees are written.
#include <gtest/gtest.h>

#include <algorithm>

#include "jet/index_tdef.hpp"
#include "support/test_env.hpp"

namespace {

TEST(IndexTdef, UsageMapsListExactlyTheTreePages) {
    vkp::test::scratch_dir dir;
    jet::page_file file(dir / "maps.mdb", jet::page_file::mode::create_new);
    for (int i = 0; i < 20; ++i) file.allocate_page();
    jet::map_row_store maps(file);
    const std::vector<std::vector<uint32_t>> cases = {{}, {13}, {9, 10, 11, 300}, {5, 900, 40000, 70000}};
    std::vector<uint32_t> pointers;
    for (const auto& pages : cases) pointers.push_back(jet::write_index_map(file, maps, pages));
    maps.flush();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::vector<uint32_t> listed;
        jet::for_each_mapped_page(file, pointers[i], [&](uint32_t p) { listed.push_back(p); });
        EXPECT_EQ(listed, cases[i]);
    }
}

TEST(IndexTdef, BlocksRoundTripThroughTheTableDefinition) {
    jet::table_def def;
    def.columns.resize(3);
    const char* names[] = {"ID", "Name", "When"};
    const jet::column_type types[] = {jet::column_type::long_integer, jet::column_type::text,
                                      jet::column_type::date_time};
    for (int i = 0; i < 3; ++i) {
        def.columns[i].name = names[i];
        def.columns[i].type = types[i];
    }
    def.indexes = {{"PrimaryKey", {{0, true}}, true, true, false, false},
                   {"Name", {{1, true}, {2, false}}, false, false, true, false},
                   {"ById", {{0, true}}, false, false, false, false}};
    jet::tdef disk;
    for (uint16_t i = 0; i < 3; ++i) {
        jet::tdef_column c;
        c.type = uint8_t(def.columns[i].type);
        c.number = i;
        c.name = def.columns[i].name;
        c.flags = jet::column_flag::updatable | (i == 1 ? 0 : jet::column_flag::fixed);
        c.length = i == 1 ? 100 : 8;
        disk.columns.push_back(c);
    }
    disk.max_columns = 3;
    disk.var_columns = 1;
    jet::index_plan plan = jet::plan_indexes(def);
    std::vector<jet::index_result> results(plan.real.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        results[i].root_page = uint32_t(50 + i);
        results[i].distinct_keys = uint32_t(7 + i);
    }
    std::vector<uint32_t> maps = {0x601, 0x602, 0x603};
    jet::fill_tdef_indexes(disk, def, plan, results, maps);
    jet::tdef back = jet::decode_tdef(jet::encode_tdef(disk));
    ASSERT_EQ(back.real_indexes.size(), 3u);
    EXPECT_EQ(back.real_indexes[0].flags, 0x89);
    EXPECT_EQ(back.real_indexes[1].flags, 0x82);  // ignore nulls
    EXPECT_EQ(back.real_indexes[1].columns[1], 2);
    EXPECT_EQ(back.real_indexes[1].orders[1], 0);
    EXPECT_EQ(back.real_indexes[2].root_page, 52u);
    EXPECT_EQ(back.real_indexes[2].usage_map, 0x603u);
    EXPECT_EQ(back.real_indexes[2].distinct_keys, 9u);
    ASSERT_EQ(back.logical_indexes.size(), 3u);
    EXPECT_EQ(back.logical_indexes[0].name, "ById");
    EXPECT_EQ(back.logical_indexes[2].name, "PrimaryKey");
    EXPECT_EQ(back.logical_indexes[2].index_type, 1);
    EXPECT_EQ(back.logical_indexes[2].real_number, 0u);
}

}  // namespace
