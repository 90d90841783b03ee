// The MySQL table writer against the throwaway server: column types, NOT NULL, defaults, the
// index clause and its limits, value literals, and values that must arrive byte for byte
// whatever the session's sql_mode.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ole/ole_decimal.hpp"
#include "sql/sql_bulk_load.hpp"
#include "sql/sql_database.hpp"
#include "sql/sql_engine.hpp"
#include "sql/sql_exception.hpp"
#include "sql/sql_indexes_initializer.hpp"
#include "sql/sql_insert.hpp"
#include "sql/sql_literal.hpp"
#include "sql/sql_native_type.hpp"
#include "sql/sql_transaction.hpp"
#include "sql_server_fixture.hpp"
#include "tk/tk_log.hpp"
#include "udb/udb_record.hpp"

namespace {

using namespace std::string_literals;

// Puts the arguments in the order the udb_field constructor takes them, with size first. The
// defaults give a nullable column with no auto-increment, no default value, date kind 0 and no
// precision or scale. The type table overrides these case by case.
udb_field column(const std::string& name, VARTYPE type, std::uint32_t size, bool not_null = false,
                 bool auto_increment = false, ole_variant def = ole_variant(), std::int32_t date_kind = 0,
                 std::uint32_t precision = 0, std::uint32_t scale = 0) {
    return udb_field(size, name, type, not_null, auto_increment, std::move(def), date_kind, precision, scale);
}

// Fields go into the schema in the order given. The load tests rely on that order when they pair
// columns[i] with the i-th value of a record.
udb_schema schema_of(std::vector<udb_field> fields) {
    udb_schema schema;
    for (auto& f : fields) schema.add_field(std::move(f));
    return schema;
}

// A primary key is always marked unique, even when the caller passes unique as false. So
// index_of("pk", {"id"}, false, true) still gives a unique index.
udb_index index_of(const std::string& name, std::vector<std::string> columns, bool unique = false,
                   bool primary = false) {
    udb_index index;
    index.name = name;
    index.unique = unique || primary;
    index.primary = primary;
    index.column_names = std::move(columns);
    return index;
}

// Builds a variant of a type that has no constructor used here. It sets vt first and then lets the
// setter fill the matching union member. The setter is a captureless lambda turned into a function
// pointer, so the values it writes must be constants. For VT_NULL the setter writes nothing.
ole_variant with(VARTYPE type, void (*set)(VARIANT&)) {
    ole_variant value;
    value.variant_ptr()->vt = type;
    set(*value.variant_ptr());
    return value;
}

// A text that does not parse is reported as a test failure naming that text. The zero-initialised
// DECIMAL is still returned, so the case goes on to fail on its expected literal.
ole_variant decimal(const char* text) {
    DECIMAL d{};
    EXPECT_EQ(ole_decimal_from_text(text, d), S_OK) << text;
    return ole_variant(d);
}

// Wraps the string's bytes as a span of raw.size() bytes, so embedded NULs are kept. For example,
// std::string("\0\x01\xff", 3) stays three bytes instead of ending at the first NUL.
ole_variant bytes(const std::string& raw) {
    return ole_variant(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()));
}

// Each test gets a read-write database on the fixture's scratch database. The load tests call
// close_databases and open_databases around reconnecting the engine with local infile allowed.
class SqlWriter : public vkp::test::sql_server_test {
protected:
    void open_databases() override {
        // open_db hands back a udb_database. It is released and cast so the tests can reach
        // members only sql_database has, such as table_notes and create_relationship.
        database.reset(static_cast<sql_database*>(engine->open_db(db->name(), udb_mode_read_write, "").release()));
    }
    void close_databases() override { database.reset(); }

    // Reads the table's definition on the admin connection, so the engine's session and sql_mode
    // play no part. The second column of SHOW CREATE TABLE holds the statement. A failed query
    // returns the server's error text, so every find() on it fails and prints that error.
    std::string create_statement(const std::string& table) {
        MYSQL* h = db->admin().handle();
        const std::string statement = "SHOW CREATE TABLE `" + table + "`";
        if (mysql_real_query(h, statement.data(), statement.size()) != 0) return mysql_error(h);
        MYSQL_RES* result = mysql_store_result(h);
        std::string text;
        if (MYSQL_ROW row = mysql_fetch_row(result); row && row[1]) text = row[1];
        mysql_free_result(result);
        return text;
    }
    // Runs on the engine's own connection, so a SET SESSION here changes how the writer's later
    // statements are read. Being a void helper, a failed ASSERT returns only from this helper, not
    // from the test.
    void session(const std::string& statement) {
        ASSERT_EQ(mysql_real_query(engine->handle(), statement.data(), statement.size()), 0)
            << mysql_error(engine->handle());
    }

    std::unique_ptr<sql_database> database;
};

}  // namespace

// The size decides between the bounded and unbounded forms. For BLOB and BSTR, up to 255 gives
// VARBINARY or VARCHAR of that size, while 256 and 0 both give LONGBLOB or LONGTEXT. A DECIMAL
// with precision 0 becomes DECIMAL(28,0). Date kinds 0 and 1 give DATETIME, and kind 2 gives DATE.
TEST(SqlWriterTypes, ModelTypesBecomeColumnsThatLoseNothing) {
    struct Case {
        VARTYPE type;
        std::uint32_t size;
        std::int32_t date_kind;
        std::uint32_t precision, scale;
        const char* expected;
    };
    const Case cases[] = {
        {VT_I2, 2, 0, 0, 0, "SMALLINT"},
        {VT_I4, 4, 0, 0, 0, "INT"},
        {VT_INT, 4, 0, 0, 0, "INT"},
        {VT_I8, 8, 0, 0, 0, "BIGINT"},
        {VT_R4, 4, 0, 0, 0, "FLOAT"},
        {VT_R8, 8, 0, 0, 0, "DOUBLE"},
        {VT_CY, 8, 0, 0, 0, "DECIMAL(19,4)"},
        {VT_DECIMAL, 16, 0, 18, 4, "DECIMAL(18,4)"},
        {VT_DECIMAL, 16, 0, 0, 0, "DECIMAL(28,0)"},
        {VT_DATE, 8, 0, 0, 0, "DATETIME"},
        {VT_DATE, 8, 1, 0, 0, "DATETIME"},
        {VT_DATE, 8, 2, 0, 0, "DATE"},
        {VT_BOOL, 1, 0, 0, 0, "BIT"},
        {VT_I1, 1, 0, 0, 0, "TINYINT"},
        {VT_UI1, 1, 0, 0, 0, "TINYINT UNSIGNED"},
        {VT_UI2, 2, 0, 0, 0, "SMALLINT UNSIGNED"},
        {VT_UI4, 4, 0, 0, 0, "INT UNSIGNED"},
        {VT_UINT, 4, 0, 0, 0, "INT UNSIGNED"},
        {VT_BLOB, 16, 0, 0, 0, "VARBINARY(16)"},
        {VT_BLOB, 255, 0, 0, 0, "VARBINARY(255)"},
        {VT_BLOB, 256, 0, 0, 0, "LONGBLOB"},
        {VT_BLOB, 0, 0, 0, 0, "LONGBLOB"},
        {VT_BLOB_OBJECT, 0, 0, 0, 0, "LONGBLOB"},
        {VT_BSTR, 50, 0, 0, 0, "VARCHAR(50)"},
        {VT_BSTR, 255, 0, 0, 0, "VARCHAR(255)"},
        {VT_BSTR, 256, 0, 0, 0, "LONGTEXT"},
        {VT_BSTR, 0, 0, 0, 0, "LONGTEXT"},
    };
    // Every case is a nullable column with no default, so only type, size, date kind, precision
    // and scale vary between cases.
    for (const Case& c : cases)
        EXPECT_EQ(get_native_type(
                      column("c", c.type, c.size, false, false, ole_variant(), c.date_kind, c.precision, c.scale)),
                  c.expected)
            << "type " << c.type << " size " << c.size << " kind " << c.date_kind;
    // A date kind outside the three mapped above is raised as a tk_mail_assertion rather than
    // given a column type.
    EXPECT_THROW(get_native_type(column("c", VT_DATE, 8, false, false, ole_variant(), 3)), tk_mail_assertion);
}

// The connection handle is passed because the quoting of texts follows the session's sql_mode, as
// the check at the end shows.
TEST_F(SqlWriter, LiteralsOfEveryValueKind) {
    MYSQL* h = engine->handle();
    struct Case {
        ole_variant value;
        const char* expected;
    };
    // Single-digit fields are zero-padded in the literal, so 13:05:09 on 1974-09-21 is expected as
    // '1974-09-21 13:05:09'.
    SYSTEMTIME t{};
    t.wYear = 1974;
    t.wMonth = 9;
    t.wDay = 21;
    t.wHour = 13;
    t.wMinute = 5;
    t.wSecond = 9;
    // A leap day with every time field zero still gets a full time part, 00:00:00.
    SYSTEMTIME midnight{};
    midnight.wYear = 2024;
    midnight.wMonth = 2;
    midnight.wDay = 29;
    // INT32_MIN is written as -2147483647 - 1 because 2147483648 does not fit an int literal.
    // 9007199254740993 has no exact double, so its exact text shows the value was never converted.
    // Currency is scaled by 10,000: -12345678 gives -1234.5678 and 5 gives 0.0005. In the date
    // cases, 36525.0 is 1999-12-31 and 86399.9999/86400 is 23:59:59.9999. Truncating keeps
    // 23:59:59 where rounding would carry into 2000-01-01. The -1.0 case lies before the day-zero
    // date and has the same carry risk into 1899-12-30.
    const Case cases[] = {
        {ole_variant(), "NULL"},
        {with(VT_NULL, [](VARIANT&) {}), "NULL"},
        {ole_variant(std::int32_t(-2147483647 - 1)), "-2147483648"},
        {ole_variant(std::int16_t(-5)), "-5"},
        {ole_variant(std::uint8_t(255)), "255"},
        {with(VT_I1, [](VARIANT& v) { v.cVal = -3; }), "-3"},
        {with(VT_I8, [](VARIANT& v) { v.llVal = 9007199254740993LL; }), "9007199254740993"},
        {ole_variant(true), "1"},
        {ole_variant(false), "0"},
        {ole_variant(0.1), "0.1"},
        {ole_variant(1e300), "1e+300"},
        {ole_variant(1.1f), "1.1"},
        {with(VT_CY, [](VARIANT& v) { v.cyVal.int64 = -12345678; }), "-1234.5678"},
        {with(VT_CY, [](VARIANT& v) { v.cyVal.int64 = 5; }), "0.0005"},
        {decimal("-12345678901234567890.123456"), "-12345678901234567890.123456"},
        {ole_variant(t), "'1974-09-21 13:05:09'"},
        {ole_variant(midnight), "'2024-02-29 00:00:00'"},
        // A fraction of a second is cut, never carried into the next second, day or year.
        {with(VT_DATE, [](VARIANT& v) { v.date = 36525.0 + 86399.9999 / 86400; }), "'1999-12-31 23:59:59'"},
        {with(VT_DATE, [](VARIANT& v) { v.date = 36525.5 - 1e-12; }), "'1999-12-31 12:00:00'"},
        {with(VT_DATE, [](VARIANT& v) { v.date = -1.0 - 86399.9999 / 86400; }), "'1899-12-29 23:59:59'"},
        {bytes(std::string("\0\x01\xff", 3)), "X'0001FF'"},
        {bytes(""), "X''"},
        {ole_variant("plain"), "'plain'"},
        {ole_variant("it's"), "'it\\'s'"},
        {ole_variant("a\\b"), "'a\\\\b'"},
    };
    // Each case runs against the engine's session in its default sql_mode, where quotes and
    // backslashes are escaped with backslashes.
    for (const Case& c : cases) EXPECT_EQ(to_mysql_str(h, c.value), c.expected) << c.expected;
    // Infinity has no SQL literal form, so it is refused with an sql_exception instead of
    // producing text.
    EXPECT_THROW(to_mysql_str(h, ole_variant(std::numeric_limits<double>::infinity())), sql_exception);

    // Under NO_BACKSLASH_ESCAPES the client library doubles quotes instead.
    session("SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'");
    // In this mode the quote is doubled and the backslash stays a single character, because a
    // backslash no longer escapes here.
    EXPECT_EQ(to_mysql_str(h, ole_variant("it's a\\b")), "'it''s a\\b'");
}

// make_mysql_def_val gives an optional text. An empty optional means the column gets no DEFAULT
// clause at all.
TEST_F(SqlWriter, DefaultLiterals) {
    MYSQL* h = engine->handle();
    struct Case {
        VARTYPE type;
        std::uint32_t size;
        const char* def;
        const char* expected;  // nullptr: no default
    };
    const Case cases[] = {
        {VT_I4, 4, "", nullptr},
        {VT_I4, 4, "42", "42"},
        {VT_I4, 4, "-7", "-7"},
        {VT_I4, 4, "=0", "0"},
        {VT_I4, 4, "042", nullptr},
        {VT_I4, 4, "4x", nullptr},
        {VT_I4, 4, "1.5", nullptr},
        {VT_UI1, 1, "0", "0"},
        {VT_BOOL, 1, "Yes", "1"},
        {VT_BOOL, 1, "-1", "1"},
        {VT_BOOL, 1, "False", "0"},
        {VT_BOOL, 1, "maybe", nullptr},
        {VT_R8, 8, "0", "0"},
        {VT_R8, 8, "0.00", "0.00"},
        {VT_R8, 8, "2.5", "2.5"},
        {VT_R8, 8, "-1e3", "-1e3"},
        {VT_R8, 8, "12abc", nullptr},
        {VT_R8, 8, "nan", nullptr},
        {VT_CY, 8, "0", "0"},
        {VT_DECIMAL, 16, "3.25", "3.25"},
        {VT_DATE, 8, "Now()", "CURRENT_TIMESTAMP"},
        {VT_DATE, 8, "=Date()", "CURRENT_DATE"},
        {VT_DATE, 8, "2001-02-03 04:05:06", "'2001-02-03 04:05:06'"},
        {VT_DATE, 8, "12/31/1999", "'1999-12-31'"},
        {VT_DATE, 8, "soon", nullptr},
        {VT_BSTR, 20, "abc", "'abc'"},
        {VT_BSTR, 20, "", "''"},
        {VT_BSTR, 20, "O'Neil", "'O\\'Neil'"},
        {VT_BSTR, 0, "memo", nullptr},
        {VT_BLOB, 10, "0x00", nullptr},
    };
    // An empty text is the default '' only when it is a text's default; no value is none.
    EXPECT_FALSE(make_mysql_def_val(column("c", VT_BSTR, 20), h).has_value());
    // An empty text given as a number's default is not a number, so it also yields no default.
    EXPECT_FALSE(make_mysql_def_val(column("c", VT_I4, 4, false, false, ole_variant("")), h).has_value());
    for (const Case& c : cases) {
        // Each case is a nullable column whose default is the case's text. The checks show what is
        // accepted: a leading '=' is dropped, leading zeros and trailing letters are refused, and
        // numeric texts are kept as written ("0.00" stays "0.00"). Now() and Date() become server
        // functions, and 12/31/1999 is read month first. Texts without a length and blobs get no
        // default.
        const auto def = make_mysql_def_val(column("c", c.type, c.size, false, false, ole_variant(c.def)), h);
        // value_or("(none)") prints a readable value in the failure message when a default was
        // expected but none came.
        if (c.expected) EXPECT_EQ(def.value_or("(none)"), c.expected) << c.type << " " << c.def;
        else EXPECT_FALSE(def.has_value()) << c.type << " " << c.def << " gave " << *def;
    }
}

// The expected parts below show several rules at work. The default of the unbounded text note is
// dropped, giving DEFAULT NULL. cat becomes NOT NULL because it is part of the primary key. memo_i
// indexes only a 255-character prefix of the long text. The auto-increment id, being outside the
// primary key, gets an index of its own named after it.
TEST_F(SqlWriter, CreatedTableHasTypesKeysDefaultsAndAutoNumber) {
    udb_schema columns = schema_of({
        column("id", VT_I4, 4, false, true),
        column("code", VT_BSTR, 10),
        column("note", VT_BSTR, 0, false, false, ole_variant("ignored")),
        column("qty", VT_I2, 2, true, false, ole_variant("1")),
        column("price", VT_CY, 8, false, false, ole_variant("0")),
        column("at", VT_DATE, 8, false, false, ole_variant("Now()")),
        column("cat", VT_BSTR, 20),
    });
    udb_indexes indexes;
    indexes.add(index_of("code_u", {"code"}, true));
    indexes.add(index_of("memo_i", {"note"}));
    indexes.add(index_of("PrimaryKey", {"cat", "qty"}, true, true));
    auto table = database->create_table("orders", columns, indexes);
    ASSERT_NE(table, nullptr);
    // The table reports the three indexes it was given. The extra key on the auto-increment column
    // is not counted among them.
    EXPECT_EQ(table->indexes().size(), 3u);
    // Notes appear only when columns are moved to TEXT (see the wide-table test), and nothing here
    // is wide enough for that.
    EXPECT_TRUE(database->table_notes().empty());

    const std::string create = create_statement("orders");
    for (const char* part :
         {"`id` int(11) NOT NULL AUTO_INCREMENT", "`code` varchar(10) DEFAULT NULL", "`note` longtext DEFAULT NULL",
          "`qty` smallint(6) NOT NULL DEFAULT 1", "`price` decimal(19,4) DEFAULT 0.0000",
          "`at` datetime DEFAULT current_timestamp()", "`cat` varchar(20) NOT NULL", "PRIMARY KEY (`cat`,`qty`)",
          "UNIQUE KEY `code_u` (`code`)", "KEY `memo_i` (`note`(255))", "KEY `id` (`id`)", "CHARSET=utf8mb4"})
        EXPECT_NE(create.find(part), std::string::npos) << part << "\n" << create;

    // An existing table: the assertion report, or reuse with the open-existing bit.
    EXPECT_THROW(database->create_table("orders", columns, indexes), tk_mail_assertion);
    // With the open-existing bit, a table that is already there is reused and returned instead of
    // being refused.
    auto reuse = engine->open_db(db->name(), udb_mode_read_write | udb_mode_open_existing_table, "");
    EXPECT_NE(reuse->create_table("orders", columns, indexes), nullptr);
    // A read-only database refuses to create a table, even one whose name is not taken.
    auto read_only = engine->open_db(db->name(), udb_mode_read_only, "");
    EXPECT_THROW(read_only->create_table("other", columns, indexes), tk_mail_assertion);
}

// Seventeen INT columns exceed the number of columns an index may have, while the first sixteen
// fit. The three-column index is too long, and the two-column one fits. The index on the blob gets
// a 255-byte prefix. Indexes left out are reported by name and reason, in the order they were
// given.
TEST_F(SqlWriter, IndexClauseLimits) {
    std::vector<udb_field> fields;
    std::vector<std::string> seventeen;
    for (int i = 0; i < 17; ++i) {
        fields.push_back(column("c" + std::to_string(i), VT_I4, 4));
        seventeen.push_back("c" + std::to_string(i));
    }
    fields.push_back(column("t1", VT_BSTR, 255));
    fields.push_back(column("t2", VT_BSTR, 255));
    fields.push_back(column("blob", VT_BLOB, 0));
    const udb_schema columns = schema_of(std::move(fields));
    udb_indexes indexes;
    indexes.add(index_of("wide", seventeen));
    indexes.add(index_of("sixteen", std::vector<std::string>(seventeen.begin(), seventeen.end() - 1)));
    indexes.add(index_of("big", {"t1", "t2", "c0"}));  // 514 characters
    indexes.add(index_of("fits", {"t1", "c0"}));
    indexes.add(index_of("on_blob", {"blob"}));
    // An empty names map, so every table and column keeps its own name in the clause.
    t_names_map names;

    sql_indexes_initializer clause(indexes, columns, names, false, "");
    const std::string text = clause.get_init_str();
    EXPECT_EQ(text.find("`wide`"), std::string::npos);
    EXPECT_NE(text.find(", INDEX `sixteen` (`c0`, "), std::string::npos) << text;
    EXPECT_EQ(text.find("`big`"), std::string::npos);
    EXPECT_NE(text.find(", INDEX `fits` (`t1`, `c0`)"), std::string::npos) << text;
    EXPECT_NE(text.find(", INDEX `on_blob` (`blob`(255))"), std::string::npos) << text;
    EXPECT_EQ(clause.left_out(),
              (std::vector<std::string>{"wide: Max number of indexes has been reached", "big: Index is too big"}));

    // An old server takes no back quotes and no index on a long column.
    engine->take_server_version("3.23.5-log");
    // The clause built with true writes names without back quotes and also leaves out the index on
    // the blob column. That gives three reasons instead of two.
    sql_indexes_initializer old_clause(indexes, columns, names, true, "");
    const std::string old_text = old_clause.get_init_str();
    EXPECT_NE(old_text.find(", INDEX fits (t1, c0)"), std::string::npos) << old_text;
    EXPECT_EQ(old_clause.left_out(),
              (std::vector<std::string>{"wide: Max number of indexes has been reached", "big: Index is too big",
                                        "on_blob: Indexes on BLObs are not allowed"}));
}

// In worst-case bytes, a utf8mb4 VARCHAR(50) is 201 bytes, so 60 of them make 12,060. That is
// under the 65,535-byte row, so only InnoDB's page limit forces a move. At 1,022 bytes each, 70
// columns take 71,540 bytes and 200 take 204,400, both beyond the row limit.
TEST_F(SqlWriter, WideTextTablesFitBothRowLimitsByMovingTheWidestUnindexedColumnsToText) {
    struct Case {
        int columns;
        std::uint32_t size;
    };
    // 60 x VARCHAR(50): InnoDB's in-page limit; 70 and 200 x VARCHAR(255): the 65,535-byte
    // row (1,022 bytes each in utf8mb4), which InnoDB's limit alone does not see.
    for (const Case c : {Case{60, 50}, Case{70, 255}, Case{200, 255}}) {
        // Each case gets its own table name, for example wide60_50, so the three tables do not
        // collide in one database.
        const std::string table = "wide" + std::to_string(c.columns) + "_" + std::to_string(c.size);
        SCOPED_TRACE(table);
        std::vector<udb_field> fields;
        fields.push_back(column("id", VT_I4, 4, true));
        for (int i = 0; i < c.columns; ++i) fields.push_back(column("t" + std::to_string(i), VT_BSTR, c.size));
        fields.push_back(column("small", VT_BSTR, 10));
        udb_indexes indexes;
        indexes.add(index_of("pk", {"id"}, true, true));
        // Indexing t0 keeps it VARCHAR, so the columns moved to TEXT start at t1, the first
        // unindexed wide column.
        indexes.add(index_of("first", {"t0"}));
        auto created = database->create_table(table, schema_of(std::move(fields)), indexes);
        ASSERT_NE(created, nullptr);
        // Exactly one note is expected, listing every moved column.
        ASSERT_EQ(database->table_notes().size(), 1u);
        // rfind with position 0 tests that the note starts with this text, so t1 must be listed
        // first.
        EXPECT_EQ(
            database->table_notes()[0].rfind("columns stored as TEXT (the row is too large for VARCHAR): t1, ", 0), 0u)
            << database->table_notes()[0];
        const std::string create = create_statement(table);
        EXPECT_NE(create.find("`t0` varchar(" + std::to_string(c.size) + ")"), std::string::npos) << create;
        EXPECT_NE(create.find("`t1` text"), std::string::npos) << create;
        EXPECT_NE(create.find("`small` varchar(10)"), std::string::npos) << create;
        // Only as many as needed: the last wide column stays VARCHAR.
        EXPECT_NE(create.find("`t" + std::to_string(c.columns - 1) + "` varchar"), std::string::npos) << create;
    }
}

// The column name with a space checks that names are quoted in the constraint. The empty names map
// keeps the tables' final names as created.
TEST_F(SqlWriter, ForeignKeysJoinCreatedTablesUnderTheirFinalNamesWithTheirRules) {
    udb_indexes parent_keys;
    parent_keys.add(index_of("pk", {"id"}, true, true));
    database->create_table("parent", schema_of({column("id", VT_I4, 4, true)}), parent_keys);
    database->create_table("child", schema_of({column("id", VT_I4, 4, true), column("parent id", VT_I4, 4)}),
                           parent_keys);
    udb_foreign_key key;
    key.name = "child_parent";
    key.table = "child";
    key.columns = {"parent id"};
    key.referenced_table = "parent";
    key.referenced_columns = {"id"};
    key.on_delete = udb_fk_rule::set_null;
    key.on_update = udb_fk_rule::cascade;
    // Rows are added before the key, so the server checks existing rows when the constraint is
    // created. Child 2's NULL parent is allowed by the nullable column.
    session("INSERT INTO parent VALUES (1)");
    session("INSERT INTO child VALUES (1, 1), (2, NULL)");
    // true asks for an enforced key. The server accepted it, as the ON DELETE and ON UPDATE rules
    // in SHOW CREATE TABLE confirm.
    EXPECT_EQ(database->create_relationship(key, t_names_map(), true), udb_relation_outcome::enforced);
    const std::string create = create_statement("child");
    EXPECT_NE(create.find("CONSTRAINT `child_parent` FOREIGN KEY (`parent id`) REFERENCES `parent` (`id`) ON "
                          "DELETE SET NULL ON UPDATE CASCADE"),
              std::string::npos)
        << create;

    // A key the rows do not satisfy is refused by the server; one not enforced has no form here.
    session("INSERT INTO child VALUES (3, 1)");
    // The new key ties child.id to parent.id. Children 2 and 3 have no parent with that id, since
    // parent holds only 1.
    key.name = "orphaned";
    key.referenced_columns = {"id"};
    key.columns = {"id"};
    EXPECT_THROW(database->create_relationship(key, t_names_map(), true), sql_exception);
    // With false, the key is refused before anything is sent, raising a tk_mail_assertion instead
    // of a server error.
    EXPECT_THROW(database->create_relationship(key, t_names_map(), false), tk_mail_assertion);
}

TEST_F(SqlWriter, AwkwardValuesArriveExactlyUnderBothSqlModes) {
    // The s suffix makes a std::string over the whole literal, so the embedded NUL and everything
    // after it are kept.
    const std::string awkward = "it's \"quoted\" \\ back\\slash \0 nul ') ; DROP TABLE t; -- \xF0\x9F\x98\x80"s;
    const std::string binary = std::string("\0'\\\"\x1a\xff", 6);
    const udb_schema columns =
        schema_of({column("id", VT_I4, 4, true), column("t", VT_BSTR, 0), column("b", VT_BLOB, 0)});
    udb_indexes indexes;
    indexes.add(index_of("pk", {"id"}, true, true));
    auto table = database->create_table("awkward", columns, indexes);
    int id = 0;
    // The empty mode, NO_BACKSLASH_ESCAPES, and ANSI_QUOTES with strict tables each read quotes
    // and backslashes differently. The same record is written once under each, with ids 1 to 3.
    for (const char* mode : {"''", "'NO_BACKSLASH_ESCAPES'", "'ANSI_QUOTES,STRICT_ALL_TABLES'"}) {
        session(std::string("SET SESSION sql_mode = ") + mode);
        udb_record record;
        record.add_value(std::make_unique<udb_field_value>("id", 4, ole_variant(std::int32_t(++id)), true, false));
        record.add_value(std::make_unique<udb_field_value>("t", 0, ole_variant(awkward), false, false));
        record.add_value(std::make_unique<udb_field_value>("b", 0, bytes(binary), false, false));
        table->append_record(record);
    }
    for (int i = 1; i <= id; ++i) {
        // The expected hex comes from the admin connection evaluating the writer's own literal in
        // its default mode. Every row must therefore hold the same bytes whatever mode it was
        // written under.
        EXPECT_EQ(db->admin().scalar("SELECT HEX(t) FROM awkward WHERE id = " + std::to_string(i)),
                  db->admin().scalar("SELECT HEX(" + to_mysql_str(db->admin().handle(), ole_variant(awkward)) + ")"))
            << "row " << i;
        EXPECT_EQ(db->admin().scalar("SELECT HEX(b) FROM awkward WHERE id = " + std::to_string(i)), "00275C221AFF");
        // LENGTH counts bytes, so an equal length shows nothing was cut at the NUL or changed in
        // size.
        EXPECT_EQ(db->admin().scalar("SELECT LENGTH(t) FROM awkward WHERE id = " + std::to_string(i)),
                  std::to_string(awkward.size()));
    }
}

// The table's default for n is 5, which must not replace an explicit NULL. s holds at most five
// characters, which the rollback part relies on.
TEST_F(SqlWriter, InsertListsEveryColumnWithNullsWrittenAndRollsBackUncommittedRows) {
    // A scratch directory for the trace log, used as a path through operator/.
    const auto log_path = vkp::test::scratch_dir();
    const udb_schema columns = schema_of(
        {column("id", VT_I4, 4, true), column("n", VT_I4, 4, false, false, ole_variant("5")), column("s", VT_BSTR, 5)});
    udb_indexes indexes;
    indexes.add(index_of("pk", {"id"}, true, true));
    auto table = database->create_table("rows", columns, indexes);
    auto row = [](std::int32_t id, ole_variant n, const char* s) {
        auto record = std::make_unique<udb_record>();
        record->add_value(std::make_unique<udb_field_value>("id", 4, ole_variant(id), true, false));
        record->add_value(std::make_unique<udb_field_value>("n", 4, std::move(n), false, false));
        record->add_value(std::make_unique<udb_field_value>("s", 5, ole_variant(s), false, false));
        return record;
    };
    std::string trace;
    {
        const auto file = log_path / "trace.log";
        // Log level 1 records the statements sent. The expected INSERT text is matched exactly,
        // including its two spaces before VALUES.
        tk_logger log(file.string(), true, 1, false);
        sql_transaction transaction(engine->handle());
        table->append_record(*row(1, ole_variant(), ""));
        transaction.commit();
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        trace = text.str();
    }
    EXPECT_NE(trace.find("INSERT INTO `rows` (`id`, `n`, `s`)  VALUES(1, NULL, '')"), std::string::npos) << trace;
    // The null stays null: the column's default does not replace it.
    EXPECT_EQ(db->admin().scalar("SELECT COALESCE(n, 'null') FROM `rows` WHERE id = 1"), "null");

    {
        sql_transaction transaction(engine->handle());
        table->append_record(*row(2, ole_variant(std::int32_t(7)), "ok"));
        // "too long" has eight characters for a five-character column and is refused with an
        // sql_exception. The transaction is then destroyed without commit, so row 2 goes as well
        // and only row 1 remains.
        EXPECT_THROW(table->append_record(*row(3, ole_variant(std::int32_t(8)), "too long")), sql_exception);
    }
    EXPECT_EQ(db->admin().scalar("SELECT COUNT(*) FROM `rows`"), "1");

    udb_record short_record;
    short_record.add_value(std::make_unique<udb_field_value>("id", 4, ole_variant(std::int32_t(9)), true, false));
    // A record without a value for every column is refused before any statement, since the INSERT
    // always lists every column.
    EXPECT_THROW(table->append_record(short_record), tk_mail_assertion);
}

TEST_F(SqlWriter, BatchInsertSendsManyRowsPerStatementAndNamesTheRecordsOfARefusedOne) {
    const udb_schema columns = schema_of({column("id", VT_I4, 4, true), column("s", VT_BSTR, 5)});
    udb_indexes indexes;
    indexes.add(index_of("pk", {"id"}, true, true));
    auto table = database->create_table("batch", columns, indexes);
    auto row = [](std::int32_t id, const char* s) {
        auto record = std::make_unique<udb_record>();
        record->add_value(std::make_unique<udb_field_value>("id", 4, ole_variant(id), true, false));
        record->add_value(std::make_unique<udb_field_value>("s", 5, ole_variant(s), false, false));
        return record;
    };
    {
        sql_transaction transaction(engine->handle());
        // Statements of about 64 bytes: a few rows each.
        sql_batch_insert insert(engine->handle(), "batch", table->schema(), false, 64);
        for (std::int32_t id = 1; id <= 100; ++id) insert.append(*row(id, "v"));
        EXPECT_GT(insert.rows_sent(), 90u);
        insert.flush();
        EXPECT_EQ(insert.rows_sent(), 100u);
        transaction.commit();
    }
    EXPECT_EQ(db->admin().scalar("SELECT COUNT(*) FROM batch"), "100");
    // 1 + 2 + ... + 100 = 5050, so each id arrived exactly once.
    EXPECT_EQ(db->admin().scalar("SELECT SUM(id) FROM batch"), "5050");

    {
        sql_transaction transaction(engine->handle());
        // The default statement size takes all three rows in one statement. That is why the
        // refusal names records 1 to 3, their 1-based places in that statement.
        sql_batch_insert insert(engine->handle(), "batch", table->schema(), false);
        insert.append(*row(101, "ok"));
        insert.append(*row(102, "ok"));
        insert.append(*row(103, "far too long"));
        try {
            insert.flush();
            FAIL() << "a row too long for its column was accepted";
        } catch (const sql_exception& e) {
            EXPECT_EQ(std::string(e.what()).rfind("records 1 to 3: ", 0), 0u) << e.what();
        }
    }
    // The transaction was rolled back: none of the three rows stayed.
    EXPECT_EQ(db->admin().scalar("SELECT COUNT(*) FROM batch"), "100");
}

namespace {

// Rows from a list, counting what the loader took.
class listed_rows final : public sql_row_source {
public:
    // Holds a reference to the caller's rows, which must outlive it. The default fail_at of
    // SIZE_MAX is never reached.
    explicit listed_rows(const std::vector<std::unique_ptr<udb_record>>& rows, std::size_t fail_at = SIZE_MAX)
        : rows_(rows), fail_at_(fail_at) {}
    // The throw comes before a row is taken. With fail_at 2, rows 0 and 1 are handed out and the
    // third call throws with taken still 2. Past the last row it returns nullptr, ending the
    // source.
    const udb_record* next_row() override {
        if (taken == fail_at_) throw tk_exception("the file cannot be read here");
        return taken < rows_.size() ? rows_[taken++].get() : nullptr;
    }
    // The number of rows handed out, read by the tests to see how far the loader got.
    std::size_t taken = 0;

private:
    const std::vector<std::unique_ptr<udb_record>>& rows_;
    std::size_t fail_at_;
};

}  // namespace

TEST_F(SqlWriter, LoadDataStreamsEveryValueExactlyOrStepsAsideWhenRefused) {
    std::string all_bytes;
    for (int b = 0; b < 256; ++b) all_bytes += static_cast<char>(b);
    // The text holds tab, newline, a literal backslash-N, a backslash, a NUL and CR LF. These are
    // characters that LOAD DATA's text format treats specially, and each must arrive unchanged.
    const std::string awkward = "tab\there\nline \\N \\ back \0 nul \r\n 'q' \"d\" \xF0\x9F\x98\x80"s;
    const udb_schema columns = schema_of({
        column("id", VT_I4, 4, true),
        column("t", VT_BSTR, 0),
        column("v", VT_BSTR, 20),
        column("b", VT_BLOB, 0),
        column("yes", VT_BOOL, 1),
        column("at", VT_DATE, 8, false, false, ole_variant(), udb_date_and_time),
        column("d", VT_DECIMAL, 16, false, false, ole_variant(), 0, 28, 6),
        column("r", VT_R8, 8),
        column("m", VT_CY, 8),
        column("big", VT_I8, 8),
    });
    udb_indexes indexes;
    indexes.add(index_of("pk", {"id"}, true, true));
    auto loaded = database->create_table("loaded", columns, indexes);
    auto inserted = database->create_table("inserted", columns, indexes);

    std::vector<std::unique_ptr<udb_record>> rows;
    // Values are given in schema order and take each column's name and size from columns[i]. A
    // shorter list leaves later columns without a value.
    auto add = [&](std::vector<ole_variant> values) {
        auto record = std::make_unique<udb_record>();
        for (std::size_t i = 0; i < values.size(); ++i)
            record->add_value(std::make_unique<udb_field_value>(columns[i].name, columns[i].size, std::move(values[i]),
                                                                false, false));
        rows.push_back(std::move(record));
    };
    // 36526.5 is 2000-01-01 12:00:00. Currency -123456789 scaled by 10,000 is -12345.6789.
    // INT64_MIN has no positive counterpart. The v value is the two-character text backslash-N,
    // which must stay text and not become NULL.
    add({ole_variant(std::int32_t(1)), ole_variant(awkward), ole_variant("\\N"), bytes(all_bytes),
         with(VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_TRUE; }),
         with(VT_DATE, [](VARIANT& v) { v.date = 36526.5; }), decimal("-1234567890123.456789"), ole_variant(-1.5e-300),
         with(VT_CY, [](VARIANT& v) { v.cyVal.int64 = -123456789; }),
         with(VT_I8, [](VARIANT& v) { v.llVal = INT64_MIN; })});
    // The empty text, text and bytes must stay empty rather than becoming NULL. The false boolean
    // must arrive as 0.
    add({ole_variant(std::int32_t(2)), ole_variant(""), ole_variant(""), bytes(""),
         with(VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_FALSE; }), ole_variant(), ole_variant(), ole_variant(),
         ole_variant(), ole_variant()});
    // Every value after the id is empty, and each must arrive as NULL.
    add({ole_variant(std::int32_t(3)), ole_variant(), ole_variant(), ole_variant(), ole_variant(), ole_variant(),
         ole_variant(), ole_variant(), ole_variant(), ole_variant()});

    // The test's engine has local infile off: refused before any row is taken.
    listed_rows refused(rows);
    // Set to 99 so the test shows the count is reset to 0 even when the load is refused.
    std::uint64_t sent = 99;
    EXPECT_EQ(sql_load_rows(engine->handle(), "loaded", loaded->schema(), refused, false, sent),
              sql_load_outcome::refused);
    EXPECT_EQ(refused.taken, 0u);
    EXPECT_EQ(sent, 0u);

    // Local infile is set before connecting and takes effect on the new connection. The database
    // is closed before the reconnect and reopened after it.
    close_databases();
    engine->allow_local_infile(true);
    engine->connect(server.host, server.user, server.password, server.port);
    open_databases();
    // Any other request for a local file is refused: the server gets no file it names.
    const std::string stolen = "LOAD DATA LOCAL INFILE '/etc/hostname' INTO TABLE loaded (t)";
    // The statement fails, and the count below shows no row was written from that file.
    EXPECT_NE(mysql_real_query(engine->handle(), stolen.data(), stolen.size()), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM loaded"), "0");
    {
        listed_rows source(rows);
        sql_transaction transaction(engine->handle());
        ASSERT_EQ(sql_load_rows(engine->handle(), "loaded", loaded->schema(), source, false, sent),
                  sql_load_outcome::loaded);
        EXPECT_EQ(sent, 3u);
        transaction.commit();
        // The same rows go into the second table by batch insert, so the two ways of writing can
        // be compared column by column.
        sql_batch_insert insert(engine->handle(), "inserted", inserted->schema(), false);
        for (const auto& row : rows) insert.append(*row);
        insert.flush();
    }
    // Both ways give the same bytes, nulls and numbers.
    std::string same;
    // <=> is null-safe, so NULL on both sides counts as equal. The added HEX comparison catches
    // differences that a plain comparison under the column's collation would pass over.
    for (const udb_field& field : columns)
        same += " AND l.`" + field.name + "` <=> i.`" + field.name + "` AND HEX(l.`" + field.name + "`) <=> HEX(i.`" +
                field.name + "`)";
    // A count of 3 means every row agrees in every column between the two tables.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM loaded l JOIN inserted i ON l.id = i.id" + same), "3");
    // Bytes are written as a hex literal, called here with no connection handle, to give the
    // 256-byte blob's expected hex.
    EXPECT_EQ(scalar("SELECT HEX(b) FROM loaded WHERE id = 1"),
              scalar("SELECT HEX(" + to_mysql_str(nullptr, bytes(all_bytes)) + ")"));
    // The CONCAT checks the exact text of each typed column against the values of the first
    // record. yes + 0 prints the BIT as a number.
    EXPECT_EQ(scalar("SELECT CONCAT(yes + 0, '|', v, '|', at, '|', d, '|', m, '|', big) FROM loaded WHERE id = 1"),
              "1|\\N|2000-01-01 12:00:00|-1234567890123.456789|-12345.6789|-9223372036854775808");
    EXPECT_EQ(scalar("SELECT CONCAT(yes + 0, '[', t, '][', v, ']', HEX(b)) FROM loaded WHERE id = 2"), "0[][]");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM loaded WHERE id = 3 AND t IS NULL AND v IS NULL AND b IS NULL AND yes IS "
                     "NULL AND at IS NULL AND big IS NULL"),
              "1");

    // A source that fails halfway: its failure comes back, the transaction takes the rows back,
    // and the connection goes on.
    session("DELETE FROM loaded");
    {
        // The source throws on its third row. The transaction ends without commit and takes back
        // whatever the load sent.
        listed_rows failing(rows, 2);
        sql_transaction transaction(engine->handle());
        EXPECT_THROW(sql_load_rows(engine->handle(), "loaded", loaded->schema(), failing, false, sent), tk_exception);
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM loaded"), "0");
    // A row the server cannot take fails the load instead of being skipped with a warning.
    session("SET SESSION sql_mode = ''");
    std::vector<std::unique_ptr<udb_record>> twice;
    for (int i = 0; i < 2; ++i) {
        auto record = std::make_unique<udb_record>();
        record->add_value(std::make_unique<udb_field_value>("id", 4, ole_variant(std::int32_t(7)), true, false));
        // Every column but id is NULL, so the only fault in the second record is the repeated id
        // 7.
        for (std::size_t c = 1; c < columns.size(); ++c)
            record->add_value(std::make_unique<udb_field_value>(columns[c].name, 0, ole_variant(), false, false));
        twice.push_back(std::move(record));
    }
    listed_rows duplicate(twice);
    EXPECT_THROW(sql_load_rows(engine->handle(), "loaded", loaded->schema(), duplicate, false, sent), sql_exception);

    // Into an empty table with the checks off, the server builds the indexes at commit: a
    // repeated key still fails, and nothing stays.
    auto empty = database->create_table("bulk", columns, indexes);
    {
        // The bulk session is declared before the transaction, so the transaction is rolled back
        // first and the session is undone after it.
        const sql_bulk_session bulk(engine->handle());
        sql_transaction transaction(engine->handle());
        listed_rows again(twice);
        // The repeated key may be found during the load or at commit, when the indexes are built.
        // The statement block expects the throw from either.
        EXPECT_THROW(
            {
                sql_load_rows(engine->handle(), "bulk", empty->schema(), again, false, sent);
                transaction.commit();
            },
            sql_exception);
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM bulk"), "0");
}

// Rows spread over many buffers of the stream arrive all and in order; a source that fails deep
// in the load fails it, and the transaction takes back what was sent.
TEST_F(SqlWriter, LoadDataOverManyBuffersKeepsEveryRowAndFailsWithItsSource) {
    close_databases();
    engine->allow_local_infile(true);
    engine->connect(server.host, server.user, server.password, server.port);
    open_databases();
    const udb_schema columns = schema_of({column("id", VT_I4, 4, true), column("t", VT_BSTR, 0)});
    udb_indexes indexes;
    indexes.add(index_of("pk", {"id"}, true, true));
    auto table = database->create_table("pieces", columns, indexes);
    // About 3 MB of rows: a dozen buffers.
    constexpr int count = 20000;
    std::vector<std::unique_ptr<udb_record>> rows;
    for (int i = 0; i < count; ++i) {
        auto record = std::make_unique<udb_record>();
        record->add_value(std::make_unique<udb_field_value>("id", 4, ole_variant(std::int32_t(i)), true, false));
        // The letter is 'a' + i % 26, so row 27 is "27" followed by 150 'b'. The SQL check
        // rebuilds the same text with CHAR(97 + id % 26).
        record->add_value(std::make_unique<udb_field_value>(
            "t", 0, ole_variant(std::to_string(i) + std::string(150, 'a' + i % 26)), false, false));
        rows.push_back(std::move(record));
    }
    std::uint64_t sent = 0;
    {
        listed_rows source(rows);
        sql_transaction transaction(engine->handle());
        ASSERT_EQ(sql_load_rows(engine->handle(), "pieces", table->schema(), source, false, sent),
                  sql_load_outcome::loaded);
        transaction.commit();
        // taken equals count, so the loader read the source to its end before the load finished.
        EXPECT_EQ(source.taken, std::size_t(count));
    }
    EXPECT_EQ(sent, std::uint64_t(count));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM pieces WHERE t = CONCAT(id, REPEAT(CHAR(97 + id % 26), 150))"),
              std::to_string(count));

    session("DELETE FROM pieces");
    {
        // The source throws on its call after 15,000 rows. taken is therefore exactly 15,000,
        // while sent may be lower because rows still in a buffer were never sent.
        listed_rows failing(rows, 15000);
        sql_transaction transaction(engine->handle());
        EXPECT_THROW(sql_load_rows(engine->handle(), "pieces", table->schema(), failing, false, sent), tk_exception);
        EXPECT_EQ(failing.taken, 15000u);
        EXPECT_LE(sent, 15000u);
    }
    // The transaction was not committed, so none of the rows sent before the failure remain.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM pieces"), "0");
}
