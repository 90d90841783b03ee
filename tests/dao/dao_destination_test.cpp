// The Access destination on real files: the engine's version loading, the table builder's
// rules (types, sizes, flags, defaults, names, indexes) read back through get_table and by
// mdbtools and mdb-reader, the record writer's null and row-size rules, and a duplicate value
// in a unique index raising Jet's text, which the conversion run turns into advice.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dao/dao_database.hpp"
#include "dao/dao_engine.hpp"
#include "dao/dao_last_error.hpp"
#include "dao/dao_exception.hpp"
#include "dao/dao_schema_initializer.hpp"
#include "jet/data_page.hpp"
#include "jet/database.hpp"
#include "jet/jet_bytes.hpp"
#include "re/re_msg_converter.hpp"
#include "support/jet_test_readers.hpp"
#include "support/test_env.hpp"
#include "tk/tk_exception.hpp"
#include "tk/tk_log.hpp"
#include "udb/udb_record.hpp"

namespace {

// Describes one source column; members left out of a brace list default to a nullable,
// non-auto-increment column with no default and a precision and scale of 0.
struct column_spec {
    const char* name;
    VARTYPE vartype;
    std::uint32_t size;
    bool not_null = false;
    bool auto_increment = false;
    // An empty string means no default: schema_of passes an empty ole_variant instead of a text
    // value.
    const char* def = "";
    std::uint32_t precision = 0;
    std::uint32_t scale = 0;
};

// Adds one udb_field per spec, keeping the list order, so that schema()[i] read back from the
// destination can be matched with specs[i]. Only a non-empty def becomes a text variant. Every
// field gets udb_date_unspecified as its date form.
udb_schema schema_of(const std::vector<column_spec>& specs) {
    udb_schema schema;
    for (const auto& s : specs)
        schema.add_field(udb_field(s.size, s.name, s.vartype, s.not_null, s.auto_increment,
                                   *s.def ? ole_variant(s.def) : ole_variant(), udb_date_unspecified, s.precision,
                                   s.scale));
    return schema;
}

// Builds a udb_index from its parts. unique and primary are set independently, and the column list
// is moved into the index in the order given.
udb_index index_of(const char* name, std::vector<std::string> columns, bool unique, bool primary = false) {
    udb_index index;
    index.name = name;
    index.unique = unique;
    index.primary = primary;
    index.column_names = std::move(columns);
    return index;
}

// Wraps each value in a udb_field_value with an empty name and both flags false. The record
// carries no column names, so its values must follow the table's schema order. The vector is taken
// by value so its variants can be moved out.
std::unique_ptr<udb_record> record_of(std::vector<ole_variant> values) {
    auto record = std::make_unique<udb_record>();
    for (auto& v : values) record->add_value(std::make_unique<udb_field_value>("", 0, std::move(v), false, false));
    return record;
}

// Each test gets its own scratch directory and an engine loaded with selector 0. The assertion in
// SetUp stops a test at once if that load fails, rather than letting later calls fail with
// confusing errors.
class DaoDestination : public ::testing::Test {
protected:
    void SetUp() override {
        engine = std::make_unique<dao_engine>();
        ASSERT_TRUE(engine->set_version_if(0));
    }
    // Releases the engine explicitly before the fixture, and with it the scratch directory, is
    // destroyed.
    void TearDown() override { engine.reset(); }

    // Creates a database file under this test's scratch directory; each test uses a file name of
    // its own.
    std::unique_ptr<udb_database> create(const std::string& name) { return engine->create_db((dir / name).string()); }

    vkp::test::scratch_dir dir;
    std::unique_ptr<dao_engine> engine;
};

// The engine is used with no selector loaded, then with a failing selector, a working one, a
// repeated one and an unknown one. The trace written during these calls is read only after the
// block closes, when both the logger and the engine are gone.
TEST(DaoEngine, LoadsOnlyTheEngineThatIsRegistered) {
    vkp::test::scratch_dir dir;
    std::string log_file = (dir / "trace.log").string();
    {
        tk_logger log(log_file, true, 1, false);
        dao_engine engine;
        // No version has been loaded yet, so creating a database is reported as an assertion
        // rather than attempted.
        EXPECT_THROW(engine.create_db((dir / "x.mdb").string()), tk_mail_assertion);
        // Selector 1 does not load, and afterwards version() reports 4 rather than 0.
        EXPECT_FALSE(engine.set_version_if(1));
        EXPECT_EQ(engine.version(), 4u);
        EXPECT_TRUE(engine.set_version_if(0));
        EXPECT_EQ(engine.version(), 0u);
        // Loading again releases the engine held first.
        EXPECT_TRUE(engine.set_version_if(0));
        try {
            engine.set_version_if(3);
            ADD_FAILURE() << "an unknown selector must be an assertion report";
        } catch (const tk_mail_assertion& e) {
            // tk_assertion_code builds the code text that the assertion's message must contain for
            // this report.
            EXPECT_NE(std::string(e.what()).find(tk_assertion_code("dao_engi", 273)), std::string::npos);
        }
    }
    // The trace is read back whole, after the logger's scope has ended.
    std::ifstream in(log_file);
    std::stringstream text;
    text << in.rdbuf();
    // One of the failed loads above leaves this line in the trace.
    EXPECT_NE(text.str().find("Failed to create ClassFactory"), std::string::npos);
}

// Pairs a source column with what get_table reports for it after the builder has applied its
// rules. not_null is not repeated here, because it must read back exactly as the source gave it.
struct builder_case {
    column_spec source;
    const char* final_name;
    VARTYPE read_type;  // Part of the reader's type table
    std::uint32_t read_size;
    bool auto_increment;
    const char* read_default;
};

TEST_F(DaoDestination, BuilderRulesReadBack) {
    // Worked rules: "price!" becomes "price_"; VT_UI2 reads back as VT_I2 and VT_I1 as VT_UI1;
    // VT_R4 reads back as VT_R8 with size 4; auto-increment on "dbl" is not kept; text above 255
    // or of size 0 reads back with size 0; dates read back with size 8; CURRENT_TIMESTAMP becomes
    // Now() and curdate() becomes Date(); "0000-00-00" and "abc" on an integer are dropped; binary
    // 65535 reads back with size 0; decimal 20,0 reads back with size 17; decimal 40,2 becomes
    // VT_R8.
    const builder_case cases[] = {
        {{"id", VT_I4, 11, true, true}, "id", VT_I4, 4, true, ""},
        {{"small", VT_I2, 6}, "small", VT_I2, 2, false, ""},
        {{"usmall", VT_UI2, 5}, "usmall", VT_I2, 2, false, ""},
        {{"tiny", VT_UI1, 3}, "tiny", VT_UI1, 1, false, ""},
        {{"signed_tiny", VT_I1, 4}, "signed_tiny", VT_UI1, 1, false, ""},
        {{"real", VT_R4, 12}, "real", VT_R8, 4, false, ""},
        {{"dbl", VT_R8, 22, false, true}, "dbl", VT_R8, 8, false, ""},
        {{"money", VT_CY, 8}, "money", VT_CY, 8, false, ""},
        {{"flag", VT_BOOL, 1}, "flag", VT_BOOL, 1, false, ""},
        {{"name", VT_BSTR, 50, true, false, "abc"}, "name", VT_BSTR, 50, false, "abc"},
        // Quotes kept: Access's text literal doubles each double quote, and reads it back.
        {{"quoted", VT_BSTR, 255, false, false, "say \"hi\""}, "quoted", VT_BSTR, 255, false, "say \"hi\""},
        {{"both", VT_BSTR, 20, false, false, "it's \"x\""}, "both", VT_BSTR, 20, false, "it's \"x\""},
        {{"long_text", VT_BSTR, 256}, "long_text", VT_BSTR, 0, false, ""},
        {{"any_text", VT_BSTR, 0}, "any_text", VT_BSTR, 0, false, ""},
        {{"born", VT_DATE, 10, false, false, "2003-01-01"}, "born", VT_DATE, 8, false, "2003-01-01"},
        {{"stamp", VT_DATE, 19, false, false, "CURRENT_TIMESTAMP"}, "stamp", VT_DATE, 8, false, "Now()"},
        {{"day", VT_DATE, 10, false, false, "curdate()"}, "day", VT_DATE, 8, false, "Date()"},
        {{"zero_day", VT_DATE, 10, false, false, "0000-00-00"}, "zero_day", VT_DATE, 8, false, ""},
        {{"count", VT_I4, 11, false, false, "0"}, "count", VT_I4, 4, false, "0"},
        {{"bad_default", VT_I4, 11, false, false, "abc"}, "bad_default", VT_I4, 4, false, ""},
        {{"digest", VT_BLOB, 16}, "digest", VT_BLOB, 16, false, ""},
        {{"picture", VT_BLOB, 65535}, "picture", VT_BLOB, 0, false, ""},
        {{"exact", VT_DECIMAL, 20, false, false, "", 20, 0}, "exact", VT_DECIMAL, 17, false, ""},
        {{"price!", VT_DECIMAL, 12, false, false, "", 10, 2}, "price_", VT_DECIMAL, 17, false, ""},
        {{"too_wide", VT_DECIMAL, 40, false, false, "", 40, 2}, "too_wide", VT_R8, 8, false, ""},
    };
    // The specs keep the order of the cases, so the i-th field read back is checked against
    // cases[i].
    std::vector<column_spec> specs;
    for (const auto& c : cases) specs.push_back(c.source);
    udb_indexes indexes;
    indexes.add(index_of("PRIMARY", {"id"}, true, true));
    // The index names the source column "price!"; it is read back naming the renamed column
    // "price_".
    indexes.add(index_of("by_price", {"price!"}, true));
    indexes.add(index_of("by_long_text", {"name", "long_text"}, false));  // dropped: text above 255
    indexes.add(index_of("by_digest", {"digest"}, false));                // dropped: binary columns are not indexed
    // The dot in the index name is replaced in the same way as in column names: it reads back as
    // "by_name".
    indexes.add(index_of("by.name", {"name", "day"}, false));
    indexes.add(index_of("by_memo", {"any_text"}, false));  // dropped: a Memo field

    auto db = create("rules.mdb");
    // The recordset returned by create_table reports the schema and indexes as they were built,
    // not as they were asked for.
    auto rs = db->create_table("Rules", schema_of(specs), indexes);
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->schema().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const udb_field& f = rs->schema()[i];
        EXPECT_EQ(f.name, c.final_name) << c.source.name;
        EXPECT_EQ(f.vartype, c.read_type) << c.source.name;
        EXPECT_EQ(f.size, c.read_size) << c.source.name;
        EXPECT_EQ(f.b_auto_increment, c.auto_increment) << c.source.name;
        EXPECT_EQ(f.b_not_null, c.source.not_null) << c.source.name;
        EXPECT_EQ(f.def_value.to_string(), c.read_default) << c.source.name;
    }
    const udb_indexes& read = rs->indexes();
    // Of the six indexes, PRIMARY, by_price and by_name remain, in the order they were added.
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].name, "PRIMARY");
    EXPECT_TRUE(read[0].primary);
    EXPECT_EQ(read[1].name, "by_price");
    EXPECT_TRUE(read[1].unique);
    EXPECT_FALSE(read[1].primary);
    EXPECT_EQ(read[1].column_names, std::vector<std::string>{"price_"});
    EXPECT_EQ(read[2].name, "by_name");
    EXPECT_EQ(read[2].column_names, (std::vector<std::string>{"name", "day"}));
    // Both handles are closed before the outside readers open the file, so those readers see it
    // closed.
    rs.reset();
    db.reset();

    // Both independent readers see the same columns.
    for (const auto& result : {vkp::test::read_with_mdbtools(dir / "rules.mdb", false),
                               vkp::test::read_with_mdb_reader(dir / "rules.mdb", false)}) {
        // Each reader must open the file and report every column, with the same final names that
        // get_table gave.
        ASSERT_TRUE(result.ok) << result.error;
        const auto* table = result.table("Rules");
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->columns.size(), std::size(cases));
        for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(table->columns[i].name, cases[i].final_name);
    }
    // mdb-reader's names of the Jet types each column got.
    const char* types[] = {"long",     "integer",  "integer",  "byte",     "byte", "float", "double",
                           "currency", "boolean",  "text",     "text",     "text", "memo",  "memo",
                           "datetime", "datetime", "datetime", "datetime", "long", "long",  "binary",
                           "ole",      "numeric",  "numeric",  "double"};
    // mdb-reader names the Jet types: "real" is "float" here even though get_table reports VT_R8,
    // the decimal 40,2 is "double", and text above 255 is "memo".
    auto result = vkp::test::read_with_mdb_reader(dir / "rules.mdb", false);
    ASSERT_TRUE(result.ok) << result.error;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(result.table("Rules")->columns[i].type, types[i]) << cases[i].final_name;
}

// Twelve integer columns carry an 11-column index, a 10-column index and 40 single-column indexes
// ix0 to ix39 spread over the columns. This probes both of Access's limits: at most 10 columns in
// one index and at most 32 indexes per table.
TEST_F(DaoDestination, IndexLimits) {
    std::vector<column_spec> specs;
    std::vector<std::string> names;
    // column_spec holds only a const char*. The names vector is therefore filled completely before
    // any c_str() is taken, so that no reallocation leaves the specs pointing into freed strings.
    for (int i = 0; i < 12; ++i) names.push_back("c" + std::to_string(i));
    for (const auto& n : names) specs.push_back({n.c_str(), VT_I4, 11});
    udb_indexes indexes;
    indexes.add(index_of("eleven", std::vector<std::string>(names.begin(), names.begin() + 11), false));
    indexes.add(index_of("ten", std::vector<std::string>(names.begin(), names.begin() + 10), false));
    std::vector<std::string> index_names;
    // As with the column names, every index name exists before index_of receives a pointer to it.
    for (int i = 0; i < 40; ++i) index_names.push_back("ix" + std::to_string(i));
    // i % 12 cycles through the columns: ix12 is on c0 again, ix39 on c3.
    for (int i = 0; i < 40; ++i) indexes.add(index_of(index_names[i].c_str(), {names[i % 12]}, false));

    auto db = create("limits.mdb");
    auto rs = db->create_table("Limits", schema_of(specs), indexes);
    ASSERT_TRUE(rs);
    const udb_indexes& read = rs->indexes();
    // Worked count: "eleven" is refused, so "ten" comes first, followed by ix0 to ix30, which
    // makes 32; ix31 to ix39 are nine more left out. Together with "eleven" that gives the 10
    // items left out.
    ASSERT_EQ(read.size(), 32u);
    EXPECT_EQ(read[0].name, "ten");
    EXPECT_EQ(read[0].column_names.size(), 10u);
    EXPECT_EQ(read[31].name, "ix30");
    // The eleven-column index and the nine beyond Access's 32 are left out, each named.
    EXPECT_EQ(rs->items_left_out(), 10u);
    EXPECT_EQ(rs->left_out_items().front(), "index eleven: 11 columns, Access indexes at most 10");
    EXPECT_EQ(rs->left_out_items().back(), "index ix39: Access holds at most 32 indexes per table");
}

// "n" and "t" are not null, "k" and "d" are nullable. An all-null row shows what the writer stores
// for each kind of column; the second row gives every column a value, including a date written as
// text.
TEST_F(DaoDestination, RecordWriterNullRules) {
    auto db = create("nulls.mdb");
    auto rs = db->create_table(
        "Nulls", schema_of({{"n", VT_I4, 11, true}, {"t", VT_BSTR, 10, true}, {"k", VT_I4, 11}, {"d", VT_DATE, 19}}),
        {});
    ASSERT_TRUE(rs);
    // A null in the not-null integer is stored as 0, and a null in the not-null text as an empty
    // string. The nullable columns stay NULL.
    rs->append_record(*record_of({ole_variant(), ole_variant(), ole_variant(), ole_variant()}));
    rs->append_record(*record_of(
        {ole_variant(int32_t(5)), ole_variant("x"), ole_variant(int32_t(7)), ole_variant("2003-08-01 14:05:09")}));
    EXPECT_EQ(rs->rec_count(), 2u);
    // The writing recordset is released before the table is opened again for reading.
    rs.reset();

    auto read = db->get_table("Nulls", udb_mode_read_only);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->rec_count(), 2u);
    std::vector<std::string> rows;
    for (; !read->is_eof(); read->move_next()) {
        udb_record* r = read->get_record();
        ASSERT_NE(r, nullptr);
        std::string row;
        for (std::size_t i = 0; i < r->size(); ++i)
            row += ((*r)[i].vartype() == VT_NULL ? std::string("NULL") : (*r)[i].to_string()) + "|";
        rows.push_back(row);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"0||NULL|NULL|", "5|x|7|2003-08-01 14:05:09|"}));
}

// Both decimal values pass through text and must come back digit for digit. 18446744073709551615
// is the largest unsigned 64-bit value and -9223372036854775808 the smallest signed one; neither
// fits a 64-bit integer of the other signedness.
TEST_F(DaoDestination, ExactNumbersStayExact) {
    auto db = create("exact.mdb");
    auto rs = db->create_table("Exact",
                               schema_of({{"big", VT_DECIMAL, 20, false, false, "", 20, 0},
                                          {"price", VT_DECIMAL, 10, false, false, "", 10, 2}}),
                               {});
    ASSERT_TRUE(rs);
    rs->append_record(*record_of({ole_variant::from_string("18446744073709551615", VT_DECIMAL),
                                  ole_variant::from_string("-12345678.91", VT_DECIMAL)}));
    // The null decimal in the second row reads back through to_string as an empty string, as the
    // expected list shows.
    rs->append_record(*record_of({ole_variant::from_string("-9223372036854775808", VT_DECIMAL), ole_variant()}));
    rs.reset();
    auto read = db->get_table("Exact", udb_mode_read_only);
    ASSERT_TRUE(read);
    // Precision and scale are read back from the file, not copied from the source schema.
    EXPECT_EQ(read->schema()[0].precision, 20u);
    EXPECT_EQ(read->schema()[1].scale, 2u);
    std::vector<std::string> values;
    for (; !read->is_eof(); read->move_next()) {
        udb_record* r = read->get_record();
        for (std::size_t i = 0; i < r->size(); ++i) values.push_back((*r)[i].to_string());
    }
    EXPECT_EQ(values, (std::vector<std::string>{"18446744073709551615", "-12345678.91", "-9223372036854775808", ""}));
    read.reset();
    db.reset();
    // mdbtools must print the largest value with all its digits as well.
    auto result = vkp::test::read_with_mdbtools(dir / "exact.mdb");
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.table("Exact")->rows.size(), 2u);
    EXPECT_EQ(result.table("Exact")->rows[0][0], "18446744073709551615");
}

// Ten 255-byte binary columns and three 255-character text columns are written in one row. The
// value that does not fit is left out of the row, and the row is written without it.
TEST_F(DaoDestination, RowTooLargeLeavesTheValueOut) {
    // Ten full Binary(255) columns, then three Text(255) columns of letters that take two bytes
    // each: the third text no longer fits the data page.
    std::vector<std::string> names;
    std::vector<column_spec> specs;
    for (int i = 0; i < 10; ++i) names.push_back("b" + std::to_string(i));
    for (int i = 1; i <= 3; ++i) names.push_back("t" + std::to_string(i));
    for (int i = 0; i < 13; ++i) specs.push_back({names[i].c_str(), i < 10 ? VT_BLOB : VT_BSTR, 255});
    auto db = create("large.mdb");
    auto rs = db->create_table("Large", schema_of(specs), {});
    ASSERT_TRUE(rs);

    // Every binary value is full: 255 bytes of 0xAB.
    std::vector<std::uint8_t> bytes(255, 0xAB);
    std::string cyrillic;
    // 255 two-byte sequences, so each text value is a full 255 characters long.
    for (int i = 0; i < 255; ++i) cyrillic += "\xD0\xB6";
    std::vector<ole_variant> values;
    for (int i = 0; i < 10; ++i) values.emplace_back(std::span<const std::uint8_t>(bytes));
    for (int i = 0; i < 3; ++i) values.emplace_back(cyrillic);
    rs->append_record(*record_of(std::move(values)));
    // last_left_out lists schema positions. The binaries take positions 0 to 9 and t1 to t3 take
    // 10 to 12, so {12} is t3 alone.
    EXPECT_EQ(rs->last_left_out(), std::vector<std::size_t>{12});
    std::vector<ole_variant> small;
    // The binaries are null and the texts a single letter, so this row fits whole and must clear
    // the list.
    for (int i = 0; i < 13; ++i) small.emplace_back(i < 10 ? ole_variant() : ole_variant("s"));
    rs->append_record(*record_of(std::move(small)));
    EXPECT_TRUE(rs->last_left_out().empty()) << "the list is of the last row only";
    rs.reset();
    db.reset();

    // Both outside readers must agree: t1 and t2 are complete, t3 is null, and the binaries are
    // present.
    for (const auto& result :
         {vkp::test::read_with_mdbtools(dir / "large.mdb"), vkp::test::read_with_mdb_reader(dir / "large.mdb")}) {
        ASSERT_TRUE(result.ok) << result.error;
        const auto* table = result.table("Large");
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->rows.size(), 2u);
        const auto& row = table->rows[0];
        // column_index returns a signed value, which is cast to use it as a row position.
        EXPECT_EQ(row[static_cast<std::size_t>(table->column_index("t1"))], cyrillic);
        EXPECT_EQ(row[static_cast<std::size_t>(table->column_index("t2"))], cyrillic);
        EXPECT_EQ(row[static_cast<std::size_t>(table->column_index("t3"))], std::nullopt);
        EXPECT_TRUE(row[static_cast<std::size_t>(table->column_index("b9"))].has_value());
    }
}

// A value the field refuses fails the row with Jet's number and names its column.
TEST_F(DaoDestination, RefusedValueNamesItsColumn) {
    // "code" holds 3 characters, so the 6-character value is refused by the field itself. The
    // error carries Jet's number and the column's name.
    auto db = create("refused.mdb");
    auto rs = db->create_table("Refused", schema_of({{"id", VT_I4, 11}, {"code", VT_BSTR, 3}}), {});
    ASSERT_TRUE(rs);
    try {
        rs->append_record(*record_of({ole_variant(int32_t(1)), ole_variant("abcdef")}));
        ADD_FAILURE() << "a text longer than its field must fail";
    } catch (const dao_exception& e) {
        EXPECT_EQ(e.error_number(), 3163);
        EXPECT_EQ(e.column(), "code");
    }
}

// A unique index on "code" makes the second row fail. The test expects "ABC" to collide with
// "abc", which differ only in letter case.
TEST_F(DaoDestination, DuplicateInUniqueIndexBecomesAdvice) {
    auto db = create("dup.mdb");
    udb_indexes indexes;
    indexes.add(index_of("by_code", {"code"}, true));
    auto rs = db->create_table("Dup", schema_of({{"id", VT_I4, 11, true, true}, {"code", VT_BSTR, 10}}), indexes);
    ASSERT_TRUE(rs);
    rs->append_record(*record_of({ole_variant(int32_t(1)), ole_variant("abc")}));
    try {
        rs->append_record(*record_of({ole_variant(int32_t(2)), ole_variant("ABC")}));
        ADD_FAILURE() << "a duplicate must fail the row";
    } catch (const dao_exception& e) {
        // The duplicate carries no column, because the clash is in the index and not in any single
        // value.
        EXPECT_EQ(e.error_number(), 3022);
        EXPECT_EQ(e.column(), "") << "a duplicate belongs to the row, not to one value";
        // The message converter maps Jet's text for this error to the advice of the first entry of
        // re_conversion_messages.
        re_msg_converter translator(re_conversion_messages);
        EXPECT_EQ(translator.convert(e.what()), re_conversion_messages[0].advice);
    }
    // The row before the failure stays, and the file is finished properly on close.
    rs.reset();
    db.reset();
    auto result = vkp::test::read_with_mdb_reader(dir / "dup.mdb");
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_NE(result.table("Dup"), nullptr);
    // Only the first row is in the file, so the failed append added nothing.
    EXPECT_EQ(result.table("Dup")->rows.size(), 1u);
}

// A new database already holds its system tables. The lookup after reopening uses another letter
// case and still finds the table.
TEST_F(DaoDestination, NewDatabaseListsItsSystemTables) {
    auto db = create("new.mdb");
    EXPECT_TRUE(db->is_table_exist("MSysObjects"));
    EXPECT_FALSE(db->is_table_exist("Anything"));
    db.reset();
    auto opened = engine->open_db((dir / "new.mdb").string(), udb_mode_read_only, "");
    EXPECT_TRUE(opened->is_table_exist("msysobjects"));
    // Opening a file that does not exist throws dao_exception and does not create the file.
    EXPECT_THROW(engine->open_db((dir / "missing.mdb").string(), udb_mode_read_only, ""), dao_exception);
    // A database opened read-only takes no tables.
    EXPECT_THROW(opened->create_table("T", schema_of({{"a", VT_I4, 11}}), {}), tk_mail_assertion);
}

// A table that already exists, even when named in another letter case, cannot be created again:
// create_table reports an assertion.
TEST_F(DaoDestination, ExistingTableNeedsTheOpenMode) {
    auto db = create("twice.mdb");
    auto first = db->create_table("T", schema_of({{"a", VT_I4, 11}}), {});
    ASSERT_TRUE(first);
    EXPECT_THROW(db->create_table("t", schema_of({{"a", VT_I4, 11}}), {}), tk_mail_assertion);
}

// A failed call reads the engine's last error; with none to read it becomes the plain
// "Unknown exception".
TEST(DaoException, WithoutAnErrorToReadIsUnknown) {
    // dao_throw_last_error is called with nothing recorded. A dao_exception would return the
    // marker "dao_exception", so the expectations also prove that the thrown type is a plain
    // tk_exception.
    auto unknown = [](dao_engine& engine) {
        (void)engine;
        try {
            dao_throw_last_error();
        } catch (const dao_exception&) {
            return std::string("dao_exception");
        } catch (const tk_exception& e) {
            return std::string(e.what());
        }
    };
    dao_engine engine;
    // Same result whether no engine has been loaded or an engine has been loaded but no call has
    // failed.
    EXPECT_EQ(unknown(engine), "Unknown exception");  // no engine loaded
    ASSERT_TRUE(engine.set_version_if(0));
    EXPECT_EQ(unknown(engine), "Unknown exception");  // nothing failed yet
}

}  // namespace

namespace {

// The lines of a trace log file that contain a text.
std::vector<std::string> lines_with(const std::string& file, const std::string& part) {
    // Reads the trace file line by line and keeps each line that contains the text anywhere.
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos) out.push_back(line);
    return out;
}

}  // namespace

// A table wider than 255 fields becomes parts repeating its key (here two key columns); an
// index lives in the part that holds its columns, one spanning parts is left out; a part's
// name steps aside for a table of the same name; every part is traced; each part's rows hold
// their slice of every record.
TEST_F(DaoDestination, WideTableSplitsIntoPartsByTheKey) {
    // 600 integer columns with a two-column primary key c1, c0. in_third covers c590 only, while
    // spanning covers c2 and c300, which fall in different parts.
    std::vector<std::string> names;
    for (int i = 0; i < 600; ++i) names.push_back("c" + std::to_string(i));
    std::vector<column_spec> specs;
    for (const auto& n : names) specs.push_back({n.c_str(), VT_I4, 11});
    udb_indexes indexes;
    indexes.add(index_of("pk", {"c1", "c0"}, true, true));
    indexes.add(index_of("in_third", {"c590"}, false));
    indexes.add(index_of("spanning", {"c2", "c300"}, false));

    std::string log_file = (dir / "split.log").string();
    auto db = create("split.mdb");
    // The table "Wide_2" is created first, so the second part cannot use that name and becomes
    // "Wide_2_2".
    db->create_table("Wide_2", schema_of({{"x", VT_I4, 11}}), {});
    {
        // The trace is captured only for creating and filling "Wide", and the file is read after
        // this scope ends.
        tk_logger log(log_file, true, 2, false);
        auto rs = db->create_table("Wide", schema_of(specs), indexes);
        ASSERT_TRUE(rs);
        for (int row = 0; row < 3; ++row) {
            std::vector<ole_variant> values;
            // Each cell holds row * 1000 + column number, so any value shows which row and column
            // it came from: row 2, c590 holds 2590.
            for (int c = 0; c < 600; ++c) values.emplace_back(static_cast<std::int32_t>(row * 1000 + c));
            rs->append_record(*record_of(std::move(values)));
        }
        EXPECT_EQ(rs->rec_count(), 3u);
    }
    // One trace line per part: three parts for 600 columns.
    EXPECT_EQ(lines_with(log_file, "Table 'Wide' has 600 columns, more than Access's 255: part").size(), 3u);
    EXPECT_EQ(lines_with(log_file, "Index 'spanning' spans several parts of the table: not created").size(), 1u);
    EXPECT_EQ(lines_with(log_file, "part 'Wide_2_2'").size(), 1u);

    // Each further part refers to the first, one to one on the whole key in its order.
    const std::vector<udb_foreign_key> links = db->part_links();
    ASSERT_EQ(links.size(), 2u);
    for (std::size_t i = 0; i < links.size(); ++i) {
        const std::string part = i == 0 ? "Wide_2_2" : "Wide_3";
        EXPECT_EQ(links[i].name, "Wide" + part);
        EXPECT_EQ(links[i].table, part);
        EXPECT_EQ(links[i].referenced_table, "Wide");
        EXPECT_EQ(links[i].columns, (std::vector<std::string>{"c1", "c0"}));
        EXPECT_EQ(links[i].referenced_columns, (std::vector<std::string>{"c1", "c0"}));
        EXPECT_TRUE(links[i].one_to_one);
    }

    // Parts of 2 key + 253 columns: c2..c254, c255..c507, c508..c599.
    struct part_case {
        const char* name;
        std::size_t fields;
        std::vector<std::string> indexes;
    };
    // Worked split: each part holds c1 and c0 plus 253 columns. Wide and Wide_2_2 therefore have
    // 255 fields, and Wide_3 has c508 to c599, 92 columns plus 2, giving 94. pk is in every part;
    // in_third is only in Wide_3.
    for (const part_case& p : {part_case{"Wide", 255, {"pk"}}, part_case{"Wide_2_2", 255, {"pk"}},
                               part_case{"Wide_3", 94, {"in_third", "pk"}}}) {
        SCOPED_TRACE(p.name);
        auto part = db->get_table(p.name, udb_mode_read_only);
        ASSERT_TRUE(part);
        ASSERT_EQ(part->schema().size(), p.fields);
        EXPECT_EQ(part->schema()[0].name, "c1");
        EXPECT_EQ(part->schema()[1].name, "c0");
        std::vector<std::string> index_names;
        for (const udb_index& index : part->indexes()) index_names.push_back(index.name);
        // The names are sorted so that the check does not depend on the order in which the reader
        // lists indexes.
        std::sort(index_names.begin(), index_names.end());
        EXPECT_EQ(index_names, p.indexes);
        int row = 0;
        for (; !part->is_eof(); part->move_next(), ++row) {
            udb_record* r = part->get_record();
            ASSERT_NE(r, nullptr);
            for (std::size_t i = 0; i < r->size(); ++i) {
                const std::string& column = part->schema()[i].name;
                // Worked check: column "c590" in row 2 gives stoi("590") = 590, so the expected
                // value is "2590". The key columns c1 and c0 repeat their own numbers in every
                // part.
                EXPECT_EQ((*r)[i].to_string(), std::to_string(row * 1000 + std::stoi(column.substr(1)))) << column;
            }
        }
        EXPECT_EQ(row, 3);
    }
}

// Without indexes to create (skip_idx) the columns marked as the primary key's still split
// the table: both parts repeat them, without an index.
TEST_F(DaoDestination, WideTableWithoutIndexesSplitsByTheKeyColumns) {
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) names.push_back("c" + std::to_string(i));
    std::vector<column_spec> specs;
    for (const auto& n : names) specs.push_back({n.c_str(), VT_I4, 11});
    udb_schema schema = schema_of(specs);
    // The flag is set on the schema field directly, without any index that would carry the key.
    schema[7].b_primary_key = true;
    auto db = create("bare.mdb");
    auto rs = db->create_table("Wide", schema, {});
    ASSERT_TRUE(rs);
    EXPECT_TRUE(db->part_links().empty());  // no key index for a relationship to rest on
    std::vector<ole_variant> values;
    for (int c = 0; c < 300; ++c) values.emplace_back(static_cast<std::int32_t>(c));
    rs->append_record(*record_of(std::move(values)));
    rs.reset();
    for (const char* name : {"Wide", "Wide_2"}) {
        auto part = db->get_table(name, udb_mode_read_only);
        ASSERT_TRUE(part) << name;
        EXPECT_EQ(part->schema()[0].name, "c7") << name;
        EXPECT_TRUE(part->indexes().empty()) << name;
        ASSERT_FALSE(part->is_eof()) << name;
        // The single row's c7 holds 7 in both parts, so the key value was repeated and not only
        // the column.
        EXPECT_EQ((*part->get_record())[0].to_string(), "7") << name;
    }
}

// Without a primary key there is nothing to join parts by: the table fails as Jet refuses a
// 256th field.
TEST_F(DaoDestination, WideTableWithoutPrimaryKeyFails) {
    std::vector<std::string> names;
    for (int i = 0; i < 256; ++i) names.push_back("c" + std::to_string(i));
    std::vector<column_spec> specs;
    for (const auto& n : names) specs.push_back({n.c_str(), VT_I4, 11});
    udb_indexes indexes;
    indexes.add(index_of("unique_only", {"c0"}, true));
    auto db = create("nokey.mdb");
    EXPECT_THROW(db->create_table("Wide", schema_of(specs), indexes), dao_exception);
}

// A descending index column is created descending and read back so, by our reader and by
// mdbtools; the other columns of the index stay ascending.
TEST_F(DaoDestination, DescendingIndexColumnsStayDescending) {
    udb_indexes indexes;
    udb_index index = index_of("ix_desc", {"a", "b"}, false);
    index.set_descending(0);
    indexes.add(index);
    auto db = create("desc.mdb");
    auto rs = db->create_table("Sorted", schema_of({{"a", VT_I4, 11}, {"b", VT_BSTR, 10}}), indexes);
    ASSERT_TRUE(rs);
    rs->append_record(*record_of({ole_variant(int32_t(1)), ole_variant("x")}));
    rs->append_record(*record_of({ole_variant(int32_t(2)), ole_variant("y")}));
    rs.reset();
    auto read = db->get_table("Sorted", udb_mode_read_only);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->indexes().size(), 1u);
    EXPECT_TRUE(read->indexes()[0].is_descending(0));
    EXPECT_FALSE(read->indexes()[0].is_descending(1));
    read.reset();
    db.reset();
    // mdb-schema prints the table in the postgres dialect; the index must list "a" DESC followed
    // by a plain "b".
    std::string schema =
        vkp::test::run_command("mdb-schema " + vkp::test::shell_quote((dir / "desc.mdb").string()) + " postgres").out;
    EXPECT_NE(schema.find("(\"a\" DESC, \"b\")"), std::string::npos) << schema;
}

// Foreign keys as relationships: names Access refuses or has taken get generated ones, renamed
// tables (the driver's map) and columns (the builder's) are followed, rules become attributes
// (SET NULL enforces without cascading), a key Access cannot enforce is written unenforced,
// one naming a column that is not there is refused.
TEST_F(DaoDestination, ForeignKeysBecomeRelationships) {
    const auto path = dir / "relations.mdb";
    {
        auto db = engine->create_db(path.string());
        udb_indexes parent_keys;
        parent_keys.add(index_of("PRIMARY", {"id"}, true, true));
        db->create_table("Parent", schema_of({{"id", VT_I4, 11, true}, {"code", VT_BSTR, 10}, {"a.b", VT_I4, 11}}),
                         parent_keys);
        udb_indexes kid_keys;
        kid_keys.add(index_of("PRIMARY", {"id"}, true, true));
        db->create_table(
            "kids",
            schema_of({{"id", VT_I4, 11, true}, {"parent_id", VT_I4, 11}, {"code", VT_BSTR, 10}, {"x.y", VT_I4, 11}}),
            kid_keys);
        t_names_map tables;
        // The map sends the source name "kids.src" to the table actually created, "kids".
        tables.add("kids.src", "kids");
        struct {
            udb_foreign_key key;
            bool enforce;
            std::optional<udb_relation_outcome> outcome;  // none: refused
        } cases[] = {
            {{"fk.kid", "kids.src", {"parent_id"}, "Parent", {"id"}, udb_fk_rule::cascade, udb_fk_rule::set_null},
             true,
             udb_relation_outcome::enforced},
            {{"fk_code", "kids", {"code"}, "Parent", {"code"}}, true, udb_relation_outcome::unenforced},
            {{"FK_CODE", "kids", {"x.y"}, "Parent", {"a.b"}, udb_fk_rule::cascade, udb_fk_rule::cascade},
             false,
             udb_relation_outcome::unenforced},
            {{"fk_gone", "kids", {"nope"}, "Parent", {"id"}}, true, std::nullopt},
        };
        // A refused key passes either way: create_relationship returns no outcome, or it throws a
        // tk_exception. An unexpected throw fails only when an outcome was expected.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.key.name);
            try {
                EXPECT_EQ(db->create_relationship(c.key, tables, c.enforce), c.outcome);
            } catch (const tk_exception& e) {
                EXPECT_FALSE(c.outcome) << e.what();
            }
        }
    }
    // The database handle was closed when the block ended; the file is then read with the jet
    // reader to list the relationships stored in it.
    auto file = jet::database::open(path, true);
    std::string read;
    for (const auto& r : file->relationships()) {
        read += r.name + ": " + r.table + "(";
        for (const auto& c : r.columns) read += c + ",";
        read += ") -> " + r.referenced_table + "(";
        for (const auto& c : r.referenced_columns) read += c + ",";
        read += ") " + std::to_string(r.flags) + "\n";
    }
    EXPECT_EQ(read,
              "fk_kid: kids(parent_id,) -> Parent(id,) 8448\n"  // cascading updates, deletes set null
              "fk_code: kids(code,) -> Parent(code,) 2\n"
              "FK_CODE1: kids(x_y,) -> Parent(a_b,) 2\n");
}

// A value the engine cannot read fails the read with Jet's text instead of arriving empty: a
// memo whose long-value page is damaged.
TEST_F(DaoDestination, UnreadableValueFailsTheRead) {
    {
        // A 5000-character memo is written so that it is stored on a long-value page; the ASSERT
        // below checks this.
        auto db = create("damaged.mdb");
        auto rs = db->create_table("Notes", schema_of({{"id", VT_I4, 4}, {"body", VT_BSTR, 0}}), {});
        ASSERT_TRUE(rs);
        rs->append_record(*record_of({ole_variant(std::int32_t{1}), ole_variant(std::string(5000, 'x'))}));
    }
    const auto path = dir / "damaged.mdb";
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Each whole page after page 0 is scanned for a first byte of 0x01 and a 32-bit owner at
    // offset 4 equal to jet::lval_owner. When several pages match, the last one is kept.
    std::size_t target = 0;
    for (std::size_t page = 1; (page + 1) * jet::page_size <= bytes.size(); ++page) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data() + page * jet::page_size);
        if (p[0] == 0x01 && jet::get_u32(p + 4) == jet::lval_owner) target = page;
    }
    ASSERT_NE(target, 0u) << "the memo was not stored on a long-value page";
    // The first row's offset points into the page header.
    jet::put_u16(reinterpret_cast<std::uint8_t*>(bytes.data() + target * jet::page_size + 14), 0x0001);
    // The whole damaged image replaces the file, truncating it to the same size.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));

    try {
        auto db = engine->open_db(path.string(), udb_mode_read_only, "");
        auto read = db->get_table("Notes", udb_mode_read_only);
        // Every record is read, so the damaged memo is reached whether the failure comes when the
        // table is opened or when the record is fetched.
        for (; read && !read->is_eof(); read->move_next()) read->get_record();
        ADD_FAILURE() << "a damaged value was read as empty";
    } catch (const dao_exception& e) {
        // The error names the check that failed and the damaged page's number, instead of
        // returning the memo as an empty value.
        EXPECT_EQ(std::string(e.what()),
                  "Unrecognized database format 'data page row offset (page " + std::to_string(target) + ")'.");
    }
}
