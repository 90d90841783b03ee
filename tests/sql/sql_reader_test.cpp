// The MySQL source against the throwaway server: column kinds and their values, defaults,
// indexes, chunk boundaries, names that need quoting, snapshot reads and failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "sql/sql_database.hpp"
#include "sql/sql_engine.hpp"
#include "sql/sql_exception.hpp"
#include "sql/sql_foreign_keys.hpp"
#include "sql/sql_recordset.hpp"
#include "sql_server_fixture.hpp"
#include "udb/udb_sql_validators.hpp"

namespace {

using vkp::test::admin_connection;
using vkp::test::scratch_database;

class SqlReader : public vkp::test::sql_server_test {
protected:
    // Opens the fixture's scratch database through the engine. Read-only is the default mode, and
    // the chunk tests show that this mode reads inside the snapshot.
    std::unique_ptr<udb_database> open(std::uint32_t mode = udb_mode_read_only) {
        return engine->open_db(db->name(), mode, "");
    }
    // The static_cast relies on get_table returning an sql_recordset for this engine. release()
    // hands ownership of the reader to the returned unique_ptr, so the reader is freed exactly
    // once.
    static std::unique_ptr<sql_recordset> table(udb_database& database, const std::string& name) {
        auto reader = database.get_table(name, udb_mode_read_only);
        return std::unique_ptr<sql_recordset>(static_cast<sql_recordset*>(reader.release()));
    }
    // Every row's value texts, read through the model.
    static std::vector<std::vector<std::string>> read_all(udb_recordset& reader) {
        // The reader is read on from its current position, not from the first row. That is why
        // tests call move_first before reading again.
        std::vector<std::vector<std::string>> rows;
        for (; !reader.is_eof(); reader.move_next()) {
            udb_record* record = reader.get_record();
            // A null record before end of file is recorded as a failure and ends the loop, so the
            // dereference below is never reached with null.
            EXPECT_NE(record, nullptr);
            if (!record) break;
            std::vector<std::string> row;
            // Each value goes through to_string, so a row is compared as the model writes it, not
            // as the server sent it.
            for (std::size_t i = 0; i < record->size(); ++i) row.push_back((*record)[i].to_string());
            rows.push_back(std::move(row));
        }
        return rows;
    }
};

// Looks a column up by name in the reader's schema, so the tests can check flags without knowing
// the column's position.
const udb_field& field(const udb_recordset& reader, const std::string& name) {
    return reader.schema().find_field(name);
}

}  // namespace

// One table with a column of every kind; rows with the extremes, NULLs and zero dates.
TEST_F(SqlReader, EveryColumnKindGetsItsTypeAndExactValues) {
    // An empty sql_mode lets row 4 store the zero dates '0000-00-00' and lets the other
    // out-of-range or empty literals below be taken instead of refused.
    exec("SET SESSION sql_mode=''");
    exec(R"(CREATE TABLE kinds (
        id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
        ti TINYINT, tu TINYINT UNSIGNED, si SMALLINT, su SMALLINT UNSIGNED,
        mi MEDIUMINT, mu MEDIUMINT UNSIGNED, i INT, iu INT UNSIGNED, iu_small INT UNSIGNED,
        bi BIGINT, bu BIGINT UNSIGNED, bs BIGINT,
        d10 DECIMAL(10,2), d28 DECIMAL(28,6), d65 DECIMAL(65,30),
        f FLOAT, db DOUBLE, b1 BIT(1), b9 BIT(9), b64 BIT(64),
        dt DATE, dtm DATETIME(6), ts TIMESTAMP(3) NULL DEFAULT NULL, tm TIME, yr YEAR,
        c CHAR(10), vc VARCHAR(50), vcb VARCHAR(20) COLLATE utf8mb4_bin, tx TEXT, lt LONGTEXT,
        l1 VARCHAR(10) CHARACTER SET latin1,
        bn BINARY(4), vb VARBINARY(10), bl BLOB, lb LONGBLOB,
        en ENUM('a','bb'), st SET('x','y'), js JSON))");
    exec(R"(INSERT INTO kinds VALUES
        (1, -128, 0, -32768, 0, -8388608, 0, -2147483648, 0, 0,
         -9223372036854775808, 0, -5,
         -99999999.99, -9999999999999999999999.999999, -1.5,
         -1.5, -2.5e300, 0, b'0', 0,
         '1000-01-01', '1000-01-01 00:00:00.000000', '2001-02-03 04:05:06.25', '-838:59:59', 1901,
         'abc', 'a 😀 b', 'CaseBin', CONCAT('t', CHAR(0), 'cut'), 'long',
         'Grüße', X'00FF0000', X'000102', X'00', '', 'a', '', '{"a": 1}'),
        (2, 127, 255, 32767, 65535, 8388607, 16777215, 2147483647, 4294967295, 2147483647,
         9223372036854775807, 18446744073709551615, 7,
         99999999.99, 9999999999999999999999.999999,
         12345678901234567890123456789012345.123456789012345678901234567890,
         3.25, 1.7976931348623157e308, 1, b'100000001', 18446744073709551615,
         '9999-12-31', '9999-12-31 23:59:59.999', '2038-01-19 03:14:07.499', '838:59:59', 2155,
         'z', '', 'x', '', '', '', X'FFFFFFFF', '', '', X'0001', 'bb', 'x,y', '[]'),
        (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
         NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
         NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
        (4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         '0000-00-00', '0000-00-00 00:00:00', NULL, '00:00:00', 0,
         '', '', '', '', '', '', '', '', '', '', '', '', NULL))");

    auto database = open();
    auto reader = table(*database, "KINDS");  // the table list is searched with case ignored
    EXPECT_EQ(reader->rec_count(), 4u);

    struct Column {
        const char* name;
        VARTYPE vartype;
        std::uint32_t size, precision, scale;
    };
    // An integer column's kind follows the values stored, not only the declared type. iu is INT
    // UNSIGNED and holds 4294967295, so it becomes a 10-digit decimal. iu_small has the same
    // declared type, but its largest value 2147483647 fits, so it stays VT_I4. bs, a BIGINT
    // holding only -5 and 7, is VT_I4 as well.
    const Column columns[] = {
        {"id", VT_I4, 11, 0, 0},
        {"ti", VT_I4, 4, 0, 0},
        {"tu", VT_I4, 3, 0, 0},
        {"si", VT_I4, 6, 0, 0},
        {"su", VT_I4, 5, 0, 0},
        {"mi", VT_I4, 9, 0, 0},
        {"mu", VT_I4, 8, 0, 0},
        {"i", VT_I4, 11, 0, 0},
        {"iu", VT_DECIMAL, 10, 10, 0},
        {"iu_small", VT_I4, 10, 0, 0},
        {"bi", VT_DECIMAL, 20, 19, 0},
        {"bu", VT_DECIMAL, 20, 20, 0},
        {"bs", VT_I4, 20, 0, 0},
        {"d10", VT_DECIMAL, 12, 10, 2},
        {"d28", VT_DECIMAL, 30, 28, 6},
        // Its values need 35 digits before the point and 30 after it: doubles.
        {"d65", VT_R8, 67, 0, 0},
        {"f", VT_R4, 12, 0, 0},
        {"db", VT_R8, 22, 0, 0},
        {"b1", VT_UI1, 1, 0, 0},  // it holds NULL, which a Yes/No field cannot
        {"b9", VT_I4, 9, 0, 0},
        {"b64", VT_DECIMAL, 64, 20, 0},
        {"dt", VT_DATE, 10, 0, 0},
        {"dtm", VT_DATE, 26, 0, 0},
        {"ts", VT_DATE, 23, 0, 0},
        {"tm", VT_BSTR, 10, 0, 0},
        {"yr", VT_I4, 4, 0, 0},
        {"c", VT_BSTR, 10, 0, 0},
        {"vc", VT_BSTR, 50, 0, 0},
        {"vcb", VT_BSTR, 20, 0, 0},
        {"tx", VT_BSTR, 65535, 0, 0},
        {"lt", VT_BSTR, 1073741823, 0, 0},
        {"l1", VT_BSTR, 10, 0, 0},
        {"bn", VT_BLOB, 4, 0, 0},
        {"vb", VT_BLOB, 10, 0, 0},
        {"bl", VT_BLOB, 65535, 0, 0},
        {"lb", VT_BLOB, 4294967295u, 0, 0},
        {"en", VT_BSTR, 2, 0, 0},
        {"st", VT_BSTR, 3, 0, 0},
        {"js", VT_BSTR, 1073741823, 0, 0},
    };
    // The schema must have exactly one field per table column, in declaration order, since the
    // loop below pairs them by index.
    ASSERT_EQ(reader->schema().size(), std::size(columns));
    for (std::size_t i = 0; i < std::size(columns); ++i) {
        const udb_field& f = reader->schema()[i];
        EXPECT_EQ(f.name, columns[i].name);
        EXPECT_EQ(f.vartype, columns[i].vartype) << f.name;
        EXPECT_EQ(f.size, columns[i].size) << f.name;
        EXPECT_EQ(f.precision, columns[i].precision) << f.name;
        EXPECT_EQ(f.scale, columns[i].scale) << f.name;
    }
    EXPECT_TRUE(field(*reader, "id").b_not_null);
    EXPECT_TRUE(field(*reader, "id").b_auto_increment);
    EXPECT_FALSE(field(*reader, "ti").b_not_null);

    // Values as the model writes them (to_string); byte arrays in hexadecimal.
    const std::vector<std::vector<std::string>> expected = {
        {"1",
         "-128",
         "0",
         "-32768",
         "0",
         "-8388608",
         "0",
         "-2147483648",
         "0",
         "0",
         "-9223372036854775808",
         "0",
         "-5",
         "-99999999.99",
         "-9999999999999999999999.999999",
         "-1.500000000000000e+00",
         "-1.500000e+00",
         "-2.500000000000000e+300",
         "0",
         "0",
         "0",
         "1000-01-01",
         "1000-01-01",
         "2001-02-03 04:05:06",
         "-838:59:59",
         "1901",
         "abc",
         "a 😀 b",
         "CaseBin",
         std::string("t\0cut", 5),  // the NUL and what follows it kept
         "long",
         "Grüße",
         "0x00FF0000",
         "0x000102",
         "0x00",
         "",
         "a",
         "",
         "{\"a\": 1}"},
        {"2",
         "127",
         "255",
         "32767",
         "65535",
         "8388607",
         "16777215",
         "2147483647",
         "4294967295",
         "2147483647",
         "9223372036854775807",
         "18446744073709551615",
         "7",
         "99999999.99",
         "9999999999999999999999.999999",
         "1.234567890123457e+34",
         "3.250000e+00",
         "1.797693134862316e+308",
         "1",
         "257",
         "18446744073709551615",
         "9999-12-31",
         "9999-12-31 23:59:59",
         "2038-01-19 03:14:07",
         "838:59:59",
         "2155",
         "z",
         "",
         "x",
         "",
         "",
         "",
         "0xFFFFFFFF",
         "",
         "",
         "0x0001",
         "bb",
         "x,y",
         "[]"},
    };
    auto rows = read_all(*reader);
    ASSERT_EQ(rows.size(), 4u);
    // The loop runs over expected.size(), which is 2, so rows 3 and 4 take no part in this
    // comparison.
    for (std::size_t r = 0; r < expected.size(); ++r)
        for (std::size_t c = 0; c < expected[r].size(); ++c)
            EXPECT_EQ(rows[r][c], expected[r][c]) << "row " << r + 1 << " column " << columns[c].name;

    // NULLs, and zero dates, give empty values; a binary value keeps its NUL bytes.
    reader->move_first();
    // From the first row, two moves reach row 3, where every column except id is NULL.
    reader->move_next();
    reader->move_next();
    udb_record* nulls = reader->get_record();
    ASSERT_NE(nulls, nullptr);
    // Starts at column 1 because id, column 0, is never NULL.
    for (std::size_t c = 1; c < nulls->size(); ++c) EXPECT_TRUE((*nulls)[c].is_empty()) << columns[c].name;
    reader->move_next();
    udb_record* zeros = reader->get_record();
    ASSERT_NE(zeros, nullptr);
    // Columns 21 and 22 are dt and dtm. Their zero dates become empty values.
    EXPECT_TRUE((*zeros)[21].is_empty());
    EXPECT_TRUE((*zeros)[22].is_empty());
    // Column 24 is tm. A zero TIME is a real duration, so it keeps its text instead of becoming
    // empty.
    EXPECT_EQ((*zeros)[24].to_string(), "00:00:00");
}

TEST_F(SqlReader, DateFractionsKeepTheirMilliseconds) {
    exec("CREATE TABLE t (id INT PRIMARY KEY, d DATETIME(6), ts TIMESTAMP(3) NULL)");
    exec("INSERT INTO t VALUES (1, '2020-05-06 07:08:09.123456', '2020-05-06 07:08:09.5')");
    auto database = open();
    auto reader = table(*database, "t");
    udb_record* record = reader->get_record();
    ASSERT_NE(record, nullptr);
    const double seconds_per_day = 86400.0;
    // Column 1 is the DATETIME(6) with .123456 and column 2 is the TIMESTAMP(3) with .5. Both are
    // expected to the millisecond.
    for (auto [column, millis] : {std::pair{1, 123}, std::pair{2, 500}}) {
        const ole_variant& value = (*record)[column];
        ASSERT_EQ(value.vartype(), VT_DATE);
        // A VT_DATE counts days, with the time of day as the fraction. Truncating to long leaves
        // the fraction only for dates after day zero, such as these 2020 values.
        const double fraction = value.variant().date - static_cast<long>(value.variant().date);
        // 07:08:09 is 25689 seconds after midnight. The half-millisecond tolerance lets .123456
        // match 123 ms.
        EXPECT_NEAR(fraction * seconds_per_day, 7 * 3600 + 8 * 60 + 9 + millis / 1000.0, 0.0005);
    }
}

TEST_F(SqlReader, DatesAndTimesOnBothSidesOfDayZero) {
    exec("CREATE TABLE t (id INT PRIMARY KEY, d DATETIME)");
    exec(
        "INSERT INTO t VALUES (1, '1850-06-01 06:30:15'), (2, '1899-12-30 23:59:59'), (3, '1899-12-29 00:00:01'),"
        " (4, '2024-02-29 12:00:00'), (5, '0100-01-01 00:00:00'), (6, '9999-12-31 23:59:59')");
    auto database = open();
    auto reader = table(*database, "t");
    const char* expected[] = {"1850-06-01 06:30:15", "1899-12-30 23:59:59", "1899-12-29 00:00:01",
                              "2024-02-29 12:00:00", "0100-01-01 00:00:00", "9999-12-31 23:59:59"};
    for (const char* text : expected) {
        udb_record* record = reader->get_record();
        ASSERT_NE(record, nullptr);
        const ole_variant& value = (*record)[1];
        ASSERT_EQ(value.vartype(), VT_DATE) << text;
        SYSTEMTIME t;
        // Converting the variant back to calendar fields and reprinting it must reproduce the
        // inserted text exactly, so a sign or rounding slip on either side of day zero shows up as
        // a wrong second or day.
        ASSERT_TRUE(VariantTimeToSystemTime(value.variant().date, &t)) << text;
        char back[64];
        std::snprintf(back, sizeof back, "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                      t.wSecond);
        EXPECT_STREQ(back, text);
        // The record is taken before the move, so the six expected texts line up with ids 1 to 6.
        reader->move_next();
    }
}

TEST_F(SqlReader, DefaultsOfEveryKind) {
    exec("SET SESSION sql_mode=''");
    // The defaults cover a quoted quote, an explicit NULL, a zero date, a function, a decimal with
    // a trailing zero, BIT literals and an ENUM member.
    exec(R"(CREATE TABLE defs (id INT NOT NULL PRIMARY KEY, n INT NOT NULL DEFAULT 0, n_null INT NULL,
        s VARCHAR(20) DEFAULT 'it''s', s_null VARCHAR(20) DEFAULT NULL,
        d DATE NOT NULL DEFAULT '0000-00-00', d2 DATE DEFAULT '2001-01-01',
        ts TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, dm DECIMAL(6,2) DEFAULT 1.50,
        big BIGINT DEFAULT 5, f DOUBLE DEFAULT 2.5, b BIT(1) DEFAULT b'1', b5 BIT(5) DEFAULT b'101',
        e ENUM('x','y') DEFAULT 'y'))");
    auto database = open();
    auto reader = table(*database, "defs");
    struct Default {
        const char* column;
        VARTYPE type;
        const char* text;
        bool not_null;
    };
    const Default cases[] = {
        // A column without a default gets none, NOT NULL or not (no invented 0).
        {"id", VT_EMPTY, "", true},
        {"n", VT_I4, "0", true},
        {"n_null", VT_EMPTY, "", false},
        {"s", VT_BSTR, "it's", false},
        {"s_null", VT_EMPTY, "", false},
        // A zero-date default is none; a NOT NULL date column is required unless a date
        // becomes null (settled by the destination with the rows: not flagged here).
        {"d", VT_EMPTY, "", false},
        {"d2", VT_BSTR, "2001-01-01", false},
        {"ts", VT_BSTR, "current_timestamp()", false},
        {"dm", VT_DECIMAL, "1.5", false},
        {"big", VT_I4, "5", false},
        {"f", VT_R8, "2.500000000000000e+00", false},
        {"b", VT_BOOL, "1", false},
        {"b5", VT_I4, "5", false},
        {"e", VT_BSTR, "y", false},
    };
    for (const Default& c : cases) {
        const udb_field& f = field(*reader, c.column);
        EXPECT_EQ(f.def_value.vartype(), c.type) << c.column;
        EXPECT_EQ(f.def_value.to_string(), c.text) << c.column;
        EXPECT_EQ(f.b_not_null, c.not_null) << c.column;
    }
}

TEST_F(SqlReader, IndexesWithTheirColumnsInKeyOrder) {
    exec(R"(CREATE TABLE ix (a INT NOT NULL, b VARCHAR(10) NOT NULL, c INT, d INT,
        PRIMARY KEY (b, a), UNIQUE KEY uq_cd (d, c), KEY k_c (c)))");
    auto database = open();
    auto reader = table(*database, "ix");
    const udb_indexes& indexes = reader->indexes();
    ASSERT_EQ(indexes.size(), 3u);
    // Index names are looked up with case ignored: "primary" and "UQ_CD" both match.
    const udb_index& primary = indexes.get_index("primary");
    EXPECT_TRUE(primary.primary);
    EXPECT_TRUE(primary.unique);
    // Columns come in key order (b, a), not in the table's column order (a, b).
    EXPECT_EQ(primary.column_names, (std::vector<std::string>{"b", "a"}));
    const udb_index& unique = indexes.get_index("UQ_CD");
    EXPECT_TRUE(unique.unique);
    EXPECT_FALSE(unique.primary);
    EXPECT_EQ(unique.column_names, (std::vector<std::string>{"d", "c"}));
    EXPECT_FALSE(indexes.get_index("k_c").unique);
    // Chunks are read by the primary key.
    ASSERT_EQ(reader->chunk_key().size(), 2u);
    // The chunk key is the primary key's columns in key order, so its first column is b.
    EXPECT_EQ(reader->chunk_key()[0].name, "b");
}

// Row counts around the chunk size; every row once, in key order where there is a key. Inside
// the snapshot (read-only) each table is one streaming statement; outside it (read-write) a
// keyed table is read chunk by chunk after its last key.
TEST_F(SqlReader, ChunkBoundariesStreamedAndByKey) {
    exec("CREATE TABLE keyed (id INT NOT NULL PRIMARY KEY, v VARCHAR(10))");
    exec("CREATE TABLE unique_key (u VARCHAR(12) NOT NULL, v INT, UNIQUE KEY (u))");
    // Text first, so that a key compared or ordered as a whole goes wrong.
    exec("CREATE TABLE composite (t VARCHAR(8) NOT NULL, n INT NOT NULL, PRIMARY KEY (t, n))");
    exec("CREATE TABLE nullable_unique (u INT NULL, UNIQUE KEY (u))");
    exec("CREATE TABLE keyless (v INT)");
    // A BIGINT is measured before the rows are read; the count comes with that statement.
    exec("CREATE TABLE measured (id INT NOT NULL PRIMARY KEY, big BIGINT)");
    const std::string tables[] = {"keyed", "unique_key", "composite", "nullable_unique", "keyless", "measured"};
    // The counts straddle 256 and 512, the chunk boundaries the other tests rely on (the second
    // chunk holds rows 257 to 512). Zero rows checks an empty table.
    for (unsigned n : {0u, 1u, 255u, 256u, 257u, 512u, 513u}) {
        // Every table is emptied before each count, so each pass sees exactly n rows.
        for (const std::string& t : tables) exec("TRUNCATE " + t);
        if (n > 0) {
            const std::string seq = "seq_1_to_" + std::to_string(n);
            // Keys inserted out of order, so key order differs from insertion order.
            exec("INSERT INTO keyed SELECT (seq * 7919) % 100003, seq FROM " + seq);
            // Zero padding to five digits makes text order equal number order for these keys,
            // which the string comparison below depends on.
            exec("INSERT INTO unique_key SELECT CONCAT('k', LPAD((seq * 37) % 1009, 5, '0')), seq FROM " + seq);
            // Few texts, each with many numbers: a chunk often ends inside one text's run.
            exec("INSERT INTO composite SELECT CONCAT('t', (seq * 13) % 5), (seq * 7919) % 100003 FROM " + seq);
            exec("INSERT INTO nullable_unique SELECT seq FROM " + seq);
            exec("INSERT INTO keyless SELECT seq FROM " + seq);
            exec("INSERT INTO measured SELECT seq, seq * 3 FROM " + seq);
        }
        for (std::uint32_t mode : {udb_mode_read_only, udb_mode_read_write}) {
            auto database = open(mode);
            for (const std::string& t : tables) {
                SCOPED_TRACE(t + " with " + std::to_string(n) + " rows, " +
                             (mode == udb_mode_read_only ? "read-only" : "read-write"));
                auto reader = table(*database, t);
                EXPECT_EQ(reader->rec_count(), n);
                // nullable_unique's only unique key allows NULLs, and keyless has none, so neither
                // gets a chunk key.
                const bool keyed = t != "nullable_unique" && t != "keyless";
                EXPECT_EQ(!reader->chunk_key().empty(), keyed);
                // Only a keyed table opened read-write is read by key; every other case is one
                // stream.
                const bool by_key = keyed && mode == udb_mode_read_write;
                EXPECT_EQ(reader->read_method(), by_key ? sql_read_method::keyset : sql_read_method::stream);
                const auto rows = read_all(*reader);
                ASSERT_EQ(rows.size(), n);
                // After the last row the position equals the row count and no record is served.
                EXPECT_EQ(reader->position(), n);
                EXPECT_TRUE(reader->is_eof());
                EXPECT_EQ(reader->get_record(), nullptr);
                // A set of whole rows finds any row served twice, in any order.
                std::set<std::vector<std::string>> seen(rows.begin(), rows.end());
                EXPECT_EQ(seen.size(), n) << "a row repeated";
                if (!keyed) continue;
                for (std::size_t i = 1; i < rows.size(); ++i) {
                    const auto& a = rows[i - 1];
                    const auto& b = rows[i];
                    if (t == "unique_key") EXPECT_LT(a[0], b[0]) << i;
                    else if (t == "composite")
                        EXPECT_TRUE(a[0] < b[0] || (a[0] == b[0] && std::stol(a[1]) < std::stol(b[1]))) << i;
                    else EXPECT_LT(std::stol(a[0]), std::stol(b[0])) << i;
                }
            }
        }
    }
}

TEST_F(SqlReader, MovingBackAndToTheFirstRow) {
    exec("CREATE TABLE t (id INT PRIMARY KEY)");
    exec("INSERT INTO t SELECT seq FROM seq_1_to_300");
    auto database = open();
    auto reader = table(*database, "t");
    // 257 moves from row 1 reach position 257, which holds id 258, the second row of the second
    // chunk.
    for (int i = 0; i < 257; ++i) reader->move_next();
    EXPECT_EQ((*reader->get_record())[0].to_long(), 258);
    reader->move_prev();
    reader->move_prev();  // back across the chunk boundary
    // Two steps back reach position 255, id 256, the last row of the first chunk.
    EXPECT_EQ(reader->position(), 255u);
    EXPECT_EQ((*reader->get_record())[0].to_long(), 256);
    reader->move_next();
    reader->move_next();
    EXPECT_EQ((*reader->get_record())[0].to_long(), 258);
    reader->move_first();
    EXPECT_EQ((*reader->get_record())[0].to_long(), 1);
    // move_first resets the position, so read_all sees all 300 rows again.
    EXPECT_EQ(read_all(*reader).size(), 300u);
}

namespace {

// Bitwise reflected CRC-32, started from all ones and inverted at the end, so it can be compared
// with the server's CRC32 of the same bytes.
std::uint32_t crc32(std::string_view text) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : text) {
        crc ^= c;
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is XORed in only for odd values, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

}  // namespace

TEST_F(SqlReader, LargeTableReadCompletelyWithTheServersChecksum) {
    exec("CREATE TABLE big (id INT NOT NULL PRIMARY KEY, v VARCHAR(60), x DOUBLE)");
    // REPEAT('é', seq % 40) puts up to 39 multi-byte characters in each value. Any change to the
    // text's bytes on the way would change its checksum.
    exec("INSERT INTO big SELECT seq, CONCAT('row ', seq, ' ', REPEAT('é', seq % 40)), seq / 8 FROM seq_1_to_100000");
    // The server sums each row's CRC32 over id, '|' and v. The column x takes no part.
    const std::string server_sum = scalar("SELECT SUM(CRC32(CONCAT(id, '|', v))) FROM big");
    auto database = open();
    auto reader = table(*database, "big");
    EXPECT_EQ(reader->rec_count(), 100000u);
    // 100000 values of at most 32 bits each sum to well under 2^64, so the local sum cannot wrap.
    std::uint64_t sum = 0;
    std::uint32_t rows = 0;
    // The row counter advances in the loop header together with move_next.
    for (; !reader->is_eof(); reader->move_next(), ++rows) {
        const udb_record& record = *reader->get_record();
        // id is rebuilt as decimal text and v is taken as raw bytes, matching the server's
        // CONCAT(id, '|', v).
        sum += crc32(std::to_string(record[0].to_long()) + "|" + std::string(record[1].string_view()));
    }
    EXPECT_EQ(rows, 100000u);
    EXPECT_EQ(std::to_string(sum), server_sum);
}

TEST_F(SqlReader, NamesWithSpacesDotsBackQuotesAndLetters) {
    const std::string name = "my tab.le `q` Ärger";
    // Inside back quotes a back quote is written twice. The reader is given the raw name below and
    // must quote it itself.
    exec("CREATE TABLE `my tab.le ``q`` Ärger` (`k``ey.ä ü` VARCHAR(20) NOT NULL PRIMARY KEY, `v w` INT)");
    exec("INSERT INTO `my tab.le ``q`` Ärger` SELECT CONCAT('ключ ', LPAD(seq, 4, '0')), seq FROM seq_1_to_300");
    auto database = open();
    auto reader = table(*database, name);
    EXPECT_EQ(reader->schema()[0].name, "k`ey.ä ü");
    // The size stays 20, the declared length in characters, although the Cyrillic values take more
    // bytes.
    EXPECT_EQ(reader->schema()[0].size, 20u);
    ASSERT_EQ(reader->chunk_key().size(), 1u);
    const auto rows = read_all(*reader);
    ASSERT_EQ(rows.size(), 300u);
    // Index 256 is the first row of the second chunk. With the padded numbers, text order puts seq
    // 257 there.
    EXPECT_EQ(rows[256][0], "ключ 0257");
    EXPECT_EQ(rows[299][1], "300");
}

// Another client inserts while the table is read: the reader sees the table as it was at open.
TEST_F(SqlReader, RowsInsertedDuringTheReadAreNotReadNorRepeated) {
    exec("CREATE TABLE t (id INT NOT NULL PRIMARY KEY, v INT) ENGINE=InnoDB");
    // All ids are even (2 to 1200), so any odd id read later must come from an insert made after
    // the open.
    exec("INSERT INTO t SELECT seq * 2, seq FROM seq_1_to_600");
    auto database = open(udb_mode_read_only);
    auto reader = table(*database, "t");
    std::set<long> seen;
    // The first 100 rows are read and recorded before the other client's changes.
    for (int i = 0; i < 100; ++i, reader->move_next()) seen.insert((*reader->get_record())[0].to_long());
    // 1 lies before the read position, and 801 and 1201 lie after it. All three are odd.
    exec("INSERT INTO t VALUES (801, 0), (1, 0), (1201, 0)");
    // Row 1000 is moved from ahead of the position to beyond the last key.
    exec("UPDATE t SET id = id + 10000 WHERE id = 1000");  // a row moving past the read position
    for (; !reader->is_eof(); reader->move_next()) {
        const long id = (*reader->get_record())[0].to_long();
        EXPECT_TRUE(seen.insert(id).second) << id << " read twice";
        EXPECT_EQ(id % 2, 0) << id << " was inserted after the open";
    }
    // Exactly the 600 rows present at open are read, each once.
    EXPECT_EQ(seen.size(), 600u);
}

// The table is far larger than the socket buffers, so the stream is still being sent when the
// connection goes.
TEST_F(SqlReader, ConnectionKilledMidReadRaisesClearError) {
    exec("CREATE TABLE t (id INT NOT NULL PRIMARY KEY, v VARCHAR(2000))");
    // 20000 rows of 2000 bytes each make a stream of about 40 MB.
    exec("INSERT INTO t SELECT seq, REPEAT('x', 2000) FROM seq_1_to_20000");
    auto database = open();
    auto reader = table(*database, "t");
    for (int i = 0; i < 10; ++i) reader->move_next();
    // Kills the engine's own connection by its server thread id, while the stream is still open.
    exec("KILL " + std::to_string(mysql_thread_id(engine->handle())));
    try {
        while (!reader->is_eof()) reader->move_next();
        FAIL() << "the read went on after the connection was killed";
    } catch (const sql_exception& e) {
        EXPECT_NE(e.code, 0);
        EXPECT_FALSE(std::string(e.what()).empty());
    }
    // The read stopped short of the full table.
    EXPECT_LT(reader->position(), 20000u);
}

// The next chunk's statement is sent as soon as a chunk has arrived; its failure is raised
// only where its first row is needed, after every row before it was served.
TEST_F(SqlReader, FailedChunkSelectRaisesTheServersTextAtItsFirstRow) {
    exec("CREATE TABLE t (id INT NOT NULL PRIMARY KEY)");
    exec("INSERT INTO t SELECT seq FROM seq_1_to_600");
    auto database = open(udb_mode_read_write);  // no snapshot: the table can be dropped under it
    auto reader = table(*database, "t");
    // Another statement on the connection makes the reader take in the chunk in flight
    // (rows 257 to 512); the one after it is sent once those rows are reached, after the drop.
    EXPECT_NE(database->query("SELECT 1"), nullptr);
    // The table is gone before the third chunk (rows 513 on) is asked for.
    exec("DROP TABLE t");
    std::uint32_t served = 0;
    try {
        for (; !reader->is_eof(); reader->move_next()) {
            // Rows keep arriving in order from 1 until the failing chunk is reached.
            ASSERT_EQ((*reader->get_record())[0].to_long(), static_cast<long>(served) + 1);
            ++served;
        }
        FAIL() << "no error after the table was dropped";
    } catch (const sql_exception& e) {
        EXPECT_NE(std::string(e.what()).find("doesn't exist"), std::string::npos) << e.what();
        // 1146 is the server's error code for a missing table, the same failure that produced the
        // "doesn't exist" text above.
        EXPECT_EQ(e.code, 1146);
    }
    EXPECT_EQ(served, 512u);  // the move past row 512 needed the failed chunk
    // After the failure the reader is at its end.
    EXPECT_TRUE(reader->is_eof());
    // DO returns no result set. A null here, instead of an exception, shows the connection is
    // usable.
    EXPECT_EQ(database->query("DO 1"), nullptr);  // the connection takes statements again
}

TEST_F(SqlReader, UnknownDatabaseAndAccessDenied) {
    // The existence check answers false, without throwing, for a missing database.
    EXPECT_FALSE(engine->is_db_exist("vkp_no_such_database"));
    try {
        engine->open_db("vkp_no_such_database", udb_mode_read_only, "");
        FAIL();
    } catch (const sql_exception& e) {
        EXPECT_EQ(e.code, 1049);
        EXPECT_NE(std::string(e.what()).find("vkp_no_such_database"), std::string::npos);
    }
    // Reconnects as the limited user, whose open of the fixture's database must fail with 1044.
    engine->connect(server.host, server.limited_user, server.limited_password, server.port);
    try {
        engine->open_db(db->name(), udb_mode_read_only, "");
        FAIL();
    } catch (const sql_exception& e) {
        EXPECT_EQ(e.code, 1044) << e.what();
    }
    try {
        // A wrong password makes connect throw with 1045.
        engine->connect(server.host, server.user, server.password + "x", server.port);
        FAIL();
    } catch (const sql_exception& e) {
        EXPECT_EQ(e.code, 1045) << e.what();
    }
    // After the failed connect, the engine reports itself disconnected.
    EXPECT_FALSE(engine->connected());
}

TEST_F(SqlReader, DatabaseListTablesAndStatements) {
    exec("CREATE TABLE `Zeta` (id INT)");
    exec("CREATE TABLE alpha (id INT)");
    const auto databases = engine->get_contents();
    EXPECT_NE(std::find(databases.begin(), databases.end(), db->name()), databases.end());
    auto database = open(udb_mode_read_write);
    // Names come back with their case as created.
    EXPECT_EQ(database->tables(), (std::vector<std::string>{"Zeta", "alpha"}));
    // The existence check ignores case.
    EXPECT_TRUE(database->is_table_exist("ZETA"));
    auto none = database->query("DO 1");
    EXPECT_EQ(none, nullptr);
    // A statement that fails on the server throws instead of returning null.
    EXPECT_THROW(database->query("SELECT * FROM no_such_table"), sql_exception);
    auto result = database->query("SELECT 18446744073709551615, 42, 'x'");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->rec_count(), 1u);
    // The largest unsigned 64-bit value keeps all its digits.
    EXPECT_EQ((*result->get_record())[0].to_string(), "18446744073709551615");
    // A small integer literal comes back as VT_I4.
    EXPECT_EQ((*result->get_record())[1].vartype(), VT_I4);
    // Dropping by "zeta" removes `Zeta`, so the name is matched with case ignored.
    EXPECT_TRUE(database->delete_tab("zeta"));
    EXPECT_EQ(database->tables(), (std::vector<std::string>{"alpha"}));
    // The server itself confirms that one table is left.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = '" + db->name() + "'"), "1");
}

TEST_F(SqlReader, CreateAndDropDatabaseWithAQuotedName) {
    // Back quotes and spaces need quoting. The process id keeps the name apart from other test
    // runs.
    const std::string name = "vkp sql `new` " + std::to_string(getpid());
    auto created = engine->create_db(name);
    EXPECT_TRUE(engine->is_db_exist(name));
    // The handle to the new database is released before the database is dropped.
    created.reset();
    engine->db_delete(name);
    EXPECT_FALSE(engine->is_db_exist(name));
}

// Servers below 3.23.6 take no back quotes; no such server exists here, so the version text is
// supplied through the engine's seam and the bare statements are run against this server.
TEST_F(SqlReader, OldServerStatementsUseBareNamesAndRefuseOthers) {
    exec("CREATE TABLE plain (id INT NOT NULL PRIMARY KEY, v INT)");
    exec("INSERT INTO plain SELECT seq, seq FROM seq_1_to_300");
    exec("CREATE TABLE `with space` (id INT)");
    // Returns true for this old version. An empty text returns false and leaves the old setting,
    // and the new version text near the end returns false as well.
    EXPECT_TRUE(engine->take_server_version("3.23.5-log"));
    EXPECT_TRUE(engine->old_server());
    EXPECT_FALSE(engine->take_server_version(""));  // an empty text changes nothing
    EXPECT_TRUE(engine->old_server());
    exec("CREATE TABLE bare (v INT)");
    exec("INSERT INTO bare SELECT seq FROM seq_1_to_300");
    auto database = open(udb_mode_read_write);
    // A keyed table is still read completely in old mode.
    auto reader = table(*database, "plain");
    EXPECT_EQ(read_all(*reader).size(), 300u);
    // Without a key an old server is read by growing offsets, not by a stream.
    auto bare = table(*database, "bare");
    EXPECT_EQ(bare->read_method(), sql_read_method::offsets);
    EXPECT_EQ(read_all(*bare).size(), 300u);
    try {
        table(*database, "with space");
        FAIL() << "a name needing quotes was sent bare";
    } catch (const sql_exception& e) {
        // The error raised for the bare name quotes the name.
        EXPECT_NE(std::string(e.what()).find("with space"), std::string::npos);
    }
    // A database name that needs quotes is refused, and no database is created.
    EXPECT_THROW(engine->create_db("vkp old space"), sql_exception);
    EXPECT_FALSE(engine->is_db_exist("vkp old space"));
    udb_schema columns;
    udb_indexes indexes;
    // In old mode the engine hands out the old validator classes, checked with dynamic_cast below.
    std::unique_ptr<udb_validator> fn(engine->create_fn_validator(columns));
    std::unique_ptr<udb_validator> in(engine->create_in_validator(indexes));
    EXPECT_NE(dynamic_cast<sql_old_fn_validator*>(fn.get()), nullptr);
    EXPECT_NE(dynamic_cast<sql_old_in_validator*>(in.get()), nullptr);

    // After a current version text, the engine creates the new function validator again.
    EXPECT_FALSE(engine->take_server_version("5.5.5-10.11.6-MariaDB"));
    fn.reset(engine->create_fn_validator(columns));
    EXPECT_NE(dynamic_cast<sql_new_fn_validator*>(fn.get()), nullptr);
    // The text "5.0" is refused with a tk_mail_assertion exception.
    EXPECT_THROW(engine->take_server_version("5.0"), tk_mail_assertion);
}

TEST_F(SqlReader, ValueBeyondTheColumnsRangeIsRefusedNotWrapped) {
    // Values seen at open fit 32 bits; a row added later without a snapshot does not.
    // The third chunk is asked for only when the second arrives, after these changes.
    exec("CREATE TABLE t (id BIGINT NOT NULL PRIMARY KEY)");
    exec("INSERT INTO t SELECT seq FROM seq_1_to_600");
    auto database = open(udb_mode_read_write);
    auto reader = table(*database, "t");
    // At open the largest id is 600, so the BIGINT column is measured as VT_I4.
    EXPECT_EQ(field(*reader, "id").vartype, VT_I4);
    exec("INSERT INTO t VALUES (5000000000)");
    // With row 600 deleted, the value 5000000000 is among the rows still to be read.
    exec("DELETE FROM t WHERE id = 600");
    try {
        while (!reader->is_eof()) reader->move_next();
        FAIL() << "the value was read as a 32-bit integer";
    } catch (const sql_exception& e) {
        // The error names the value, the column and the table, each shown in the message.
        EXPECT_NE(std::string(e.what()).find("5000000000"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("'id'"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("'t'"), std::string::npos) << e.what();
    }
}

// Foreign keys come in key order with their rules, names with back quotes intact, a key to
// another database's table with that database's name; the orphan test sees the database as
// it was when it was opened.
TEST_F(SqlReader, ForeignKeysInKeyOrderWithRulesAndOrphans) {
    scratch_database other(server, "vkp_other_");
    other.admin().exec("CREATE TABLE o (id INT PRIMARY KEY) ENGINE=InnoDB");
    // far refers to the other database's table o, so it is reported with that database's name.
    exec("CREATE TABLE x (id INT PRIMARY KEY, o INT, CONSTRAINT far FOREIGN KEY (o) REFERENCES `" + other.name() +
         "`.o (id)) ENGINE=InnoDB");
    // The referencing table goes before the other database, which cannot go while referenced.
    struct drop_referencing {
        admin_connection& admin;
        ~drop_referencing() { admin.exec("DROP TABLE IF EXISTS x"); }
    } referencing{db->admin()};
    exec("CREATE TABLE `p``a` (x INT NOT NULL, y INT NOT NULL, PRIMARY KEY (y, x)) ENGINE=InnoDB");
    exec(
        "CREATE TABLE c (id INT PRIMARY KEY, b INT, a INT, CONSTRAINT `k``1` FOREIGN KEY (b, a) REFERENCES `p``a` "
        "(y, x) ON DELETE SET NULL ON UPDATE CASCADE) ENGINE=InnoDB");
    exec(
        "CREATE TABLE s (id INT PRIMARY KEY, up INT, CONSTRAINT self FOREIGN KEY (up) REFERENCES s (id)) "
        "ENGINE=InnoDB");
    // The row is x = 1, y = 2. Row 1 of c references (y, x) = (2, 1), so it has a parent.
    exec("INSERT INTO `p``a` VALUES (1, 2)");
    // Row 2 has NULL in b, so its key is not checked, although a = 5 has no match.
    exec("INSERT INTO c VALUES (1, 2, 1), (2, NULL, 5)");
    exec("INSERT INTO s VALUES (1, NULL), (2, 1)");
    auto database = open();
    const auto keys = database->foreign_keys();
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].name, "k`1");
    EXPECT_EQ(keys[0].table, "c");
    EXPECT_EQ(keys[0].columns, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(keys[0].referenced_table, "p`a");
    EXPECT_EQ(keys[0].referenced_columns, (std::vector<std::string>{"y", "x"}));
    EXPECT_EQ(keys[0].on_update, udb_fk_rule::cascade);
    EXPECT_EQ(keys[0].on_delete, udb_fk_rule::set_null);
    EXPECT_EQ(keys[1].name, "self");
    EXPECT_EQ(keys[1].referenced_table, "s");
    // self is declared without rules and comes back with restrict on delete.
    EXPECT_EQ(keys[1].on_delete, udb_fk_rule::restrict);
    // Keys to tables in the same database carry an empty database name.
    for (std::size_t k = 0; k < 2; ++k) EXPECT_EQ(keys[k].referenced_database, "") << keys[k].name;
    EXPECT_EQ(keys[2].name, "far");
    EXPECT_EQ(keys[2].referenced_database, other.name());
    EXPECT_EQ(keys[2].referenced_table, "o");
    EXPECT_EQ(keys[2].columns, (std::vector<std::string>{"o"}));
    EXPECT_FALSE(database->has_orphans(keys[0]));  // a row with a null in the key is not checked
    EXPECT_FALSE(database->has_orphans(keys[1]));

    // Turning the checks off lets both inserts add rows with no parent: (9, 9) in c and up = 7 in
    // s.
    exec(
        "SET FOREIGN_KEY_CHECKS = 0; INSERT INTO c VALUES (3, 9, 9); INSERT INTO s VALUES (3, 7); "
        "SET FOREIGN_KEY_CHECKS = 1");
    EXPECT_FALSE(database->has_orphans(keys[0]));  // the snapshot predates them
    database.reset();
    database = open();
    // Reopening takes a new snapshot, which includes the orphans.
    EXPECT_TRUE(database->has_orphans(keys[0]));
    EXPECT_TRUE(database->has_orphans(keys[1]));

    // The quote in the database name is escaped with a backslash inside the quoted literal.
    EXPECT_NE(sql_foreign_keys_statement(engine->handle(), "o'b").find("k.CONSTRAINT_SCHEMA = 'o\\'b'"),
              std::string::npos);
}
