// Databases written by the engine, read back by our reader, mdbtools and mdb-reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <random>

#include "jet/database.hpp"
#include "jet/date_time_ext.hpp"
#include "jet/jet_errors.hpp"
#include "jet/query_text.hpp"
#include "support/jet_test_readers.hpp"
#include "support/test_env.hpp"

using namespace jet;
using vkp::test::scratch_dir;

namespace {

// A column with only name, type and size set; size defaults to 0, and only Text and Binary columns
// here pass one.
column_def column(const std::string& name, column_type type, uint16_t size = 0) {
    column_def c;
    c.name = name;
    c.type = type;
    c.size = size;
    return c;
}

// n bytes from a Mersenne Twister seeded with seed, so each blob can be reproduced and blobs with
// different seeds differ; n = 0 gives an empty vector.
std::vector<uint8_t> pattern_bytes(std::size_t n, unsigned seed) {
    std::vector<uint8_t> out(n);
    std::mt19937 rng(seed);
    for (auto& b : out) b = uint8_t(rng());
    return out;
}

// Two uppercase hex digits per byte, high nibble first, matching mdbtools' OLE and Binary output:
// {0x10, 0x7F, 0xFF} gives "107FFF".
std::string hex_upper(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (uint8_t c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Rows in the order for_each_row yields them. A missing table records a failure and returns no
// rows, so the caller's size assertion fails instead of dereferencing null.
std::vector<std::vector<value>> read_all(database& db, const std::string& name) {
    std::vector<std::vector<value>> rows;
    table* t = db.find_table(name);
    EXPECT_NE(t, nullptr) << name;
    if (t) t->for_each_row([&](const std::vector<value>& r) { rows.push_back(r); });
    return rows;
}

// Every field type with the values each reader must report the same way.
struct typed_cell {
    // The column written; cells[k] lands in column k because the table takes its columns in this
    // order.
    column_def col;
    // The value appended in the first row; the second row is all nulls.
    value_ref written;
    std::string ours;       // to_display_text of what we read back
    // An empty expectation skips the mdbtools comparison for that column.
    std::string mdbtools;   // mdb-export text
    // Compared as a number, not as text, for Currency and Numeric columns.
    std::string mdbreader;  // mdb-reader text
};

// Each file format, with the name its files take.
struct format_case {
    // Format passed to database::create through create_options.
    jet_format format;
    // File name inside the scratch directory; .mdb for jet4, .accdb for the others.
    const char* file;
};
// Each test of EveryFormat runs once for each of these five formats.
const format_case every_format[] = {{jet_format::jet4, "types.mdb"},
                                    {jet_format::ace12, "types-2007.accdb"},
                                    {jet_format::ace14, "types-2010.accdb"},
                                    {jet_format::ace16, "types-2016.accdb"},
                                    {jet_format::ace17, "types-2019.accdb"}};

class EveryFormat : public ::testing::TestWithParam<format_case> {};

}  // namespace

// Parameterized test names need identifier characters, so each instance is named "v" plus the
// format's integer value.
INSTANTIATE_TEST_SUITE_P(JetWriteRead, EveryFormat, ::testing::ValuesIn(every_format),
                         [](const auto& info) { return "v" + std::to_string(int(info.param.format)); });

TEST_P(EveryFormat, EveryFieldTypeAgreesInAllThreeReaders) {
    scratch_dir dir;
    auto path = dir / GetParam().file;
    create_options options;
    options.format = GetParam().format;
    // mdbtools stops a Binary value at a zero byte, so none here.
    static const uint8_t bin[] = {0x10, 0x7F, 0xFF};
    // The expected texts show the first three groups byte-reversed, 01 02 03 04 reading as
    // 04030201, and the last eight bytes in order.
    static const guid_bytes guid{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10};
    // -1234.567 at scale 3; the column has scale 4, so our reader and mdbtools print -1234.5670
    // while mdb-reader prints -1234.567, which is why that reader is compared as a number.
    decimal_value dec;
    dec.negative = true;
    dec.scale = 3;
    dec.low = 1234567;  // -1234.567, stored at the column's scale 4
    column_def numeric = column("Amount", column_type::numeric);
    numeric.precision = 18;
    numeric.scale = 4;
    // Worked values: -922337203685477 as currency prints -92233720368.5477, four implied decimals;
    // the date 27293.5 prints 12:00:00 because the .5 is half a day; Boolean true reads back as
    // "1" in our reader and mdbtools and "true" in mdb-reader.
    std::vector<typed_cell> cells = {
        {column("Flag", column_type::boolean), value_ref::of_bool(true), "1", "1", "true"},
        {column("Small", column_type::byte), value_ref::of_int(255), "255", "255", "255"},
        {column("Short", column_type::integer), value_ref::of_int(-32768), "-32768", "-32768", "-32768"},
        {column("Whole", column_type::long_integer), value_ref::of_int(2147483647), "2147483647", "2147483647",
         "2147483647"},
        {column("Money", column_type::currency), value_ref::of_currency(-922337203685477), "-92233720368.5477",
         "-92233720368.5477", "-92233720368.5477"},
        {column("Ratio", column_type::single), value_ref::of_double(0.5), "0.5", "0.5", "0.5"},
        {column("Measure", column_type::double_float), value_ref::of_double(444.555), "444.555", "444.555", "444.555"},
        {column("Moment", column_type::date_time), value_ref::of_date(27293.5), "1974-09-21 12:00:00",
         "1974-09-21 12:00:00", "1974-09-21T12:00:00.000Z"},
        {column("Raw", column_type::binary, 10), value_ref::of_binary(bin), "107fff", "107FFF", "107fff"},
        {column("Label", column_type::text, 20), value_ref::of_text("Grüße"), "Grüße", "Grüße", "Grüße"},
        {column("Notes", column_type::memo), value_ref::of_text("a memo"), "a memo", "a memo", "a memo"},
        {column("Picture", column_type::ole), value_ref::of_binary(bin), "107fff", "107FFF", "107fff"},
        {column("Key", column_type::guid), value_ref::of_guid(guid), "{04030201-0605-0807-090A-0B0C0D0E0F10}", "",
         "04030201-0605-0807-090a-0b0c0d0e0f10"},
        {numeric, value_ref::of_decimal(dec), "-1234.5670", "-1234.5670", "-1234.567"},
    };
    table_def def;
    def.name = "Every Type";
    for (const auto& c : cells) def.columns.push_back(c.col);
    {
        auto db = database::create(path, options);
        table& t = db->create_table(def);
        // One value per column in cell order, so the first row holds every written value.
        std::vector<value_ref> row;
        for (const auto& c : cells) row.push_back(c.written);
        t.append(row);
        // Default-constructed value_refs; the read-back checks expect them as nulls.
        std::vector<value_ref> nulls(cells.size());
        t.append(nulls);
        db->close();
    }
    // The file is opened again after close(), so the reads see only what reached disk.
    auto db = database::open(path, true);
    auto rows = read_all(*db, "Every Type");
    ASSERT_EQ(rows.size(), 2u);
    for (std::size_t k = 0; k < cells.size(); ++k) {
        // Our reader's text comes from to_display_text with the column type, the same text the
        // ours field expects.
        EXPECT_EQ(to_display_text(rows[0][k], cells[k].col.type), cells[k].ours) << cells[k].col.name;
        bool boolean = cells[k].col.type == column_type::boolean;
        // A Boolean column reads back non-null in the all-null row; every other column reads back
        // null.
        EXPECT_EQ(rows[1][k].is_null(), !boolean) << cells[k].col.name;
    }

    // Both external readers parse the same file; a failure to run either stops the test with its
    // error text.
    auto tools = vkp::test::read_with_mdbtools(path);
    ASSERT_TRUE(tools.ok) << tools.error;
    const auto* tt = tools.table("Every Type");
    ASSERT_NE(tt, nullptr);
    ASSERT_EQ(tt->rows.size(), 2u);
    auto reader = vkp::test::read_with_mdb_reader(path);
    ASSERT_TRUE(reader.ok) << reader.error;
    const auto* rt = reader.table("Every Type");
    ASSERT_NE(rt, nullptr);
    ASSERT_EQ(rt->rows.size(), 2u);
    ASSERT_EQ(tt->columns.size(), cells.size());
    ASSERT_EQ(rt->columns.size(), cells.size());
    // Columns are matched by position, so every reader must list them in definition order.
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const auto& name = cells[k].col.name;
        EXPECT_EQ(tt->columns[k].name, name);
        EXPECT_EQ(rt->columns[k].name, name);
        if (!cells[k].mdbtools.empty()) {
            EXPECT_EQ(tt->rows[0][k].value_or("<null>"), cells[k].mdbtools) << name;
        }
        std::string r = rt->rows[0][k].value_or("<null>");
        // EXPECT_DOUBLE_EQ tolerates a few ULPs, so -1234.567 and -1234.5670 compare equal once
        // parsed.
        if (cells[k].col.type == column_type::currency || cells[k].col.type == column_type::numeric) {
            EXPECT_DOUBLE_EQ(std::strtod(r.c_str(), nullptr), std::strtod(cells[k].mdbreader.c_str(), nullptr)) << name;
        } else {
            EXPECT_EQ(r, cells[k].mdbreader) << name;
        }
        bool boolean = cells[k].col.type == column_type::boolean;
        // Boolean is skipped here because its null-row value is not null.
        if (!boolean) {
            EXPECT_FALSE(tt->rows[1][k].has_value()) << name;
            EXPECT_FALSE(rt->rows[1][k].has_value()) << name;
        }
    }
    // mdbtools' schema type names. Label, declared 20, shows as "Text (10)" while mdb-reader
    // reports size 20; Notes and Picture are not checked.
    const std::vector<std::pair<std::string, std::string>> schema_types = {
        {"Flag", "Boolean"},   {"Small", "Byte"},      {"Short", "Integer"},      {"Whole", "Long Integer"},
        {"Money", "Currency"}, {"Ratio", "Single"},    {"Measure", "Double"},     {"Moment", "DateTime"},
        {"Raw", "Binary"},     {"Label", "Text (10)"}, {"Key", "Replication ID"}, {"Amount", "Numeric (18, 4)"}};
    for (const auto& [name, type] : schema_types) EXPECT_EQ(tt->column(name)->type, type) << name;
    EXPECT_EQ(rt->column("Label")->size, 20);
    // mdb-reader names the Numeric type in lower case.
    EXPECT_EQ(rt->column("Amount")->type, "numeric");
}

TEST(JetWriteRead, TextsAndLongValuesOfEverySizeRoundTrip) {
    scratch_dir dir;
    auto path = dir / "texts.mdb";
    struct text_case {
        std::string text;
        const char* what;
    };
    // The what text is streamed with each failure to name the case that broke.
    const std::vector<text_case> texts = {
        {"", "empty"},
        {"a", "one character"},
        {"ab", "two characters (never compressed)"},
        {"plain ascii text", "compressible"},
        {"\xF0\x9F\x98\x80 outside the BMP \xF0\x90\x8D\x88", "surrogate pairs"},
        {"Ελληνικά και 日本語", "incompressible"},
        {"mixed é and ß", "compressible Latin-1"},
    };
    // Memo and OLE lengths from empty to 5 MiB, all written through the same append call.
    const std::vector<std::size_t> long_sizes = {0, 1, 3 * 1024, 64 * 1024, 5 * 1024 * 1024};
    table_def def;
    def.name = "Texts";
    def.columns = {column("Id", column_type::long_integer), column("Short", column_type::text, 100),
                   column("Long", column_type::memo), column("Blob", column_type::ole)};
    std::vector<std::string> memos;
    std::vector<std::vector<uint8_t>> blobs;
    // Memos alternate by k between an ASCII phrase and one with non-ASCII letters; blob k holds
    // exactly long_sizes[k] bytes seeded with k.
    for (std::size_t k = 0; k < long_sizes.size(); ++k) {
        std::string m;
        while (m.size() < long_sizes[k]) m += k % 2 ? "Ünïcödé memo text " : "memo text, compressible ";
        // Cutting to a byte count can split a UTF-8 character, so the next two steps trim back to
        // a whole one.
        m.resize(long_sizes[k]);
        while (!m.empty() && (static_cast<unsigned char>(m.back()) & 0xC0) == 0x80) m.pop_back();
        // E.g. "Ü" is C3 9C: a cut after C3 drops C3 here, and a cut after 9C drops 9C above and
        // C3 here. A memo can therefore be a few bytes shorter than long_sizes[k].
        if (!m.empty() && static_cast<unsigned char>(m.back()) >= 0xC0) m.pop_back();
        memos.push_back(m);
        blobs.push_back(pattern_bytes(long_sizes[k], unsigned(k)));
    }
    {
        auto db = database::create(path);
        table& t = db->create_table(def);
        int id = 0;
        for (const auto& tc : texts) {
            // Ids count from 0; each text goes into both the Text and the Memo column, and Blob is
            // null.
            value_ref row[] = {value_ref::of_int(id++), value_ref::of_text(tc.text), value_ref::of_text(tc.text),
                               value_ref::null()};
            t.append(row);
        }
        for (std::size_t k = 0; k < long_sizes.size(); ++k) {
            // Rows with long values leave Short null; their Ids continue after the text rows.
            value_ref row[] = {value_ref::of_int(id++), value_ref::null(), value_ref::of_text(memos[k]),
                               value_ref::of_binary(blobs[k])};
            t.append(row);
        }
        db->close();
    }
    auto db = database::open(path, true);
    auto rows = read_all(*db, "Texts");
    // Rows come back in insertion order, so index k still matches texts[k], and the long rows
    // follow them.
    ASSERT_EQ(rows.size(), texts.size() + long_sizes.size());
    for (std::size_t k = 0; k < texts.size(); ++k) {
        EXPECT_EQ(rows[k][1].text, texts[k].text) << texts[k].what;
        EXPECT_EQ(rows[k][2].text, texts[k].text) << texts[k].what;
        // An empty text reads back as a text value, not as null.
        EXPECT_EQ(rows[k][1].kind, value_kind::text) << texts[k].what;
    }
    for (std::size_t k = 0; k < long_sizes.size(); ++k) {
        const auto& r = rows[texts.size() + k];
        EXPECT_EQ(r[2].text, memos[k]) << long_sizes[k];
        EXPECT_EQ(r[3].bytes, blobs[k]) << long_sizes[k];
    }

    auto reader = vkp::test::read_with_mdb_reader(path);
    ASSERT_TRUE(reader.ok) << reader.error;
    auto tools = vkp::test::read_with_mdbtools(path);
    ASSERT_TRUE(tools.ok) << tools.error;
    const auto* rt = reader.table("Texts");
    const auto* tt = tools.table("Texts");
    ASSERT_TRUE(rt && tt);
    ASSERT_EQ(rt->rows.size(), rows.size());
    ASSERT_EQ(tt->rows.size(), rows.size());
    for (std::size_t k = 0; k < texts.size(); ++k) {
        EXPECT_EQ(rt->rows[k][1].value_or("<null>"), texts[k].text) << texts[k].what;
        EXPECT_EQ(rt->rows[k][2].value_or("<null>"), texts[k].text) << texts[k].what;
        // mdbtools prints characters outside the BMP as "??" and an empty text as null.
        if (texts[k].text.find('\xF0') == std::string::npos && !texts[k].text.empty()) {
            EXPECT_EQ(tt->rows[k][1].value_or("<null>"), texts[k].text) << texts[k].what;
            EXPECT_EQ(tt->rows[k][2].value_or("<null>"), texts[k].text) << texts[k].what;
        }
    }
    for (std::size_t k = 0; k < long_sizes.size(); ++k) {
        std::size_t r = texts.size() + k;
        // value_or("") lets the size-0 memo and blob compare with empty expectations whether the
        // reader gives an empty value or a null.
        EXPECT_EQ(rt->rows[r][2].value_or(""), memos[k]) << long_sizes[k];
        // mdb-reader prints OLE data as lowercase hex, while mdbtools uses uppercase.
        EXPECT_EQ(rt->rows[r][3].value_or(""), vkp::test::hex_lower(std::string(blobs[k].begin(), blobs[k].end())))
            << long_sizes[k];
        // mdbtools exports memo texts up to 64 KB and OLE values up to a few KB in full.
        if (long_sizes[k] > 0 && long_sizes[k] <= 64 * 1024) {
            EXPECT_EQ(tt->rows[r][2].value_or(""), memos[k]) << long_sizes[k];
        }
        if (long_sizes[k] > 0 && long_sizes[k] <= 3 * 1024) {
            EXPECT_EQ(tt->rows[r][3].value_or(""), hex_upper(blobs[k])) << long_sizes[k];
        }
    }
}

TEST(JetWriteRead, TablesOfZeroOneAndManyRows) {
    scratch_dir dir;
    auto path = dir / "counts.mdb";
    // Zero, one and 200000 rows, each in its own table with the same columns.
    const std::vector<std::pair<std::string, int>> tables = {{"Empty", 0}, {"Single", 1}, {"Many", 200000}};
    {
        auto db = database::create(path);
        for (const auto& [name, count] : tables) {
            table_def def;
            def.name = name;
            def.columns = {column("Id", column_type::long_integer), column("Label", column_type::text, 40),
                           column("At", column_type::date_time)};
            // Each row passes null for Id, so the auto number assigns 1, 2, …; an empty table
            // reports last_auto_number 0.
            def.columns[0].auto_number = true;
            table& t = db->create_table(def);
            std::string label;
            for (int r = 0; r < count; ++r) {
                label = "row " + std::to_string(r);
                value_ref row[] = {value_ref::null(), value_ref::of_text(label),
                                   value_ref::of_date(40000 + r / 1000.0)};
                t.append(row);
            }
            EXPECT_EQ(t.row_count(), uint32_t(count));
            EXPECT_EQ(t.last_auto_number(), count);
        }
        db->close();
    }
    auto db = database::open(path, true);
    for (const auto& [name, count] : tables) {
        auto rows = read_all(*db, name);
        ASSERT_EQ(rows.size(), std::size_t(count)) << name;
        EXPECT_EQ(db->find_table(name)->row_count(), uint32_t(count));
        EXPECT_EQ(db->find_table(name)->last_auto_number(), count);
        // Every 9973rd row is sampled instead of all 200000; row r must hold Id r + 1 and label
        // "row r".
        for (int r = 0; r < count; r += 9973) {
            EXPECT_EQ(rows[std::size_t(r)][0].i, r + 1);
            EXPECT_EQ(rows[std::size_t(r)][1].text, "row " + std::to_string(r));
        }
    }
    auto reader = vkp::test::read_with_mdb_reader(path);
    ASSERT_TRUE(reader.ok) << reader.error;
    auto tools = vkp::test::read_with_mdbtools(path);
    ASSERT_TRUE(tools.ok) << tools.error;
    for (const auto& [name, count] : tables) {
        ASSERT_NE(reader.table(name), nullptr) << name;
        ASSERT_NE(tools.table(name), nullptr) << name;
        EXPECT_EQ(reader.table(name)->rows.size(), std::size_t(count)) << name;
        EXPECT_EQ(tools.table(name)->rows.size(), std::size_t(count)) << name;
        if (count > 0) {
            // mdb-reader is checked on the label of the last row, mdbtools on its Id, which equals
            // count.
            EXPECT_EQ(reader.table(name)->rows.back()[1].value_or(""), "row " + std::to_string(count - 1));
            EXPECT_EQ(tools.table(name)->rows.back()[0].value_or(""), std::to_string(count));
        }
    }
}

TEST(JetWriteRead, RowsRightAtTheSizeLimit) {
    scratch_dir dir;
    auto path = dir / "limit.mdb";
    table_def def;
    def.name = "Wide";
    // Nine Text columns of size 510; 255 two-byte Greek letters fill one exactly.
    for (int k = 0; k < 9; ++k) def.columns.push_back(column("T" + std::to_string(k), column_type::text, 510));
    // Greek letters are never compressed (two bytes each); ASCII texts are (one byte each + 2).
    auto greek = [](std::size_t n) {
        std::string s;
        for (std::size_t k = 0; k < n; ++k) s += "\xCE\xB1";
        return s;
    };
    auto db = database::create(path);
    table& t = db->create_table(def);
    // An all-null row gives the fixed part of the row size, paid by every row.
    std::size_t overhead = t.row_size(std::vector<value_ref>(9));
    // Bytes left for the last two texts once seven full columns of 510 bytes are counted.
    std::size_t room = max_row_size - overhead - 7 * 510;
    // Greek costs two bytes per letter and ASCII costs ascii + 2, so room - 2 - ascii must be
    // even: room 1001 gives ascii 3 and 498 letters, 996 + 3 + 2 = 1001.
    std::size_t ascii = (room - 5) % 2 == 0 ? 3 : 4;
    std::vector<std::string> texts(7, greek(255));
    texts.push_back(greek((room - 2 - ascii) / 2));
    texts.push_back(std::string(ascii, 'x'));
    std::vector<value_ref> fits;
    for (const auto& s : texts) fits.push_back(value_ref::of_text(s));
    // The row is exactly at max_row_size, not below it.
    ASSERT_EQ(t.row_size(fits), max_row_size);
    t.append(fits);
    // One more ASCII character adds one byte, one past the limit.
    std::string one_more(ascii + 1, 'x');
    std::vector<value_ref> too_big = fits;
    too_big[8] = value_ref::of_text(one_more);
    try {
        t.append(too_big);
        FAIL() << "a row over the limit was stored";
    } catch (const jet_error& e) {
        // Jet error 3047, with Access's own message text.
        EXPECT_EQ(e.number(), 3047);
        EXPECT_STREQ(e.what(), "Record is too large.");
    }
    db->close();
    auto rd = database::open(path, true);
    auto rows = read_all(*rd, "Wide");
    ASSERT_EQ(rows.size(), 1u);
    // Reading the longest Greek text back checks that the full-size row was stored intact.
    EXPECT_EQ(rows[0][7].text, texts[7]);
    auto reader = vkp::test::read_with_mdb_reader(path);
    ASSERT_TRUE(reader.ok) << reader.error;
    EXPECT_EQ(reader.table("Wide")->rows.at(0).at(7).value_or(""), texts[7]);
    auto tools = vkp::test::read_with_mdbtools(path);
    ASSERT_TRUE(tools.ok) << tools.error;
    // mdbtools reads the ASCII text, which is stored compressed.
    EXPECT_EQ(tools.table("Wide")->rows.at(0).at(8).value_or(""), texts[8]);
}

TEST(JetWriteRead, RefusedValuesLeaveTheTableConsistent) {
    scratch_dir dir;
    auto path = dir / "refused.mdb";
    table_def def;
    def.name = "Checked";
    def.columns = {column("Id", column_type::long_integer), column("Code", column_type::text, 20),
                   column("Small", column_type::byte), column("Amount", column_type::numeric)};
    // Code must be non-null and non-empty.
    def.columns[1].required = true;
    def.columns[1].allow_zero_length = false;
    // Precision 5 at scale 2 holds at most 999.99.
    def.columns[3].precision = 5;
    def.columns[3].scale = 2;
    decimal_value big;
    big.low = 100000;  // 1000.00 at scale 2 needs 6 digits
    big.scale = 2;
    struct refused_case {
        const char* what;
        std::vector<value_ref> row;
        int number;
    };
    // Each row breaks exactly one rule, and the expected Jet error number is listed with it.
    const std::vector<refused_case> refused = {
        {"text longer than its field",
         {value_ref::of_int(1), value_ref::of_text("12345678901"), value_ref::null(), value_ref::null()},
         3163},
        {"null into a required field",
         {value_ref::of_int(1), value_ref::null(), value_ref::null(), value_ref::null()},
         3314},
        {"zero-length text refused",
         {value_ref::of_int(1), value_ref::of_text(""), value_ref::null(), value_ref::null()},
         3315},
        {"byte overflow",
         {value_ref::of_int(1), value_ref::of_text("ok"), value_ref::of_int(256), value_ref::null()},
         3349},
        {"decimal over its precision",
         {value_ref::of_int(1), value_ref::of_text("ok"), value_ref::null(), value_ref::of_decimal(big)},
         3349},
        {"text into a number",
         {value_ref::of_int(1), value_ref::of_text("ok"), value_ref::of_text("7"), value_ref::null()},
         3464},
    };
    {
        auto db = database::create(path);
        table& t = db->create_table(def);
        // A valid row before the refusals, so a refusal must not damage rows already stored.
        value_ref good[] = {value_ref::of_int(1), value_ref::of_text("first"), value_ref::of_int(7), value_ref::null()};
        t.append(good);
        // Each refused append must throw; afterwards another append still works and the count is
        // 2, so no refusal stored a partial row.
        for (const auto& c : refused) {
            try {
                t.append(c.row);
                ADD_FAILURE() << c.what << ": accepted";
            } catch (const jet_error& e) {
                EXPECT_EQ(e.number(), c.number) << c.what << ": " << e.what();
            }
        }
        value_ref second[] = {value_ref::of_int(2), value_ref::of_text("second"), value_ref::null(), value_ref::null()};
        t.append(second);
        EXPECT_EQ(t.row_count(), 2u);
        // While open, the destination does not exist yet: only the temporary file beside it.
        EXPECT_FALSE(std::filesystem::exists(path));
        db->close();
    }
    EXPECT_TRUE(std::filesystem::exists(path));
    std::size_t leftovers = 0;
    // Counts directory entries other than the destination; zero means the temporary file did not
    // outlive close().
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) leftovers += e.path() != path;
    EXPECT_EQ(leftovers, 0u);
    auto db = database::open(path, true);
    auto rows = read_all(*db, "Checked");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][1].text, "second");
    // required and allow_zero_length are both stored in the file and read back.
    const table_def& back = db->find_table("Checked")->def();
    EXPECT_TRUE(back.columns[1].required);
    EXPECT_FALSE(back.columns[1].allow_zero_length);
    auto tools = vkp::test::read_with_mdbtools(path);
    ASSERT_TRUE(tools.ok) << tools.error;
    EXPECT_EQ(tools.table("Checked")->rows.size(), 2u);
    auto reader = vkp::test::read_with_mdb_reader(path);
    ASSERT_TRUE(reader.ok) << reader.error;
    EXPECT_EQ(reader.table("Checked")->rows.size(), 2u);
}

// A Text field that grows to fit takes a value longer than its declared size, up to 255
// characters, and the file keeps the longest length stored; a field without it still refuses
// one, and so does the growing field beyond 255. All three readers see the new length.
TEST(JetWriteRead, TextFieldsThatGrowToFitKeepTheirLongestValue) {
    scratch_dir dir;
    auto path = dir / "grows.mdb";
    table_def def;
    def.name = "Grows";
    def.columns = {column("Id", column_type::long_integer), column("Short", column_type::text, 20),
                   column("Fixed", column_type::text, 20), column("Never", column_type::text, 20)};
    // Short and Never grow to fit; Fixed keeps its size. Never only ever gets nulls.
    def.columns[1].grows_to_fit = true;
    def.columns[3].grows_to_fit = true;
    std::string emoji;
    for (int i = 0; i < 10; ++i) emoji += "\xF0\x9F\x8E\x89";  // 10 characters, 20 code units
    const std::string longest = emoji + "abcde";               // 25 code units
    const std::string too_long(256, 'x');
    {
        auto db = database::create(path);
        table& t = db->create_table(def);
        struct row_case {
            const char* what;
            std::string shorter, fixed;
            int refused;  // 0 when stored
        };
        // Refused rows keep the count, so Ids built from row_count() + 1 stay 1 to 4.
        for (const row_case& c :
             {row_case{"fits its size", "short", "fixed", 0}, row_case{"longer than its size", emoji, "x", 0},
              row_case{"longest", longest, "y", 0}, row_case{"shorter again", "tiny", "z", 0},
              row_case{"beyond 255 characters", too_long, "w", 3163},
              row_case{"longer in a field that does not grow", "ok", "123456789012", 3163}}) {
            value_ref row[] = {value_ref::of_int(int32_t(t.row_count() + 1)), value_ref::of_text(c.shorter),
                               value_ref::of_text(c.fixed), value_ref::null()};
            try {
                t.append(row);
                EXPECT_EQ(c.refused, 0) << c.what << ": accepted";
            } catch (const jet_error& e) {
                EXPECT_EQ(e.number(), c.refused) << c.what << ": " << e.what();
            }
        }
        // Four rows stored; the two with refused set were refused with 3163.
        EXPECT_EQ(t.row_count(), 4u);
        db->close();
    }
    auto db = database::open(path, true);
    const table_def& back = db->find_table("Grows")->def();
    // The longest stored value, 25 code units, gives size 50: mdbtools shows Text (25) and
    // mdb-reader size 50.
    EXPECT_EQ(back.columns[1].size, 50u);
    EXPECT_EQ(back.columns[2].size, 20u);
    // Never stores nulls only, so nothing longer widens it.
    EXPECT_EQ(back.columns[3].size, 20u);  // never longer: as declared
    auto rows = read_all(*db, "Grows");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1][1].text, emoji);
    // The row with longest is read back whole, although a shorter row came after it.
    EXPECT_EQ(rows[2][1].text, longest);
    auto tools = vkp::test::read_with_mdbtools(path);
    ASSERT_TRUE(tools.ok) << tools.error;
    ASSERT_NE(tools.table("Grows"), nullptr);
    EXPECT_EQ(tools.table("Grows")->column("Short")->type, "Text (25)");
    EXPECT_EQ(tools.table("Grows")->rows.size(), 4u);
    auto reader = vkp::test::read_with_mdb_reader(path);
    ASSERT_TRUE(reader.ok) << reader.error;
    ASSERT_NE(reader.table("Grows"), nullptr);
    EXPECT_EQ(reader.table("Grows")->column("Short")->size, 50);
    EXPECT_EQ(reader.table("Grows")->column("Fixed")->size, 20);
    ASSERT_EQ(reader.table("Grows")->rows.size(), 4u);
    EXPECT_EQ(reader.table("Grows")->rows[2][1], longest);
}

// A column that is required unless a row stores null in it takes nulls while its table is
// written; the catalog row, written once the rows are (before the first query, or at the
// close), makes it required when no row stored null. From then on it refuses null. The tables
// stay listed in the order they were created, before the query.
TEST(JetWriteRead, RequiredUnlessNullIsSettledByTheRows) {
    scratch_dir dir;
    auto path = dir / "settled.mdb";
    auto def = [](const char* name) {
        table_def d;
        d.name = name;
        d.columns = {column("Id", column_type::long_integer), column("D", column_type::date_time),
                     column("E", column_type::date_time)};
        // D and E both required unless a row stores null in them.
        d.columns[1].required_unless_null = d.columns[2].required_unless_null = true;
        return d;
    };
    // D is null when null_d is set; E always holds a date, so E must end up required in both
    // tables.
    auto row = [](int32_t id, bool null_d) {
        return std::vector<value_ref>{value_ref::of_int(id), null_d ? value_ref::null() : value_ref::of_date(45000),
                                      value_ref::of_date(45001)};
    };
    {
        auto db = database::create(path);
        // Kept only gets a date in D; Dropped gets a null in D before the query, so its D stays
        // optional.
        table& kept = db->create_table(def("Kept"));
        table& dropped = db->create_table(def("Dropped"));
        kept.append(row(1, false));
        dropped.append(row(1, false));
        dropped.append(row(2, true));
        dropped.append(row(3, false));
        // Still false because the table's catalog row is not written yet.
        EXPECT_FALSE(db->find_table("Kept")->def().columns[1].required) << "not yet: rows may follow";
        // Creating the query writes the catalog rows first, so from here on Kept's D refuses null.
        query_def ids = parse_select_sql("SELECT [Kept].[Id] FROM [Kept]");
        ids.name = "KeptIds";
        db->create_query(ids);
        try {
            kept.append(row(2, true));
            ADD_FAILURE() << "a null stored in a column now required";
        } catch (const jet_error& e) {
            EXPECT_EQ(e.code(), jet_error_code::required_null) << e.what();
        }
        // Dropped's D already stored a null, so it stays optional and another null is accepted.
        dropped.append(row(4, true));
        db->close();
    }
    auto db = database::open(path, true);
    std::vector<std::string> names;
    for (const table_info& info : db->tables()) names.push_back(info.name);
    const auto kept_at = std::find(names.begin(), names.end(), "Kept");
    // Dropped directly follows Kept in the listing: the catalog rows written before the query keep
    // creation order.
    EXPECT_EQ(std::next(kept_at), std::find(names.begin(), names.end(), "Dropped"));
    const table_def& kept = db->find_table("Kept")->def();
    const table_def& dropped = db->find_table("Dropped")->def();
    EXPECT_TRUE(kept.columns[1].required);
    EXPECT_TRUE(kept.columns[2].required);
    EXPECT_FALSE(dropped.columns[1].required);
    EXPECT_TRUE(dropped.columns[2].required);
    // One row only: the refused null row was not stored.
    EXPECT_EQ(read_all(*db, "Kept").size(), 1u);
    EXPECT_EQ(read_all(*db, "Dropped").size(), 4u);
    EXPECT_EQ(db->queries().size(), 1u);
    const std::string props = vkp::test::run_command("mdb-prop " + path.string() + " Dropped").out;
    // mdb-prop must show Required: yes right after E's name and no Required property right after
    // D's.
    EXPECT_NE(props.find("name: E\n\tRequired: yes"), std::string::npos) << props;
    EXPECT_EQ(props.find("name: D\n\tRequired"), std::string::npos) << props;
    auto tools = vkp::test::read_with_mdbtools(path);
    ASSERT_TRUE(tools.ok) << tools.error;
    EXPECT_EQ(tools.table("Dropped")->rows.size(), 4u);
}

TEST(JetWriteRead, DestinationIsOnlyWrittenAtClose) {
    scratch_dir dir;
    auto path = dir / "safe.mdb";
    {
        auto db = database::create(path);
        table_def def;
        def.name = "T";
        def.columns = {column("A", column_type::long_integer)};
        db->create_table(def);
        // While the database is open only a temporary file exists, not the destination.
        EXPECT_FALSE(std::filesystem::exists(path));
        // Dropping the database without close still renames a consistent file into place.
    }
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_NE(database::open(path, true)->find_table("T"), nullptr);
    try {
        // create() refuses an existing file with error 3204.
        database::create(path);
        FAIL() << "an existing file was overwritten";
    } catch (const jet_error& e) {
        EXPECT_EQ(e.number(), 3204);
    }
    try {
        // A folder that does not exist gives 3044.
        database::create(dir / "no-such-folder" / "x.mdb");
        FAIL() << "a missing folder was accepted";
    } catch (const jet_error& e) {
        EXPECT_EQ(e.number(), 3044);
    }
}

TEST(JetWriteRead, DefinitionErrorsAndPropertiesAsAccessKeepsThem) {
    scratch_dir dir;
    auto path = dir / "props.mdb";
    auto db = database::create(path);
    table_def dup;
    dup.name = "Dup";
    // Column names that differ only in case count as duplicates.
    dup.columns = {column("A", column_type::long_integer), column("a", column_type::text, 10)};
    EXPECT_THROW(db->create_table(dup), jet_error);
    table_def bad_type;
    bad_type.name = "BadType";
    // A column type value outside those the engine accepts; the error expected is 3259.
    bad_type.columns = {column("A", static_cast<column_type>(0x13))};
    try {
        db->create_table(bad_type);
        FAIL();
    } catch (const jet_error& e) {
        EXPECT_EQ(e.number(), 3259);
    }
    table_def def;
    def.name = "WithDefaults";
    def.columns = {column("Count", column_type::long_integer), column("Name", column_type::text, 20),
                   column("Wide", column_type::text, 510)};
    // Properties that must survive the round trip: defaults, Required, compressed_unicode, scale
    // and DecimalPlaces.
    def.columns[0].default_value = "0";
    def.columns[0].required = true;
    def.columns[1].default_value = "\"none\"";
    def.columns[2].compressed_unicode = false;
    def.columns.push_back(column("Price", column_type::numeric));
    def.columns[3].precision = 10;
    def.columns[3].scale = 2;
    def.columns[3].decimal_places = 2;
    db->create_table(def);
    // A second table with the same name is refused.
    EXPECT_THROW(db->create_table(def), jet_error);
    db->close();
    auto rd = database::open(path, true);
    // Lookup with a different case still finds WithDefaults.
    const table_def& back = rd->find_table("withdefaults")->def();
    EXPECT_EQ(back.columns[0].default_value, "0");
    EXPECT_TRUE(back.columns[0].required);
    EXPECT_EQ(back.columns[1].default_value, "\"none\"");
    // Name never set compressed_unicode yet reads back true, while Wide's explicit false is kept.
    EXPECT_TRUE(back.columns[1].compressed_unicode);
    EXPECT_FALSE(back.columns[2].compressed_unicode);
    EXPECT_EQ(back.columns[2].size, 510);
    EXPECT_EQ(back.columns[3].decimal_places, 2);
    // Count set no decimal places and reads back 255, while Price keeps its 2.
    EXPECT_EQ(back.columns[0].decimal_places, 255);
    // mdb-prop must list each property name; stderr is merged so failures show in the message.
    auto props = vkp::test::run_command("mdb-prop " + vkp::test::shell_quote(path.string()) + " WithDefaults 2>&1");
    EXPECT_NE(props.out.find("DefaultValue"), std::string::npos) << props.out;
    EXPECT_NE(props.out.find("Required"), std::string::npos) << props.out;
    EXPECT_NE(props.out.find("DecimalPlaces"), std::string::npos) << props.out;
}

TEST(JetWriteRead, RowsCanBeReadBackWhileTheDatabaseIsWritten) {
    scratch_dir dir;
    auto path = dir / "live.mdb";
    auto db = database::create(path);
    table_def def;
    def.name = "Live";
    def.columns = {column("N", column_type::long_integer), column("Memo", column_type::memo)};
    table& t = db->create_table(def);
    const std::string memo(500, 'm');
    // Each row has N = k and a 500-character memo.
    auto append = [&](int from, int to) {
        for (int k = from; k < to; ++k) {
            value_ref row[] = {value_ref::of_int(k), value_ref::of_text(memo)};
            t.append(row);
        }
    };
    // Walks the open table's current rows, checking that they come in append order and that each
    // memo is read back whole.
    auto count = [&] {
        int n = 0;
        t.for_each_row([&](const std::vector<value>& r) {
            EXPECT_EQ(r[0].i, n);
            EXPECT_EQ(r[1].text, memo);
            ++n;
        });
        return n;
    };
    append(0, 300);
    // Reading happens between appends, so later appends must still work after a scan.
    EXPECT_EQ(count(), 300);
    append(300, 450);
    EXPECT_EQ(count(), 450);
    db->close();
    auto rd = database::open(path, true);
    EXPECT_EQ(read_all(*rd, "Live").size(), 450u);
    // The handle from open(path, true) refuses create_table.
    EXPECT_THROW(rd->create_table(def), jet_error);
}

TEST(JetWriteRead, AKilledWriterLeavesNothingUnderTheDestinationName) {
    scratch_dir dir;
    auto path = dir / "killed.mdb";
    // The child writes rows and kills itself with SIGKILL, so neither close() nor any destructor
    // runs; _exit only runs if the signal does not kill it.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto db = database::create(path);
        table_def def;
        def.name = "T";
        def.columns = {column("N", column_type::long_integer)};
        table& t = db->create_table(def);
        for (int k = 0; k < 10000; ++k) {
            value_ref row[] = {value_ref::of_int(k)};
            t.append(row);
        }
        raise(SIGKILL);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The child died by the signal, not by a normal exit.
    EXPECT_TRUE(WIFSIGNALED(status));
    // With no close, the destination name must never appear.
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Large Number from Access 2016 on, Date/Time Extended from Access 2019 on: refused before,
// exact to the last digit and 100 ns after, in our reader and mdb-reader (mdbtools 1.0 shows
// neither type, only the rows around them).
TEST(JetWriteRead, LargeNumberAndDateTimeExtendedWhereTheFormatHoldsThem) {
    // For each format, whether it accepts a Large Number column and a Date/Time Extended column.
    const struct {
        jet_format format;
        bool big, extended;
    } formats[] = {{jet_format::jet4, false, false},
                   {jet_format::ace12, false, false},
                   {jet_format::ace14, false, false},
                   {jet_format::ace16, true, false},
                   {jet_format::ace17, true, true}};
    scratch_dir dir;
    for (const auto& f : formats) {
        create_options options;
        options.format = f.format;
        auto db = database::create(dir / ("refusal" + std::to_string(int(f.format)) + ".accdb"), options);
        // Positional table_def: name, columns, then no indexes.
        table_def big{"Big", {column("N", column_type::big_integer)}, {}};
        table_def extended{"Extended", {column("T", column_type::date_time_ext)}, {}};
        if (f.big) EXPECT_NO_THROW(db->create_table(big));
        else EXPECT_THROW(db->create_table(big), jet_error);
        if (f.extended) EXPECT_NO_THROW(db->create_table(extended));
        else EXPECT_THROW(db->create_table(extended), jet_error);
        db->close();
    }

    auto path = dir / "exact.accdb";
    // The extremes of int64 plus 9007199254740993, which is 2^53 + 1: no double holds it exactly,
    // so matching text shows no reader went through floating point.
    const int64_t bigs[] = {INT64_MAX, INT64_MIN, 0, -1, 9007199254740993};
    // Ticks are 100 ns: 3456789 ticks prints .3456789 s. The cases cover the first and last
    // representable moments, year 99, a leap day and 1899-12-30.
    const int64_t moments[] = {date_time_ext_ticks(1, 1, 1, 0), date_time_ext_ticks(9999, 12, 31, ticks_per_day - 1),
                               date_time_ext_ticks(99, 12, 31, 12 * ticks_per_second + 3456789),
                               date_time_ext_ticks(2024, 2, 29, 3600 * ticks_per_second + 1230000),
                               date_time_ext_ticks(1899, 12, 30, 0)};
    table_def def;
    def.name = "Exact";
    def.columns = {column("Id", column_type::long_integer), column("Big", column_type::big_integer),
                   column("Moment", column_type::date_time_ext)};
    // The second member of each column entry is ascending, so the Moment index runs descending.
    def.indexes = {index_def{"PrimaryKey", {{0, true}}, true, true, false, true},
                   index_def{"Big", {{1, true}}, false, false, false, false},
                   index_def{"Moment", {{2, false}}, false, false, false, false}};
    {
        create_options options;
        options.format = jet_format::ace17;
        auto db = database::create(path, options);
        table& t = db->create_table(def);
        for (int k = 0; k < 5; ++k) {
            value_ref row[3] = {value_ref::of_int(k + 1), value_ref::of_int(bigs[k]),
                                value_ref::of_date_ext(moments[k])};
            t.append(row);
        }
        // Row 6 leaves both new types null.
        value_ref nulls[3] = {value_ref::of_int(6), value_ref::null(), value_ref::null()};
        t.append(nulls);
        db->close();
    }
    const char* texts[] = {"0001-01-01 00:00:00.0000000", "9999-12-31 23:59:59.9999999", "0099-12-31 00:00:12.3456789",
                           "2024-02-29 01:00:00.1230000", "1899-12-30 00:00:00.0000000"};
    // mdb-reader prints dots as date separators and nine fractional digits: 9999999 ticks gives
    // .999999900.
    const char* reader_texts[] = {"0001.01.01 00:00:00.000000000", "9999.12.31 23:59:59.999999900",
                                  "0099.12.31 00:00:12.345678900", "2024.02.29 01:00:00.123000000",
                                  "1899.12.30 00:00:00.000000000"};
    auto db = database::open(path, true);
    auto rows = read_all(*db, "Exact");
    ASSERT_EQ(rows.size(), 6u);
    auto reader = vkp::test::read_with_mdb_reader(path);
    ASSERT_TRUE(reader.ok) << reader.error;
    const auto* rt = reader.table("Exact");
    ASSERT_NE(rt, nullptr);
    ASSERT_EQ(rt->rows.size(), 6u);
    // mdb-reader's own names for the two types.
    EXPECT_EQ(rt->column("Big")->type, "bigint");
    EXPECT_EQ(rt->column("Moment")->type, "datetimextended");
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(rows[k][1].i, bigs[k]);
        EXPECT_EQ(to_display_text(rows[k][2], column_type::date_time_ext), texts[k]);
        EXPECT_EQ(rt->rows[k][1].value_or("<null>"), std::to_string(bigs[k]));
        EXPECT_EQ(rt->rows[k][2].value_or("<null>"), reader_texts[k]);
    }
    EXPECT_TRUE(rows[5][1].is_null() && rows[5][2].is_null());
    EXPECT_FALSE(rt->rows[5][1].has_value() || rt->rows[5][2].has_value());
    auto tools = vkp::test::read_with_mdbtools(path);
    ASSERT_TRUE(tools.ok) << tools.error;
    ASSERT_NE(tools.table("Exact"), nullptr);
    // mdbtools is checked only for the row count.
    EXPECT_EQ(tools.table("Exact")->rows.size(), 6u);
}
