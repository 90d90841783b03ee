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

TEST(IndexFixtures, EveryStoredKeyIsOurKeyInOurOrder) {
    VKP_REQUIRE_SHARED(shared);
    index_test::coverage cov;
    for (const auto& entry : std::filesystem::directory_iterator(shared / "fixtures" / "access")) {
        if (entry.path().extension() != ".mdb") continue;
        index_test::expect_indexes_match_rows(entry.path(), cov);
    }
    // The fixtures' indexes hold text, Long, Byte, dates, binary and GUIDs and a multi-page
    // tree (the other types are covered by the key vectors); a fixture set without them would
    // prove nothing.
    for (jet::column_type t : {jet::column_type::text, jet::column_type::long_integer, jet::column_type::byte,
                               jet::column_type::date_time, jet::column_type::binary, jet::column_type::guid}) {
        EXPECT_TRUE(cov.types.count(t)) << int(t);
    }
    EXPECT_GT(cov.multi_page, 0u);
    std::printf("checked %zu indexes, %zu entries, %zu multi-page trees, types:", cov.indexes, cov.entries,
                cov.multi_page);
    for (auto t : cov.types) std::printf(" %d", int(t));
    std::printf("\n");
}

}  // namespace

namespace {

// The same proof on the Access 2010 files: text keys in the General sort order (emoji
// included), composite and multi-page indexes, unique and ignore-nulls indexes.
TEST(IndexFixtures, AccdbStoredKeysAreOurKeysInTheGeneralSortOrder) {
    VKP_REQUIRE_SHARED(shared);
    index_test::coverage cov;
    for (const char* name :
         {"indexes-fixedTextTestV2010.accdb", "emoticons-testEmoticonsV2010.accdb",
          "multipage-index-compIndexTestV2010.accdb", "unique-ignorenulls-testIndexPropertiesV2010.accdb",
          "multitable-fk-indexTestV2010.accdb", "numeric-fixedNumericTestV2010.accdb", "types-testV2010.accdb",
          "types-testV2007.accdb", "extdate-extDateTestV2019.accdb", "empty-V2016.accdb"}) {
        SCOPED_TRACE(name);
        index_test::expect_indexes_match_rows(shared / "fixtures" / "access-accdb" / name, cov);
    }
    EXPECT_TRUE(cov.types.count(jet::column_type::text));
    EXPECT_GT(cov.multi_page, 0u);
    std::printf("checked %zu indexes, %zu entries, %zu multi-page trees\n", cov.indexes, cov.entries, cov.multi_page);
}

}  // namespace
