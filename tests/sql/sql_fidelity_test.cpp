// Values that the text protocol or the calendar could bend, read through the MySQL source and
// compared with what the server itself holds: FLOAT and DOUBLE bit for bit (the server's bits
// through the binary protocol), dates with zero parts, and text sizes in UTF-16 code units.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "sql/sql_database.hpp"
#include "sql/sql_engine.hpp"
#include "sql/sql_recordset.hpp"
#include "sql_server_fixture.hpp"
#include "ole/ole_variant_time.hpp"
#include "tk/tk_log.hpp"

namespace {

class SqlFidelity : public vkp::test::sql_server_test {
protected:
    void close_databases() override { database.reset(); }

    // A reader on the table; the previous table's reader must be gone (its database is closed).
    std::unique_ptr<sql_recordset> table(const std::string& name, std::uint32_t mode = udb_mode_read_only) {
        database = engine->open_db(db->name(), udb_mode_read_only, "");
        auto reader = database->get_table(name, mode);
        return std::unique_ptr<sql_recordset>(static_cast<sql_recordset*>(reader.release()));
    }

    std::unique_ptr<udb_database> database;
};

struct stored_reals {
    std::vector<std::uint32_t> floats;
    std::vector<std::uint64_t> doubles;
};

std::uint32_t bits_of(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::uint64_t bits_of(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Runs a prepared statement with one MYSQL_BIND array; fails the test on the server's refusal.
MYSQL_STMT* prepare(MYSQL* handle, const std::string& statement) {
    MYSQL_STMT* stmt = mysql_stmt_init(handle);
    if (mysql_stmt_prepare(stmt, statement.data(), statement.size()) != 0) ADD_FAILURE() << mysql_stmt_error(stmt);
    return stmt;
}

// Inserts (id, f, d) rows with the exact bits given, through the binary protocol.
void insert_reals(MYSQL* handle, const std::string& table, const std::vector<float>& floats,
                  const std::vector<double>& doubles) {
    MYSQL_STMT* stmt = prepare(handle, "INSERT INTO " + table + " (id, f, d) VALUES (?, ?, ?)");
    std::int32_t id = 0;
    float f = 0;
    double d = 0;
    MYSQL_BIND bind[3];
    std::memset(bind, 0, sizeof bind);
    bind[0].buffer_type = MYSQL_TYPE_LONG;
    bind[0].buffer = &id;
    bind[1].buffer_type = MYSQL_TYPE_FLOAT;
    bind[1].buffer = &f;
    bind[2].buffer_type = MYSQL_TYPE_DOUBLE;
    bind[2].buffer = &d;
    mysql_stmt_bind_param(stmt, bind);
    for (std::size_t i = 0; i < floats.size(); ++i) {
        id = static_cast<std::int32_t>(i);
        f = floats[i];
        d = doubles[i];
        if (mysql_stmt_execute(stmt) != 0) ADD_FAILURE() << "row " << i << ": " << mysql_stmt_error(stmt);
    }
    mysql_stmt_close(stmt);
}

// What the server holds, column by column, as raw bits through the binary protocol.
std::vector<stored_reals> server_bits(MYSQL* handle, const std::string& table) {
    MYSQL_STMT* stmt = prepare(handle, "SELECT f, d, f2, d2 FROM " + table + " ORDER BY id");
    mysql_stmt_execute(stmt);
    float f[2] = {};
    double d[2] = {};
    MYSQL_BIND bind[4];
    std::memset(bind, 0, sizeof bind);
    for (int i = 0; i < 2; ++i) {
        bind[2 * i].buffer_type = MYSQL_TYPE_FLOAT;
        bind[2 * i].buffer = &f[i];
        bind[2 * i + 1].buffer_type = MYSQL_TYPE_DOUBLE;
        bind[2 * i + 1].buffer = &d[i];
    }
    mysql_stmt_bind_result(stmt, bind);
    std::vector<stored_reals> columns(2);
    while (mysql_stmt_fetch(stmt) == 0) {
        for (int i = 0; i < 2; ++i) {
            columns[i].floats.push_back(bits_of(f[i]));
            columns[i].doubles.push_back(bits_of(d[i]));
        }
    }
    mysql_stmt_close(stmt);
    return columns;
}

// The lines of a trace log written to a scratch file (at threshold 2 unless told).
class trace_capture {
public:
    explicit trace_capture(int level = 2) : log_(std::string(dir_.path() / "trace.log"), true, level, false) {}
    std::vector<std::string> lines_with(const std::string& part) const {
        std::ifstream in(dir_.path() / "trace.log", std::ios::binary);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            if (line.find(part) != std::string::npos) out.push_back(line);
        return out;
    }

private:
    vkp::test::scratch_dir dir_;
    tk_logger log_;
};

}  // namespace

// FLT_MAX, the smallest normal and subnormal values, 0.1, negative zero and thousands of random
// bit patterns, in plain FLOAT and DOUBLE columns and in FLOAT(M,D) and DOUBLE(M,D) columns
// (which the server writes with D decimals), against the server's own bits.
TEST_F(SqlFidelity, FloatAndDoubleKeepTheServersBits) {
    exec("CREATE TABLE r (id INT PRIMARY KEY, f FLOAT, d DOUBLE, f2 FLOAT(12,3), d2 DOUBLE(30,4))");
    std::vector<float> floats = {FLT_MAX, -FLT_MAX, FLT_MIN, FLT_TRUE_MIN, -FLT_TRUE_MIN, 0.1f, -0.0f, 0.0f, 1.0f / 3};
    std::vector<double> doubles = {DBL_MAX, -DBL_MAX, DBL_MIN, DBL_TRUE_MIN, -DBL_TRUE_MIN, 0.1, -0.0, 0.0, 1.0 / 3};
    std::mt19937_64 random(20261213);
    while (floats.size() < 3000) {
        const std::uint64_t bits = random();
        float f;
        double d;
        const std::uint32_t low = static_cast<std::uint32_t>(bits);
        std::memcpy(&f, &low, sizeof f);
        std::memcpy(&d, &bits, sizeof d);
        if (!std::isfinite(f) || !std::isfinite(d)) continue;
        floats.push_back(f);
        doubles.push_back(d);
    }
    // The fixed-decimal columns hold what fits them; a thousand values of every size.
    insert_reals(db->admin().handle(), "r", floats, doubles);
    exec("UPDATE r SET f2 = IF(ABS(f) < 1e8, f, id / 7), d2 = IF(ABS(d) < 1e25, d, id / 7)");
    const std::vector<stored_reals> expected = server_bits(db->admin().handle(), "r");
    ASSERT_EQ(expected[0].floats.size(), floats.size());

    auto reader = table("r");
    std::size_t row = 0, mismatches = 0;
    for (; !reader->is_eof(); reader->move_next(), ++row) {
        const udb_record& record = *reader->get_record();
        for (int c = 0; c < 2; ++c) {
            const VARIANT& f = record[1 + 2 * c].variant();
            const VARIANT& d = record[2 + 2 * c].variant();
            ASSERT_EQ(f.vt, VT_R4);
            ASSERT_EQ(d.vt, VT_R8);
            if (bits_of(f.fltVal) != expected[c].floats[row] && mismatches++ < 10)
                ADD_FAILURE() << "row " << row << " float column " << c << ": " << f.fltVal;
            if (bits_of(d.dblVal) != expected[c].doubles[row] && mismatches++ < 10)
                ADD_FAILURE() << "row " << row << " double column " << c << ": " << d.dblVal;
        }
    }
    EXPECT_EQ(row, floats.size());
    EXPECT_EQ(mismatches, 0u);
}

// Dates with a zero year, month or day, or a day the month does not have, or a year before
// 100 (which the model would read as a two-digit year) become null, never a neighbouring
// date; one trace per column names the table and the column. A NOT NULL date column comes
// required unless a value is null, so that its rows can be stored: the destination settles it
// with the rows (a TIMESTAMP's only such date is zero).
TEST_F(SqlFidelity, DatesWithZeroPartsBecomeNullWithOneTracePerColumn) {
    exec("SET SESSION sql_mode = 'ALLOW_INVALID_DATES'");
    exec(
        "CREATE TABLE d (id INT PRIMARY KEY, a DATE, b DATETIME NOT NULL DEFAULT '2000-01-01 00:00:00',"
        " c DATE NOT NULL DEFAULT '2000-01-01', t TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,"
        " u TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP)");
    exec(
        "INSERT INTO d VALUES (1, '2024-00-15', '2024-02-00 12:00:00', '2024-02-29', '2020-01-01', '1970-01-02'),"
        " (2, '0000-05-10', '0000-00-00 00:00:00', '2023-02-28', '2020-01-01', '2038-01-18'),"
        " (3, '2024-02-30', '0099-05-01 10:00:00', '0100-01-01', 0, '2020-01-01'),"
        " (4, '2024-02-29', '2023-12-31 23:59:59', '9999-12-31', '2020-01-01', '2020-01-01')");
    trace_capture traces;
    auto reader = table("d");
    for (const char* name : {"b", "c", "t", "u"}) {
        EXPECT_FALSE(reader->schema().find_field(name).b_not_null) << name;
        EXPECT_TRUE(reader->schema().find_field(name).b_required_unless_null) << name;
    }
    EXPECT_FALSE(reader->schema().find_field("a").b_required_unless_null);
    std::vector<std::vector<std::string>> rows;
    for (; !reader->is_eof(); reader->move_next()) {
        const udb_record& record = *reader->get_record();
        std::vector<std::string> row;
        for (std::size_t i = 1; i < record.size(); ++i)
            row.push_back(record[i].vartype() == VT_EMPTY ? "null" : record[i].to_string());
        rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 4u);
    for (std::size_t r = 0; r < 3; ++r) {
        EXPECT_EQ(rows[r][0], "null") << "row " << r;
        EXPECT_EQ(rows[r][1], "null") << "row " << r;
        EXPECT_NE(rows[r][2], "null") << "row " << r;
    }
    EXPECT_NE(rows[3][0], "null");
    EXPECT_NE(rows[3][1], "null");
    const auto a_lines = traces.lines_with("Table 'd', column 'a': dates before the year 100, with a zero year");
    const auto b_lines = traces.lines_with("Table 'd', column 'b': dates before the year 100, with a zero year");
    EXPECT_EQ(a_lines.size(), 1u);
    EXPECT_EQ(b_lines.size(), 1u);
    EXPECT_TRUE(traces.lines_with("column 'c': dates").empty());
    EXPECT_EQ(rows[2][3], "null");
    // Every date that became null is counted for its column.
    const std::vector<udb_value_note> notes = reader->value_notes();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].column, "a");
    EXPECT_EQ(notes[0].count, 3u);
    EXPECT_TRUE(notes[0].left_empty);
    EXPECT_EQ(notes[1].column, "b");
    EXPECT_EQ(notes[1].count, 3u);
    EXPECT_EQ(notes[2].column, "t");
    EXPECT_EQ(notes[2].count, 1u);
}

// What the model cannot hold as MySQL does is changed the least and counted per column: texts
// keep their NUL characters; a nullable BIT(1) holding NULL becomes a byte; a DECIMAL wider
// than 28 digits stays exact when its values fit 28 digits, else becomes a double whose
// rounded values are counted; fractions of a second round to the millisecond without leaving
// their day; dates before the year 100 become null and are counted; a NOT NULL date column
// whose dates the model all holds has none null (so it stays required), 0100-01-01 with a
// time of day included.
TEST_F(SqlFidelity, ValuesTheModelCannotHoldAreChangedTheLeastAndCounted) {
    exec(
        "CREATE TABLE v (id INT PRIMARY KEY, t TEXT, k VARCHAR(10), b BIT(1), bx BIT(1), w DECIMAL(65,30),"
        " wf DECIMAL(65,30), dt DATETIME(6), y DATE, dn DATETIME NOT NULL, UNIQUE KEY uk (k))");
    exec(
        "INSERT INTO v VALUES"
        " (1, CONCAT('a', CHAR(0), 'b'), CONCAT('k', CHAR(0), '1'), NULL, 1, 1.5,"
        "  99999999999999999999999999999999999.999999999999999999999999999999, '2024-01-01 23:59:59.999999',"
        "  '0001-01-01', '0100-01-01 12:00:00'),"
        " (2, CONCAT(REPEAT('x', 5000), CHAR(0), REPEAT('y', 5000)), CONCAT('k', CHAR(0), '2'), 1, 0,"
        "  -123456789012345678.5, 1.5, '2024-01-01 10:00:00.123456', '0099-12-31', '9999-12-31 23:59:59'),"
        " (3, NULL, 'k', 0, 0, 0.25, 0.1, '1850-06-01 06:30:15.125000', '0100-01-01', '2000-01-01 00:00:00')");
    auto reader = table("v");
    const udb_schema& schema = reader->schema();
    EXPECT_EQ(schema.find_field("b").vartype, VT_UI1);
    EXPECT_EQ(schema.find_field("bx").vartype, VT_BOOL);
    EXPECT_EQ(schema.find_field("w").vartype, VT_DECIMAL);
    EXPECT_EQ(schema.find_field("w").precision, 28u);
    EXPECT_EQ(schema.find_field("w").scale, 10u);
    EXPECT_EQ(schema.find_field("wf").vartype, VT_R8);
    EXPECT_TRUE(schema.find_field("dn").b_required_unless_null);

    std::vector<std::vector<std::string>> rows;
    for (; !reader->is_eof(); reader->move_next()) {
        const udb_record& record = *reader->get_record();
        std::vector<std::string> row;
        for (std::size_t i = 1; i < record.size(); ++i)
            row.push_back(record[i].vartype() == VT_EMPTY ? "null" : record[i].to_string());
        rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], std::string("a\0b", 3));
    EXPECT_EQ(rows[1][0].size(), 10001u);
    EXPECT_EQ(rows[1][0][5000], '\0');
    EXPECT_EQ(rows[0][1], (std::string{'k', '\0', '1'}));
    EXPECT_EQ((std::vector<std::string>{rows[0][2], rows[1][2], rows[2][2]}),
              (std::vector<std::string>{"null", "1", "0"}));
    EXPECT_EQ(rows[1][4], "-123456789012345678.5");
    EXPECT_EQ(rows[2][4], "0.25");
    EXPECT_EQ((std::vector<std::string>{rows[0][7], rows[1][7]}), (std::vector<std::string>{"null", "null"}));
    for (const auto& row : rows) EXPECT_NE(row[8], "null");

    // Counted: two times rounded (.999999 and .123456; .125000 is exact), one decimal rounded
    // (1.5 and 0.1 read back as written), two dates before the year 100.
    const std::vector<udb_value_note> notes = reader->value_notes();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].column, "wf");
    EXPECT_EQ(notes[0].count, 1u);
    EXPECT_FALSE(notes[0].left_empty);
    EXPECT_EQ(notes[1].column, "dt");
    EXPECT_EQ(notes[1].count, 2u);
    EXPECT_EQ(notes[2].column, "y");
    EXPECT_EQ(notes[2].count, 2u);
    EXPECT_TRUE(notes[2].left_empty);

    // The days and the milliseconds the dates keep, on both sides of day 0: 23:59:59.999999
    // stays on its day at 23:59:59, which Access shows on that day; 0100-01-01 12:00 is half
    // a day before that day's number.
    reader->move_first();
    std::vector<std::pair<long, long>> times;
    for (; !reader->is_eof(); reader->move_next()) {
        const double date = (*reader->get_record())[7].variant().date;
        const long day = static_cast<long>(date);
        times.emplace_back(day, std::lround(std::fabs(date - static_cast<double>(day)) * 86400000.0));
    }
    const long day_2024 = ole_day_of_calendar(2024, 1, 1), day_1850 = ole_day_of_calendar(1850, 6, 1);
    EXPECT_EQ(times,
              (std::vector<std::pair<long, long>>{
                  {day_2024, 86399000}, {day_2024, 36000123}, {day_1850, (6 * 3600 + 30 * 60 + 15) * 1000L + 125}}));
    reader->move_first();
    EXPECT_EQ((*reader->get_record())[9].variant().date, ole_day_of_calendar(100, 1, 1) - 0.5);
}

// Defaults as MySQL means them: literals (the empty text too) without their SQL quoting and
// with their quotes kept, expressions marked as such; a view's column taken from an
// auto-increment key is neither an auto-number nor given the 0 the server reports as its
// default; FULLTEXT indexes are marked as such.
// For a destination of exact dates, DATETIME(n) and TIMESTAMP(n) with n > 0, and the DATE and
// DATETIME columns that hold a date before the year 100, come as exact dates: each value its
// text as the server writes it, only zero and impossible dates null (counted). The other date
// columns stay OLE dates, and without exact dates every column reads as before.
TEST_F(SqlFidelity, ExactDatesWhereTheDestinationKeepsThem) {
    exec("SET SESSION sql_mode = ''");
    exec(
        "CREATE TABLE e (id INT PRIMARY KEY, f6 DATETIME(6), t3 TIMESTAMP(3) NULL DEFAULT NULL, early DATE NOT NULL,"
        " late DATE NOT NULL, dt DATETIME, t0 TIMESTAMP NULL DEFAULT NULL)");
    exec(
        "INSERT INTO e VALUES"
        " (1, '0001-01-01 00:00:00', '1999-01-01 00:00:00.001', '0001-01-01', '2024-02-29', '0100-01-01 12:00:00',"
        "  '2000-01-01 00:00:00'),"
        " (2, '0099-12-31 23:59:59.999999', NULL, '0099-12-31', '0100-01-01', '9999-12-31 23:59:59', NULL),"
        " (3, '9999-12-31 23:59:59.999999', '2038-01-18 00:00:00.999', '2024-02-29', '9999-12-31', NULL, NULL),"
        " (4, '0000-00-00 00:00:00', '0000-00-00 00:00:00', '2024-01-01', '2024-01-01', '0000-00-00', NULL),"
        " (5, NULL, NULL, '2024-01-01', '2024-01-01', NULL, NULL)");
    struct column_case {
        const char* name;
        std::uint32_t scale;  // with exact dates: 7 exact, 0 an OLE date
        bool required;
    };
    const column_case columns[] = {{"f6", 7, false},  {"t3", 7, false}, {"early", 7, true},
                                   {"late", 0, true}, {"dt", 0, false}, {"t0", 0, false}};
    auto reader = table("e", udb_mode_read_only | udb_mode_exact_dates);
    for (const auto& c : columns) {
        SCOPED_TRACE(c.name);
        const udb_field& field = reader->schema().find_field(c.name);
        EXPECT_EQ(field.vartype, VT_DATE);
        EXPECT_EQ(field.scale, c.scale);
        EXPECT_EQ(field.b_required_unless_null, c.required);
    }
    std::vector<std::string> f6, t3, early;
    for (; !reader->is_eof(); reader->move_next()) {
        const udb_record& record = *reader->get_record();
        for (auto [column, out] : {std::pair{1, &f6}, std::pair{2, &t3}, std::pair{3, &early}}) {
            const ole_variant& value = record[column];
            EXPECT_TRUE(value.vartype() == VT_BSTR || value.vartype() == VT_EMPTY);
            out->push_back(value.vartype() == VT_EMPTY ? "null" : value.to_string());
        }
    }
    EXPECT_EQ(f6, (std::vector<std::string>{"0001-01-01 00:00:00.000000", "0099-12-31 23:59:59.999999",
                                            "9999-12-31 23:59:59.999999", "null", "null"}));
    EXPECT_EQ(t3,
              (std::vector<std::string>{"1999-01-01 00:00:00.001", "null", "2038-01-18 00:00:00.999", "null", "null"}));
    EXPECT_EQ(early, (std::vector<std::string>{"0001-01-01", "0099-12-31", "2024-02-29", "2024-01-01", "2024-01-01"}));
    // The zero dates of the exact columns and of dt; nothing rounded.
    const std::vector<udb_value_note> notes = reader->value_notes();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].column, "f6");
    EXPECT_EQ(notes[0].what, "dates left empty (a zero or impossible date)");
    EXPECT_EQ(notes[0].count, 1u);
    EXPECT_EQ(notes[1].column, "t3");
    EXPECT_EQ(notes[2].column, "dt");
    EXPECT_EQ(notes[2].count, 1u);
    reader.reset();

    // Without exact dates: OLE dates throughout, the dates before the year 100 null.
    reader = table("e");
    for (const auto& c : columns) {
        EXPECT_EQ(reader->schema().find_field(c.name).scale, 0u) << c.name;
    }
    EXPECT_FALSE(reader->schema().find_field("early").b_not_null);
    EXPECT_EQ((*reader->get_record())[3].vartype(), VT_EMPTY);
}

TEST_F(SqlFidelity, DefaultsViewsAndIndexKindsAsTheServerMeansThem) {
    exec(
        "CREATE TABLE d (id INT AUTO_INCREMENT PRIMARY KEY, a VARCHAR(10) NULL DEFAULT '',"
        " b VARCHAR(10) DEFAULT 'x\"y', c TEXT DEFAULT '', t TEXT DEFAULT 'abc', q TEXT DEFAULT 'it''s',"
        " e VARCHAR(20) DEFAULT (CONCAT('x','y')), h VARCHAR(20) DEFAULT 'concat(''x'',''y'')',"
        " n VARCHAR(5) DEFAULT 'NULL', z VARCHAR(5) DEFAULT NULL, body TEXT, FULLTEXT KEY ft_body (body))");
    exec("CREATE VIEW dv AS SELECT id, a FROM d");
    struct expected_default {
        const char* column;
        VARTYPE type;
        const char* text;
        bool expression;
    };
    const expected_default cases[] = {
        {"id", VT_EMPTY, "", false},
        {"a", VT_BSTR, "", false},
        {"b", VT_BSTR, "x\"y", false},
        {"c", VT_BSTR, "", false},
        {"t", VT_BSTR, "abc", false},
        {"q", VT_BSTR, "it's", false},
        {"e", VT_BSTR, "concat('x','y')", true},
        {"h", VT_BSTR, "concat('x','y')", false},
        {"n", VT_BSTR, "NULL", false},
        {"z", VT_EMPTY, "", false},
    };
    {
        auto reader = table("d");
        for (const expected_default& c : cases) {
            const udb_field& f = reader->schema().find_field(c.column);
            EXPECT_EQ(f.def_value.vartype(), c.type) << c.column;
            EXPECT_EQ(f.def_value.to_string(), c.text) << c.column;
            EXPECT_EQ(f.b_default_is_expression, c.expression) << c.column;
        }
        EXPECT_TRUE(reader->schema().find_field("id").b_auto_increment);
        EXPECT_FALSE(reader->is_view());
        EXPECT_EQ(reader->indexes().get_index("ft_body").kind, "FULLTEXT");
        EXPECT_EQ(reader->indexes().get_index("PRIMARY").kind, "");
    }
    auto view = table("dv");
    EXPECT_TRUE(view->is_view());
    EXPECT_FALSE(view->schema().find_field("id").b_auto_increment);
    EXPECT_TRUE(view->schema().find_field("id").def_value.is_empty());
    EXPECT_EQ(view->schema().find_field("a").def_value.vartype(), VT_BSTR);
}

// Access measures text in UTF-16 code units: a column in a character set with characters
// beyond the Basic Multilingual Plane grows to fit its values; one whose characters could
// exceed a Text field's 255 units is measured in the statement over the table, converting
// only values of more than 255 bytes, and becomes a Memo when one needs it. A column in a set
// without such characters keeps its declared characters.
TEST_F(SqlFidelity, TextSizesCountUtf16CodeUnits) {
    exec(
        "CREATE TABLE s (id INT PRIMARY KEY, e VARCHAR(10) CHARACTER SET utf8mb4,"
        " m VARCHAR(200) CHARACTER SET utf8mb4, p VARCHAR(10) CHARACTER SET utf8mb4,"
        " l VARCHAR(10) CHARACTER SET latin1, u CHAR(5) CHARACTER SET utf8mb3,"
        " t TINYTEXT CHARACTER SET utf8mb4, x VARCHAR(300) CHARACTER SET utf8mb4,"
        " b127 VARCHAR(127) CHARACTER SET utf8mb4, b128 VARCHAR(128) CHARACTER SET utf8mb4,"
        " g255 VARCHAR(200) CHARACTER SET utf8mb4, g256 VARCHAR(200) CHARACTER SET utf8mb4)");
    exec(
        "INSERT INTO s VALUES (1, REPEAT('\xF0\x9F\x8E\x89', 10), REPEAT('\xF0\xA0\x80\x80', 200), 'plain',"
        " 'abc', 'xyz', REPEAT('\xF0\x9F\x8D\x95', 63), 'x', 'a', 'b',"
        " CONCAT(REPEAT('\xF0\x9F\x8E\x89', 127), 'a'), REPEAT('\xF0\x9F\x8E\x89', 128)),"
        " (2, 'a\xF0\x9F\x8E\x89', 'short', 'abcdefghij', 'abcdefghij', 'abcde', 'pizza', NULL, NULL, NULL,"
        " REPEAT('z', 200), NULL)");
    trace_capture traces(1);
    auto reader = table("s");
    const udb_schema& schema = reader->schema();
    struct size_case {
        const char* column;
        std::uint32_t size;
        bool grows;
    };
    for (const size_case& c :
         {size_case{"e", 10, true}, size_case{"m", 400, false}, size_case{"p", 10, true}, size_case{"l", 10, false},
          size_case{"u", 5, false}, size_case{"t", 255, true}, size_case{"x", 300, false}, size_case{"b127", 127, true},
          size_case{"b128", 128, true}, size_case{"g255", 200, true}, size_case{"g256", 256, false}}) {
        EXPECT_EQ(schema.find_field(c.column).size, c.size) << c.column;
        EXPECT_EQ(schema.find_field(c.column).b_grows_to_fit, c.grows) << c.column;
    }
    reader.reset();
    // Measured: the columns that may become Memos; not those that grow to fit.
    const auto measuring = traces.lines_with("USING utf16");
    ASSERT_EQ(measuring.size(), 1u);
    for (const char* measured : {"IF(LENGTH(`m`)>255,LENGTH(CONVERT(`m` USING utf16)),0)",
                                 "IF(LENGTH(`t`)>255,LENGTH(CONVERT(`t` USING utf16)),0)",
                                 "IF(LENGTH(`b128`)>255,LENGTH(CONVERT(`b128` USING utf16)),0)"})
        EXPECT_NE(measuring[0].find(measured), std::string::npos) << measured << " in " << measuring[0];
    for (const char* grows : {"`e`", "`p`", "`b127`"})
        EXPECT_EQ(measuring[0].find(grows), std::string::npos) << grows << " in " << measuring[0];

    // A table of short columns only has nothing to measure.
    exec(
        "CREATE TABLE short_s (id INT PRIMARY KEY, e VARCHAR(10) CHARACTER SET utf8mb4,"
        " f VARCHAR(127) CHARACTER SET utf8mb4)");
    exec("INSERT INTO short_s VALUES (1, REPEAT('\xF0\x9F\x8E\x89', 10), 'f')");
    EXPECT_EQ(table("short_s")->schema().find_field("e").size, 10u);
    EXPECT_EQ(traces.lines_with("USING utf16").size(), 1u);

    exec("CREATE TABLE empty_s (e VARCHAR(10) CHARACTER SET utf8mb4, m VARCHAR(200) CHARACTER SET utf8mb4)");
    EXPECT_EQ(table("empty_s")->schema().find_field("m").size, 200u);
}
