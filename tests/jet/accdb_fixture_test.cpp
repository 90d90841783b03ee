// The reader against the Access 2007-2019 (.accdb) files Access made: every table and value
// as mdb-reader sees it, Large Number and Date/Time Extended values, and the tables holding
// columns of types we do not read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>

#include "jet/database.hpp"
#include "support/fixture_retype.hpp"
#include "support/jet_test_readers.hpp"
#include "support/test_env.hpp"

using namespace jet;

namespace {

std::filesystem::path accdb_dir(const std::filesystem::path& shared) { return shared / "fixtures/access-accdb"; }

std::vector<std::string> user_tables(database& db) {
    std::vector<std::string> names;
    for (const auto& t : db.tables())
        if (!t.system() && (t.flags & 0x8) == 0) names.push_back(t.name);
    return names;
}

std::string lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Our value as text in the form mdb-reader prints it.
std::string as_mdb_reader_prints(const value& v, column_type type) {
    std::string ours = to_display_text(v, type);
    switch (v.kind) {
    case value_kind::boolean: return v.b ? "true" : "false";
    case value_kind::date_time: return ours.replace(10, 1, "T") + ".000Z";
    case value_kind::date_time_ext:
        // mdb-reader: "YYYY.MM.DD HH:MM:SS.fffffffff" (nanoseconds).
        ours[4] = ours[7] = '.';
        return ours + "00";
    case value_kind::guid: return ours;
    default: return ours;
    }
}

bool same_value(const value& v, column_type type, const std::optional<std::string>& theirs, std::string& ours) {
    if (v.is_null() && type != column_type::boolean) {
        ours = "<null>";
        return !theirs.has_value();
    }
    ours = as_mdb_reader_prints(v, type);
    if (!theirs) return false;
    switch (v.kind) {
    case value_kind::floating:
    case value_kind::currency: {
        double a = std::strtod(to_display_text(v, type).c_str(), nullptr), b = std::strtod(theirs->c_str(), nullptr);
        return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(a));
    }
    case value_kind::guid: return lower(ours) == lower(*theirs);
    default: return ours == *theirs;
    }
}

bool unread(const table& t, const std::string& column) {
    return t.unread_columns().find("column " + column + ":") != std::string::npos;
}

void expect_same_as_mdb_reader(const std::filesystem::path& path, std::set<column_type>& seen) {
    auto theirs = vkp::test::read_with_mdb_reader(path);
    ASSERT_TRUE(theirs.ok) << theirs.error;
    auto db = database::open(path, true);
    auto ours = user_tables(*db);
    std::vector<std::string> names;
    for (const auto& t : theirs.tables) names.push_back(t.name);
    std::sort(ours.begin(), ours.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(ours, names);
    for (const auto& tt : theirs.tables) {
        SCOPED_TRACE(tt.name);
        table* t = db->find_table(tt.name);
        ASSERT_NE(t, nullptr);
        const auto& cols = t->def().columns;
        ASSERT_EQ(cols.size(), tt.columns.size());
        std::vector<std::vector<value>> rows;
        t->for_each_row([&](const std::vector<value>& r) { rows.push_back(r); });
        ASSERT_EQ(rows.size(), tt.rows.size());
        for (std::size_t k = 0; k < cols.size(); ++k) EXPECT_EQ(cols[k].name, tt.columns[k].name);
        // Rows moved to another page (overflow rows) come in another order in each reader:
        // the rows are matched by their first column.
        auto theirs_rows = tt.rows;
        auto key_of = [&](const std::vector<value>& r) { return as_mdb_reader_prints(r[0], cols[0].type); };
        std::sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) { return key_of(a) < key_of(b); });
        std::sort(theirs_rows.begin(), theirs_rows.end(),
                  [](const auto& a, const auto& b) { return a[0].value_or("") < b[0].value_or(""); });
        for (std::size_t k = 0; k < cols.size(); ++k) {
            if (unread(*t, cols[k].name)) continue;
            for (std::size_t r = 0; r < rows.size(); ++r) {
                // mdb-reader turns dates before 1900 into JavaScript dates of the local time
                // of that era, hours and a day off: those are compared through the Date/Time
                // Extended and text columns of the same rows instead (extdate-extDateTestV2019).
                if (rows[r][k].kind == value_kind::date_time && rows[r][k].d < 0) continue;
                std::string text;
                EXPECT_TRUE(same_value(rows[r][k], cols[k].type, theirs_rows[r][k], text))
                    << "row " << r << " column " << cols[k].name << ": ours '" << text.substr(0, 80) << "' mdb-reader '"
                    << theirs_rows[r][k].value_or("<null>").substr(0, 80) << "'";
                if (!rows[r][k].is_null()) seen.insert(cols[k].type);
            }
        }
    }
}

}  // namespace

TEST(AccdbFixtures, ReaderAgreesWithMdbReaderOnEveryFixture) {
    VKP_REQUIRE_SHARED(shared);
    std::set<column_type> seen;
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(accdb_dir(shared))) {
        if (entry.path().extension() != ".accdb") continue;
        SCOPED_TRACE(entry.path().filename().string());
        auto db = database::open(entry.path(), true);
        EXPECT_NE(db->format(), jet_format::jet4);
        db.reset();
        expect_same_as_mdb_reader(entry.path(), seen);
        ++files;
    }
    EXPECT_EQ(files, 15u);
    // Date/Time Extended values (years 100 to 2021, seven-digit fractions) came from
    // extdate-extDateTestV2019; text with emoji, memo, decimals and the Jet 4 types from the
    // others.
    for (column_type t : {column_type::date_time_ext, column_type::text, column_type::memo, column_type::numeric,
                          column_type::date_time, column_type::currency, column_type::boolean})
        EXPECT_TRUE(seen.count(t)) << type_name(t);
}

TEST(AccdbFixtures, FormatsAndSortOrdersAreTheFilesOwn) {
    VKP_REQUIRE_SHARED(shared);
    const struct {
        const char* file;
        jet_format format;
        const char* table;
        text_sort_order order;
    } cases[] = {
        {"types-testV2007.accdb", jet_format::ace12, "Table1", text_sort_order::general_legacy},
        {"types-testV2010.accdb", jet_format::ace14, "Table1", text_sort_order::general},
        {"empty-V2016.accdb", jet_format::ace16, "MSysResources", text_sort_order::general},
        // Access 2019 wrote this table's text column in the legacy order.
        {"extdate-extDateTestV2019.accdb", jet_format::ace17, "Table1", text_sort_order::general_legacy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto db = database::open(accdb_dir(shared) / c.file, true);
        EXPECT_EQ(db->format(), c.format);
        bool text_seen = false;
        for (const auto& col : db->find_table(c.table)->def().columns) {
            if (col.type != column_type::text) continue;
            EXPECT_EQ(col.sort_order, c.order) << col.name;
            text_seen = true;
        }
        EXPECT_TRUE(text_seen);
    }
    auto mdb = database::open(shared / "fixtures/access/types-testV2000.mdb", true);
    EXPECT_EQ(mdb->format(), jet_format::jet4);
}

// No Access-made file holds Large Number: a copy of a V2010 file whose Currency column is
// retyped to 0x13 (both 8 bytes) must read as the same integers mdb-reader shows.
TEST(AccdbFixtures, LargeNumberReadsAsMdbReaderReadsIt) {
    VKP_REQUIRE_SHARED(shared);
    vkp::test::scratch_dir dir;
    auto path = vkp::test::retyped_copy(accdb_dir(shared) / "types-testV2010.accdb", dir.path(), "H", 0x13);
    std::set<column_type> seen;
    expect_same_as_mdb_reader(path, seen);
    EXPECT_TRUE(seen.count(column_type::big_integer));
    auto db = database::open(path, true);
    std::vector<int64_t> values;
    db->find_table("Table1")->for_each_row([&](const std::vector<value>& r) { values.push_back(r[7].i); });
    // The Currency values 4.53 and 7.00... as their raw count of ten-thousandths.
    ASSERT_EQ(values.size(), 2u);
    for (int64_t v : values) EXPECT_EQ(v % 100, 0) << v;
}

TEST(AccdbFixtures, TablesWithColumnsWeDoNotReadAreNamedAndTheOthersRead) {
    VKP_REQUIRE_SHARED(shared);
    vkp::test::scratch_dir dir;
    auto extdate = database::open(accdb_dir(shared) / "extdate-extDateTestV2019.accdb", true);
    EXPECT_EQ(extdate->find_table("Table1")->unread_columns(), "column DateNormalCalc: calculated fields are not read");

    auto path = vkp::test::retyped_copy(accdb_dir(shared) / "types-testV2010.accdb", dir.path(), "E", 0x12);
    auto db = database::open(path, true);
    EXPECT_EQ(db->find_table("Table1")->unread_columns(), "column E: attachment and multi-valued fields are not read");
    EXPECT_EQ(db->find_table("Table3")->unread_columns(), "");

    auto tool = vkp::test::binary_dir() / "mdbdump";
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "mdbdump is not built";
    auto dump = vkp::test::run_command(vkp::test::shell_quote(tool.string()) + " --schema-only " +
                                       vkp::test::shell_quote(path.string()) + " 2>&1");
    EXPECT_EQ(dump.status, 1);
    EXPECT_NE(dump.out.find("mdbdump: " + path.string() +
                            ": table Table1: column E: attachment and multi-valued fields are not read\n"),
              std::string::npos)
        << dump.out;
    for (const char* other : {"TABLE Table2 ", "TABLE Table3 ", "TABLE Table4 "})
        EXPECT_NE(dump.out.find(other), std::string::npos) << other << dump.out;
    EXPECT_EQ(dump.out.find("TABLE Table1 "), std::string::npos) << dump.out;
}

namespace {

// The bytes of each column block of a one-page table definition that do not depend on where
// things were placed (type, numbers, precision or sort order, flags, extended flags), sorted:
// Access lists a table's columns in its own order.
std::vector<std::string> column_blocks(const std::filesystem::path& file, uint32_t tdef_page) {
    constexpr std::size_t page = 4096, columns_at = 45, real_indexes_at = 51, blocks_at = 63;
    constexpr std::size_t real_index_bytes = 12, block_bytes = 25, compared_bytes = 17;
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes(page);
    in.seekg(static_cast<std::streamoff>(tdef_page * page));
    in.read(bytes.data(), static_cast<std::streamsize>(page));
    auto u16 = [&](std::size_t at) { return std::size_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
    const std::size_t count = u16(columns_at), reals = u16(real_indexes_at);
    std::vector<std::string> blocks;
    for (std::size_t c = 0; c < count; ++c) {
        const std::size_t at = blocks_at + reals * real_index_bytes + c * block_bytes;
        blocks.emplace_back(bytes.data() + at, compared_bytes);
    }
    std::sort(blocks.begin(), blocks.end());
    return blocks;
}

}  // namespace

// A new file of each Access 2007+ format holds the nine complex-type template tables Access
// writes into every new file, listed with Access's flags, their columns as Access defines them.
TEST(AccdbFixtures, NewFilesHoldTheComplexTypeTemplatesAsAccessWritesThem) {
    VKP_REQUIRE_SHARED(shared);
    vkp::test::scratch_dir dir;
    const struct {
        jet_format format;
        const char* fixture;
    } cases[] = {{jet_format::ace12, "empty-V2007.accdb"},
                 {jet_format::ace14, "empty-V2010.accdb"},
                 {jet_format::ace16, "empty-V2016.accdb"},
                 {jet_format::ace17, "empty-V2019.accdb"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const auto ours = dir / (std::string("new-") + c.fixture);
        {
            create_options options;
            options.format = c.format;
            database::create(ours, options)->close();
        }
        auto made = database::open(ours, true);
        auto access = database::open(accdb_dir(shared) / c.fixture, true);
        std::size_t templates = 0;
        for (const table_info& theirs : access->tables()) {
            if (!theirs.name.starts_with("MSysComplexType_")) continue;
            ++templates;
            SCOPED_TRACE(theirs.name);
            auto mine = std::find_if(made->tables().begin(), made->tables().end(),
                                     [&](const table_info& t) { return t.name == theirs.name; });
            ASSERT_NE(mine, made->tables().end());
            EXPECT_EQ(mine->flags, theirs.flags);
            EXPECT_EQ(column_blocks(ours, mine->tdef_page),
                      column_blocks(accdb_dir(shared) / c.fixture, theirs.tdef_page));
        }
        EXPECT_EQ(templates, 9u);
    }
}
