// Proof of the key encoding and of the reader against files Microsoft Access wrote: for every
// real index of every table (system tables too) of every fixture, the keys our encoder makes
// from the rows, ordered by (key, row pointer), are exactly the entries Access stored, in the
// order our walk yields them; and every row is found by a lookup of its key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "index_fixture_reader.hpp"
#include "jet/index_key.hpp"
#include "jet/index_reader.hpp"
#include "support/test_env.hpp"

namespace {

std::string hex(const std::string& bytes) {
    std::string out;
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}

struct coverage {
    std::set<jet::column_type> types;
    std::size_t indexes = 0;
    std::size_t entries = 0;
    std::size_t multi_page = 0;
};

void check_file(const std::filesystem::path& path, coverage& cov) {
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
                    if (!vals[ic.column].is_null() || t.def.columns[ic.column].type == jet::column_type::boolean) all_null = false;
                }
                if ((real.flags & 0x02) && all_null) continue;
                jet::make_index_key(key, t.def, def, vals);
                expected.push_back({key, r.page, r.number, 0});
            }
            std::sort(expected.begin(), expected.end());
            for (const auto& ic : def.columns) cov.types.insert(t.def.columns[ic.column].type);

            jet::index_reader reader(file.page_reader(), real.root);
            std::vector<jet::index_entry> stored;
            reader.walk([&](const jet::index_entry& e) {
                stored.push_back(e);
                return true;
            });
            ASSERT_EQ(stored.size(), expected.size());
            for (std::size_t i = 0; i < stored.size(); ++i) {
                ASSERT_EQ(hex(stored[i].key), hex(expected[i].key)) << "entry " << i;
                ASSERT_EQ(stored[i].page, expected[i].page) << "entry " << i;
                ASSERT_EQ(stored[i].row, expected[i].row) << "entry " << i;
            }
            for (const jet::index_entry& e : expected) {
                std::vector<uint32_t> found = reader.find(e.key);
                EXPECT_NE(std::find(found.begin(), found.end(), (e.page << 8) | e.row), found.end());
            }
            std::vector<uint32_t> pages = reader.pages();
            std::vector<uint32_t> mapped = file.map_pages(real.map);
            for (uint32_t p : pages) EXPECT_NE(std::find(mapped.begin(), mapped.end(), p), mapped.end()) << p;
            if (pages.size() > 1) ++cov.multi_page;
            ++cov.indexes;
            cov.entries += stored.size();
        }
    }
}

TEST(IndexFixtures, EveryStoredKeyIsOurKeyInOurOrder) {
    VKP_REQUIRE_SHARED(shared);
    coverage cov;
    for (const auto& entry : std::filesystem::directory_iterator(shared / "fixtures" / "access")) {
        if (entry.path().extension() != ".mdb") continue;
        check_file(entry.path(), cov);
    }
    // The fixtures' indexes hold text, Long, Byte, dates, binary and GUIDs and a multi-page
    // tree (the other types are covered by the key vectors); a fixture set without them would
    // prove nothing.
    for (jet::column_type t : {jet::column_type::text, jet::column_type::long_integer,
                               jet::column_type::byte, jet::column_type::date_time,
                               jet::column_type::binary, jet::column_type::guid}) {
        EXPECT_TRUE(cov.types.count(t)) << int(t);
    }
    EXPECT_GT(cov.multi_page, 0u);
    std::printf("checked %zu indexes, %zu entries, %zu multi-page trees, types:", cov.indexes,
                cov.entries, cov.multi_page);
    for (auto t : cov.types) std::printf(" %d", int(t));
    std::printf("\n");
}

}  // namespace
