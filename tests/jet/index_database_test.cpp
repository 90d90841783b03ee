// Databases written with indexes: after close every index of every table - the catalog's own
// indexes too - holds exactly its rows in key order (checked by the independent reader of the
// index tests), mdb-schema shows the indexes, mdbtools and mdb-reader still read the rows, a
// refused row leaves every index exact, and the indexes read back as defined.
#include <gtest/gtest.h>

#include <random>

#include "index_fixture_reader.hpp"
#include "jet/database.hpp"
#include "jet/index_access.hpp"
#include "jet/jet_errors.hpp"
#include "jet_test_defs.hpp"
#include "support/jet_test_readers.hpp"
#include "support/test_env.hpp"

namespace {

using jet::column_type;
using jet::value_ref;

using jet_test::col;
using jet_test::idx;

// Builds People with eight indexes: single-column keys on each type, two-column keys (ScoreActive,
// SmallTiny) and a primary key. Column 0 is auto-numbered, so each row below passes null for it,
// and the primary-key lookups later expect the IDs to run from 1 to rows.
jet::table_def people_def() {
    jet::table_def def;
    def.name = "People";
    def.columns = {col("ID", column_type::long_integer), col("Name", column_type::text, 100),
                   col("Born", column_type::date_time),  col("Score", column_type::double_float),
                   col("Active", column_type::boolean),  col("Code", column_type::guid),
                   col("Amount", column_type::currency), col("Small", column_type::integer),
                   col("Tiny", column_type::byte),       col("Blob", column_type::binary, 20)};
    def.columns[0].auto_number = true;
    def.indexes = {idx("PrimaryKey", {0}, true),
                   idx("Name", {1}, false, true),
                   idx("Born", {2}),
                   idx("ScoreActive", {3, 4}),
                   idx("Code", {5}),
                   idx("Amount", {6}),
                   idx("SmallTiny", {7, 8}),
                   idx("Blob", {9})};
    // Born's only key column is descending. Both the reread check and the "(\"born\" DESC)" string
    // expected from mdb-schema depend on this flag surviving the round trip.
    def.indexes[2].columns[0].ascending = false;
    return def;
}

// Jet 4 with General (legacy) text keys, Access 2010 with General ones.
class WrittenIndexes : public ::testing::TestWithParam<jet::jet_format> {};

}  // namespace

// Each parameterised test runs once per format. The naming lambda turns the two formats into "mdb"
// and "accdb2010" so a failure shows which file format broke.
INSTANTIATE_TEST_SUITE_P(IndexDatabase, WrittenIndexes,
                         ::testing::Values(jet::jet_format::jet4, jet::jet_format::ace14),
                         [](const auto& info) { return info.param == jet::jet_format::jet4 ? "mdb" : "accdb2010"; });

namespace {

TEST_P(WrittenIndexes, MatchTheRowsAndReadersShowThem) {
    VKP_REQUIRE_SHARED(shared);
    vkp::test::scratch_dir dir;
    const auto path = dir / (GetParam() == jet::jet_format::jet4 ? "indexed.mdb" : "indexed.accdb");
    // 3000 rows are enough that at least one index needs more than one page, which the
    // cov.multi_page check below requires.
    const int rows = 3000;
    {
        jet::create_options options;
        options.format = GetParam();
        auto db = jet::database::create(path, options);
        jet::table& people = db->create_table(people_def());
        jet::table_def other;
        other.name = "Other";
        other.columns = {col("K", column_type::text, 20), col("V", column_type::long_integer)};
        other.indexes = {idx("K", {0})};
        jet::table& other_table = db->create_table(other);
        // The fixed seed of 11 makes names, GUIDs and numbers identical on every run, so a failure
        // can be repeated.
        std::mt19937 rng(11);
        std::vector<std::string> names;
        for (int i = 0; i < rows; ++i)
            names.push_back("Person " + std::to_string(rng() % 100000) + " #" + std::to_string(i));
        for (int i = 0; i < rows; ++i) {
            jet::guid_bytes g{};
            for (auto& b : g) b = uint8_t(rng());
            uint8_t blob[5] = {uint8_t(i), uint8_t(i >> 8), 1, 2, 3};
            // Born takes only 500 distinct dates, giving many duplicate keys. Score is null
            // whenever i % 7 == 0, which puts nulls into the ScoreActive key. The blob length
            // cycles through 1 to 5 bytes.
            std::vector<value_ref> row = {value_ref::null(),
                                          value_ref::of_text(names[i]),
                                          value_ref::of_date(30000 + i % 500 + 0.25),
                                          i % 7 ? value_ref::of_double(double(rng() % 100) / 4) : value_ref::null(),
                                          value_ref::of_bool(i % 2),
                                          value_ref::of_guid(g),
                                          value_ref::of_currency(int64_t(rng() % 2000000) - 1000000),
                                          value_ref::of_int(int(rng() % 200) - 100),
                                          value_ref::of_int(rng() % 256),
                                          value_ref::of_binary(std::span<const uint8_t>(blob, 1 + i % 5))};
            people.append(row);
            // K takes only the 50 values k0 to k49, so Other's index holds 60 rows under each key.
            std::string k = "k" + std::to_string(i % 50);
            other_table.append(std::vector<value_ref>{value_ref::of_text(k), value_ref::of_int(i)});
        }
        // A duplicate name (differing in case only) is refused and leaves nothing behind.
        std::string dup = names[5];
        // Upper-casing names[5] yields a name that differs from a stored one only in case. The
        // test requires the unique Name index to refuse it.
        for (auto& c : dup) c = char(std::toupper(static_cast<unsigned char>(c)));
        std::vector<value_ref> refused = {
            value_ref::null(), value_ref::of_text(dup), value_ref::null(), value_ref::null(), value_ref::of_bool(false),
            value_ref::null(), value_ref::null(),       value_ref::null(), value_ref::null(), value_ref::null()};
        try {
            people.append(refused);
            ADD_FAILURE() << "duplicate accepted";
        } catch (const jet::jet_error& e) {
            // The refusal must carry error number 3022.
            EXPECT_EQ(e.number(), 3022);
        }
        // An unchanged row count shows the refused row was not stored. The index check after close
        // shows that no index kept an entry for it either.
        EXPECT_EQ(people.row_count(), uint32_t(rows));
        // The database is closed inside this scope, so everything below reads the finished file.
        db->close();
    }

    index_test::coverage cov;
    index_test::expect_indexes_match_rows(path, cov);
    // The lower bound counts People's eight indexes, Other's one and MSysObjects' two. GE rather
    // than EQ leaves room for indexes of other catalog tables.
    EXPECT_GE(cov.indexes, 8u + 1u + 2u);  // People, Other, MSysObjects' two
    EXPECT_GT(cov.multi_page, 0u);

    {
        auto db = jet::database::open(path, true);
        jet::table* t = db->find_table("People");
        ASSERT_NE(t, nullptr);
        const auto& def = t->def();
        ASSERT_EQ(def.indexes.size(), 8u);
        bool primary_seen = false;
        for (const auto& ix : def.indexes) {
            if (ix.name == "PrimaryKey") {
                primary_seen = true;
                EXPECT_TRUE(ix.primary);
                EXPECT_TRUE(ix.unique);
            }
            if (ix.name == "ScoreActive") {
                ASSERT_EQ(ix.columns.size(), 2u);
                EXPECT_EQ(ix.columns[0].column, 3);
                EXPECT_EQ(ix.columns[1].column, 4);
            }
            if (ix.name == "Born") {
                EXPECT_FALSE(ix.columns[0].ascending);
            }
        }
        EXPECT_TRUE(primary_seen);

        // Walk of the name index in key order, lookup of every row by its primary key.
        jet::index_reader by_name = jet::open_index_reader(*t, "name");
        std::size_t n = 0;
        std::string previous;
        by_name.walk([&](const jet::index_entry& e) {
            // The comparison is strict because every name, and so every key, is distinct. previous
            // starts empty, and an empty string sorts before any non-empty key.
            EXPECT_LT(previous, e.key);
            previous = e.key;
            ++n;
            return true;
        });
        EXPECT_EQ(n, std::size_t(rows));
        jet::index_reader by_id = jet::open_index_reader(*t, "PrimaryKey");
        // pk starts at the first index and is replaced by the one flagged primary, so the lookup
        // key is built from the primary key's definition wherever it sits in the list.
        const jet::index_def* pk = &def.indexes[0];
        for (const auto& ix : def.indexes) {
            if (ix.primary) pk = &ix;
        }
        // Samples every 97th ID: 1, 98, 195 up to 2911 (the next, 3008, is past 3000). Each must
        // match exactly one row.
        for (int id = 1; id <= rows; id += 97) {
            jet::value_ref v = jet::value_ref::of_int(id);
            EXPECT_EQ(by_id.find(jet::lookup_key(def, *pk, std::span<const jet::value_ref>(&v, 1))).size(), 1u) << id;
        }
        // 3001 is one past the last auto-number, so this lookup must find nothing.
        jet::value_ref missing = jet::value_ref::of_int(rows + 1);
        EXPECT_TRUE(by_id.find(jet::lookup_key(def, *pk, std::span<const jet::value_ref>(&missing, 1))).empty());
        EXPECT_THROW(jet::open_index_reader(*t, "nope"), jet::jet_error);
    }

    // 2>&1 captures error output in schema.out, so a failure message shows what mdb-schema
    // printed. The expected strings are the lower-cased, quoted names that its postgres output
    // uses.
    auto schema =
        vkp::test::run_command("mdb-schema --indexes " + vkp::test::shell_quote(path.string()) + " postgres 2>&1");
    EXPECT_EQ(schema.status, 0) << schema.out;
    for (const char* name : {"PRIMARY KEY (\"id\")", "UNIQUE INDEX \"people_name_idx\"", "(\"born\" DESC)",
                             "(\"score\", \"active\")", "(\"small\", \"tiny\")", "\"other_k_idx\""}) {
        EXPECT_NE(schema.out.find(name), std::string::npos) << name << "\n" << schema.out;
    }
    // Two outside readers must still see all 3000 People rows, showing that writing indexes left
    // the table data readable.
    auto tools = vkp::test::read_with_mdbtools(path);
    ASSERT_TRUE(tools.ok) << tools.error;
    ASSERT_NE(tools.table("People"), nullptr);
    EXPECT_EQ(tools.table("People")->rows.size(), std::size_t(rows));
    auto reader = vkp::test::read_with_mdb_reader(path);
    ASSERT_TRUE(reader.ok) << reader.error;
    ASSERT_NE(reader.table("People"), nullptr);
    EXPECT_EQ(reader.table("People")->rows.size(), std::size_t(rows));
}

TEST(IndexDatabase, NullInPrimaryKeyIsRefusedAndRowsAlreadyStoredStay) {
    vkp::test::scratch_dir dir;
    const auto path = dir / "pk.mdb";
    {
        auto db = jet::database::create(path);
        jet::table_def def;
        def.name = "T";
        def.columns = {col("A", column_type::long_integer), col("B", column_type::text, 20)};
        // A two-column primary key on (A, B) is enforced as a whole.
        def.indexes = {idx("PrimaryKey", {0, 1}, true)};
        jet::table& t = db->create_table(def);
        t.append(std::vector<value_ref>{value_ref::of_int(1), value_ref::of_text("x")});
        // The same A with a different B is accepted, because only the full (A, B) pair must be
        // unique.
        t.append(std::vector<value_ref>{value_ref::of_int(1), value_ref::of_text("y")});  // partial duplicate
        try {
            t.append(std::vector<value_ref>{value_ref::of_int(2), value_ref::null()});
            ADD_FAILURE() << "null accepted";
        } catch (const jet::jet_error& e) {
            // Both the number and the exact message of the null refusal are checked.
            EXPECT_EQ(e.number(), 3058);
            EXPECT_STREQ(e.what(), "Index or primary key cannot contain a Null value.");
        }
        // (1, "X ") differs from the stored (1, "x") only by case and a trailing space; appending
        // it must throw.
        EXPECT_THROW(t.append(std::vector<value_ref>{value_ref::of_int(1), value_ref::of_text("X ")}), jet::jet_error);
        // Only the two accepted rows remain after both refusals.
        EXPECT_EQ(t.row_count(), 2u);
        db->close();
    }
    index_test::coverage cov;
    index_test::expect_indexes_match_rows(path, cov);
    // At least the two stored rows must appear as index entries.
    EXPECT_GE(cov.entries, 2u);
}

}  // namespace

namespace {

// The system tables' indexes are defined as in the database the Jet engine itself makes
// (columns, orders, flags, logical names and types), and stay exact as tables are added.
TEST(IndexDatabase, SystemTableIndexesAreThoseJetWrites) {
    VKP_REQUIRE_SHARED(shared);
    vkp::test::scratch_dir dir;
    const auto path = dir / "catalog.mdb";
    {
        auto db = jet::database::create(path);
        // Forty tables are created from "Table 39" down to "Table 0", so the catalog's name-keyed
        // indexes receive their entries out of key order. Each table also carries a primary key.
        for (int i = 0; i < 40; ++i) {
            jet::table_def def;
            def.name = "Table " + std::to_string(39 - i);
            def.columns = {col("A", column_type::long_integer)};
            def.indexes = {idx("PrimaryKey", {0}, true)};
            db->create_table(def);
        }
        db->close();
    }
    index_test::mdb_file ours(path);
    // The reference file comes from the shared fixtures and was made by the Jet engine itself.
    index_test::mdb_file jet_made(shared / "fixtures" / "access" / "empty-jet4-adox.mdb");
    // Both files are compared at definition pages 2 to 5. Page 2 is the catalog that tables()
    // reads.
    for (uint32_t tdef : {2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(tdef);
        auto a = ours.table(tdef);
        auto b = jet_made.table(tdef);
        EXPECT_EQ(a.name, b.name);
        ASSERT_EQ(a.real.size(), b.real.size());
        for (std::size_t i = 0; i < a.real.size(); ++i) {
            EXPECT_EQ(a.real[i].flags, b.real[i].flags);
            ASSERT_EQ(a.real[i].columns.size(), b.real[i].columns.size());
            for (std::size_t c = 0; c < a.real[i].columns.size(); ++c) {
                // Column names are compared rather than column numbers, each looked up in its own
                // file's column list, so the comparison does not depend on how each file numbers
                // its columns.
                EXPECT_EQ(a.def.columns[a.real[i].columns[c].column].name,
                          b.def.columns[b.real[i].columns[c].column].name);
                EXPECT_EQ(a.real[i].columns[c].ascending, b.real[i].columns[c].ascending);
            }
        }
        // Logical indexes must match in count, name, the real index they point to, and type.
        ASSERT_EQ(a.logical.size(), b.logical.size());
        for (std::size_t i = 0; i < a.logical.size(); ++i) {
            EXPECT_EQ(a.logical[i].name, b.logical[i].name);
            EXPECT_EQ(a.logical[i].real, b.logical[i].real);
            EXPECT_EQ(a.logical[i].type, b.logical[i].type);
        }
    }
    index_test::coverage cov;
    index_test::expect_indexes_match_rows(path, cov);
    // The bound grows with the 40 created tables, so the catalog indexes must have gained entries
    // as the tables were added.
    EXPECT_GE(cov.entries, 2u * (8 + 40));
}

}  // namespace
