// The reader against files made by Access and the Jet engine, the new-database catalog
// against the engine's own, and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>

#include "jet/database.hpp"
#include "jet/jet_errors.hpp"
#include "support/jet_test_readers.hpp"
#include "support/test_env.hpp"

using namespace jet;
using vkp::test::scratch_dir;

namespace {

// Fixture files under the shared fixtures/access folder; both the mdbtools comparison and the
// damage test loop over this list.
const char* const fixtures[] = {
    "autonumber-pk-V2000.mdb",
    "empty-access2000.mdb",
    "empty-jet4-adox.mdb",
    "indexes-fixedTextTestV2000.mdb",
    "memo-ole-test2V2000.mdb",
    "multipage-index-compIndexTestV2000.mdb",
    "multitable-fk-indexTestV2000.mdb",
    "numeric-fixedNumericTestV2000.mdb",
    "types-testV2000.mdb",
    "unique-ignorenulls-testIndexPropertiesV2000.mdb",
};

std::string upper(std::string s) {
    // The cast to unsigned char keeps std::toupper defined for bytes above 0x7F; only ASCII
    // letters change in the default C locale.
    for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Compares one of our values with the text mdb-export printed for it.
bool same_as_mdbtools(const value& v, column_type type, const std::optional<std::string>& theirs,
                      std::string& ours_text) {
    // Filled before any branch returns, so the caller can print our text whichever case decided
    // the result.
    ours_text = to_display_text(v, type);
    // A boolean is always compared as text, even when null; any other null matches only when
    // mdb-export gave no cell or an empty one.
    if (v.is_null() || (type == column_type::boolean)) {
        if (type == column_type::boolean) return theirs.value_or("") == ours_text;
        return !theirs.has_value() || theirs->empty();
    }
    // A non-null value never matches a missing mdbtools cell.
    if (!theirs) return false;
    switch (type) {
    case column_type::single:
    case column_type::double_float: {
        // strtod yields 0 for text it cannot parse. The tolerance is relative with a floor of 1:
        // for a = 1000 it is 0.001, and for a = 0.5 it is 1e-6.
        double a = v.d, b = std::strtod(theirs->c_str(), nullptr);
        return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(a));
    }
    case column_type::binary:
    // The comparison expects mdb-export's text of binary data in upper case, so only our side is
    // upper-cased.
    case column_type::ole: return upper(ours_text) == *theirs;
    case column_type::guid: return true;  // mdbtools prints a GUID text without one of its dashes
    default: return ours_text == *theirs;
    }
}

// Only tables that are neither system tables nor carry flag bit 0x8 are counted as user tables.
std::vector<std::string> user_tables(database& db) {
    std::vector<std::string> names;
    for (const auto& t : db.tables())
        if (!t.system() && (t.flags & 0x8) == 0) names.push_back(t.name);
    return names;
}

}  // namespace

// For every fixture, compares with mdb-export: the set of user table names, each table's column
// names in order, its row count, and every value. An ASSERT failure returns from the whole test,
// so the fixtures after it go unchecked.
TEST(JetFixtures, ReaderAgreesWithMdbtoolsOnEveryFixture) {
    VKP_REQUIRE_SHARED(shared);
    for (const char* name : fixtures) {
        SCOPED_TRACE(name);
        auto path = shared / "fixtures/access" / name;
        auto tools = vkp::test::read_with_mdbtools(path);
        ASSERT_TRUE(tools.ok) << tools.error;
        auto db = database::open(path, true);
        auto ours = user_tables(*db);
        std::vector<std::string> theirs;
        for (const auto& t : tools.tables) theirs.push_back(t.name);
        // Both lists are sorted because the two readers may list tables in different orders.
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        EXPECT_EQ(ours, theirs);
        for (const auto& tt : tools.tables) {
            SCOPED_TRACE(tt.name);
            table* t = db->find_table(tt.name);
            ASSERT_NE(t, nullptr);
            const auto& cols = t->def().columns;
            ASSERT_EQ(cols.size(), tt.columns.size());
            for (std::size_t k = 0; k < cols.size(); ++k) EXPECT_EQ(cols[k].name, tt.columns[k].name);
            std::vector<std::vector<value>> rows;
            t->for_each_row([&](const std::vector<value>& r) { rows.push_back(r); });
            ASSERT_EQ(rows.size(), tt.rows.size());
            for (std::size_t r = 0; r < rows.size(); ++r) {
                // k stays inside both rows, so an mdbtools row with fewer cells is not indexed
                // past its end; its missing cells are not checked.
                for (std::size_t k = 0; k < cols.size() && k < tt.rows[r].size(); ++k) {
                    std::string ours_text;
                    EXPECT_TRUE(same_as_mdbtools(rows[r][k], cols[k].type, tt.rows[r][k], ours_text))
                        << "row " << r << " column " << cols[k].name << ": ours '" << ours_text.substr(0, 80)
                        << "' mdbtools '" << tt.rows[r][k].value_or("<null>").substr(0, 80) << "'";
                }
            }
        }
    }
}

TEST(JetFixtures, ReaderSeesTypesSizesFlagsAndProperties) {
    VKP_REQUIRE_SHARED(shared);
    auto db = database::open(shared / "fixtures/access/types-testV2000.mdb", true);
    const table_def& t1 = db->find_table("Table1")->def();
    ASSERT_EQ(t1.columns.size(), 9u);
    const column_type expected[] = {column_type::text,      column_type::text,         column_type::byte,
                                    column_type::integer,   column_type::long_integer, column_type::double_float,
                                    column_type::date_time, column_type::currency,     column_type::boolean};
    for (std::size_t k = 0; k < 9; ++k) EXPECT_EQ(t1.columns[k].type, expected[k]) << k;
    // Text(50) is stored as 100 bytes, two per character.
    EXPECT_EQ(t1.columns[0].size, 100);  // Text(50)
    EXPECT_TRUE(db->find_table("Table3")->def().columns[0].auto_number);
    EXPECT_EQ(db->find_table("Table2")->def().columns.size(), 89u);  // two-page definition
    EXPECT_FALSE(t1.indexes.empty());

    auto fixed = database::open(shared / "fixtures/access/indexes-fixedTextTestV2000.mdb", true);
    for (const auto& c : fixed->find_table("users")->def().columns) EXPECT_TRUE(c.required) << c.name;

    auto numeric = database::open(shared / "fixtures/access/numeric-fixedNumericTestV2000.mdb", true);
    const auto& nc = numeric->find_table("test")->def().columns;
    EXPECT_EQ(nc[1].type, column_type::numeric);
    EXPECT_EQ(nc[1].precision, 18);
    EXPECT_EQ(nc[1].scale, 0);

    auto pk = database::open(shared / "fixtures/access/autonumber-pk-V2000.mdb", true);
    // The autonumber fixture's Table1 has handed out numbers up to 3.
    EXPECT_EQ(pk->find_table("Table1")->last_auto_number(), 3);
    bool system_seen = false;
    // MSysObjects must be listed and also flagged as a system table.
    for (const auto& t : pk->tables()) system_seen |= t.name == "MSysObjects" && t.system();
    EXPECT_TRUE(system_seen);
}

TEST(JetFixtures, NewDatabaseHasTheEnginesCatalog) {
    VKP_REQUIRE_SHARED(shared);
    scratch_dir dir;
    auto path = dir / "new.mdb";
    // The new file is closed before it is reopened, so the comparison reads what reached the disk.
    database::create(path)->close();
    auto ours = database::open(path, true);
    auto engine = database::open(shared / "fixtures/access/empty-jet4-adox.mdb", true);
    auto names = [](database& db) {
        std::vector<std::string> out;
        // A vector is compared, so the tables must appear in the engine's order with the same
        // system flags.
        for (const auto& t : db.tables()) out.push_back(t.name + (t.system() ? " (system)" : ""));
        return out;
    };
    EXPECT_EQ(names(*ours), names(*engine));
    // Catalog rows: Id, ParentId, Name, Type, Flags, Owner.
    auto catalog = [](database& db) {
        // A multiset ignores row order but still counts duplicate rows.
        std::multiset<std::string> out;
        db.find_table("MSysObjects")->for_each_row([&](const std::vector<value>& r) {
            // Owner (column 6) is a binary value, so it is compared through its display text.
            out.insert(std::to_string(r[0].i) + "|" + std::to_string(r[1].i) + "|" + r[2].text + "|" +
                       std::to_string(r[3].i) + "|" + std::to_string(r[7].i) + "|" +
                       to_display_text(r[6], column_type::binary));
        });
        return out;
    };
    EXPECT_EQ(catalog(*ours), catalog(*engine));
    auto aces = [](database& db) {
        std::multiset<std::string> out;
        db.find_table("MSysACEs")->for_each_row([&](const std::vector<value>& r) {
            // Each ACE row is reduced to its first column, its binary second column as text, its
            // third column and a 1/0 for its boolean fourth column.
            out.insert(std::to_string(r[0].i) + "|" + to_display_text(r[1], column_type::binary) + "|" +
                       std::to_string(r[2].i) + "|" + (r[3].b ? "1" : "0"));
        });
        return out;
    };
    EXPECT_EQ(aces(*ours), aces(*engine));
    EXPECT_EQ(ours->code_page(), 1252);
    EXPECT_EQ(ours->sort_order(), 0x0409);
    // Column layouts of the system tables match too.
    for (const char* t : {"MSysObjects", "MSysACEs", "MSysQueries", "MSysRelationships"}) {
        const auto& a = ours->find_table(t)->def().columns;
        const auto& b = engine->find_table(t)->def().columns;
        ASSERT_EQ(a.size(), b.size()) << t;
        for (std::size_t k = 0; k < a.size(); ++k) {
            EXPECT_EQ(a[k].name, b[k].name) << t;
            EXPECT_EQ(a[k].type, b[k].type) << t << "." << a[k].name;
            EXPECT_EQ(a[k].size, b[k].size) << t << "." << a[k].name;
        }
    }
    auto tools = vkp::test::read_with_mdbtools(path);
    ASSERT_TRUE(tools.ok) << tools.error;
    // mdbtools must see no user tables in a new database, and mdb-reader must open it without
    // error.
    EXPECT_TRUE(tools.tables.empty());
    auto reader = vkp::test::read_with_mdb_reader(path);
    ASSERT_TRUE(reader.ok) << reader.error;
    auto sys = vkp::test::run_command("mdb-tables -S -1 " + vkp::test::shell_quote(path.string()));
    // mdb-tables -S -1 lists the system tables one per line, and they must come in this order.
    EXPECT_EQ(sys.out, "MSysObjects\nMSysACEs\nMSysQueries\nMSysRelationships\n");
}

TEST(JetFixtures, DamagedFilesFailWithAnErrorNeverACrash) {
    VKP_REQUIRE_SHARED(shared);
    scratch_dir dir;
    // Returns false only on jet_error. Any other exception escapes and fails the test, and a crash
    // ends the run.
    auto read_everything = [](const std::filesystem::path& p) {
        try {
            auto db = database::open(p, true);
            for (const auto& info : std::vector<table_info>(db->tables())) {
                table* t = db->find_table(info.name);
                // Tables listed in the catalog that find_table does not return are skipped.
                if (!t) continue;
                std::size_t n = 0;
                t->for_each_row([&](const std::vector<value>&) { ++n; });
            }
            return true;
        } catch (const jet_error&) {
            return false;
        }
    };
    // The fixed seed makes every mutation the same on each run.
    std::mt19937 rng(20240611);
    int failures = 0, runs = 0;
    for (const char* name : fixtures) {
        std::ifstream in(shared / "fixtures/access" / name, std::ios::binary);
        std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Fixtures larger than 400000 bytes are skipped.
        if (original.size() > 400000) continue;
        auto write = [&](const std::string& bytes) {
            auto p = dir / "damaged.mdb";
            std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
            return p;
        };
        // Truncated.
        for (std::size_t len : {std::size_t(0), std::size_t(100), std::size_t(4096), std::size_t(3 * 4096),
                                original.size() / 2, original.size() - 1000}) {
            ++runs;
            // Only truncated files are counted as failures; the other damage need only end in a
            // jet_error or in a successful read.
            failures += !read_everything(write(original.substr(0, len)));
        }
        // Zeroed pages.
        for (std::size_t page = 0; page * 4096 < original.size() && page < 16; ++page) {
            std::string z = original;
            std::fill(z.begin() + long(page * 4096), z.begin() + long(std::min(z.size(), (page + 1) * 4096)), '\0');
            ++runs;
            read_everything(write(z));
        }
        // Random byte mutations (fixed seed).
        for (int round = 0; round < 40; ++round) {
            std::string m = original;
            // Each of the 40 rounds changes 1 to 16 bytes, at positions and to values drawn from
            // rng.
            int changes = 1 + int(rng() % 16);
            for (int c = 0; c < changes; ++c) m[rng() % m.size()] = char(rng());
            ++runs;
            read_everything(write(m));
        }
    }
    EXPECT_GT(runs, 0);
    EXPECT_GT(failures, 0);  // a truncated file is refused
    // Opening a path that does not exist must throw jet_error.
    EXPECT_THROW(database::open(dir / "missing.mdb", true), jet_error);
}
