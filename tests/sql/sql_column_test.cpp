// Column plans from column descriptions that this server does not produce (MySQL's JSON type,
// the pre-5.0 decimal code) next to the ones it does.
#include <gtest/gtest.h>

#include "sql/sql_column.hpp"

namespace {

// Builds a zero-initialised MYSQL_FIELD carrying only what the planner reads; decimals defaults to
// 0.
MYSQL_FIELD describe(enum_field_types type, unsigned long length, unsigned flags, unsigned charset,
                     unsigned decimals = 0) {
    MYSQL_FIELD field{};
    // MYSQL_FIELD declares name as char*, so the literal's const is cast away.
    field.name = const_cast<char*>("c");
    field.name_length = 1;
    field.type = type;
    field.length = length;
    field.flags = flags;
    field.charsetnr = charset;
    field.decimals = decimals;
    return field;
}

// Server charset numbers: 63 is the binary charset, which marks true binary columns.
constexpr unsigned utf8mb4 = 45, binary = 63, latin1 = 8;

}  // namespace

TEST(SqlColumn, PlanFromDescription) {
    struct Case {
        const char* what;
        MYSQL_FIELD field;
        sql_int_range range;
        VARTYPE vartype;
        std::uint32_t size, precision, scale;
    };
    // Worked sizes: VARCHAR(20) in utf8mb4 reports 80 bytes, giving size 20; TEXT's 262140 gives
    // 65535; ENUM's 8 gives 2. Charset 46 stays text despite BINARY_FLAG, while charset 63 gives
    // VT_BLOB. DECIMAL(28,6) reports 30, giving precision 28, while UNSIGNED DECIMAL(5,0) reports
    // 5, giving 5. Past 28 digits, DECIMAL(29,2) becomes VT_R8. BIGINT is VT_I4 only when its
    // range fits 32 bits, else decimal of precision 19 signed or 20 unsigned. Signed INT ignores
    // the range. BIT(1) is a bool, BIT(31) an I4, and BIT(32) a decimal of 20.
    const Case cases[] = {
        {"VARCHAR(20) utf8mb4_bin (BINARY flag set)", describe(MYSQL_TYPE_VAR_STRING, 80, BINARY_FLAG, 46),
         sql_int_range::unknown, VT_BSTR, 20, 0, 0},
        {"VARCHAR(10) latin1", describe(MYSQL_TYPE_VAR_STRING, 10, 0, latin1), sql_int_range::unknown, VT_BSTR, 10, 0,
         0},
        {"VARBINARY(10)", describe(MYSQL_TYPE_VAR_STRING, 10, BINARY_FLAG, binary), sql_int_range::unknown, VT_BLOB, 10,
         0, 0},
        {"TEXT", describe(MYSQL_TYPE_BLOB, 262140, BLOB_FLAG | BINARY_FLAG, utf8mb4), sql_int_range::unknown, VT_BSTR,
         65535, 0, 0},
        {"BLOB", describe(MYSQL_TYPE_BLOB, 65535, BLOB_FLAG | BINARY_FLAG, binary), sql_int_range::unknown, VT_BLOB,
         65535, 0, 0},
        {"MySQL JSON (binary charset)", describe(MYSQL_TYPE_JSON, 4294967295, BLOB_FLAG | BINARY_FLAG, binary),
         sql_int_range::unknown, VT_BSTR, 4294967295u, 0, 0},
        {"DECIMAL(28,6) code 246", describe(MYSQL_TYPE_NEWDECIMAL, 30, 0, binary, 6), sql_int_range::unknown,
         VT_DECIMAL, 30, 28, 6},
        {"DECIMAL(5,0) UNSIGNED", describe(MYSQL_TYPE_NEWDECIMAL, 5, UNSIGNED_FLAG, binary), sql_int_range::unknown,
         VT_DECIMAL, 5, 5, 0},
        // A double until the table reader measures its values; its declared digits kept for that.
        {"DECIMAL(29,2) code 246", describe(MYSQL_TYPE_NEWDECIMAL, 31, 0, binary, 2), sql_int_range::unknown, VT_R8, 31,
         29, 2},
        {"DECIMAL(10,2) old code 0", describe(MYSQL_TYPE_DECIMAL, 12, 0, binary, 2), sql_int_range::unknown, VT_DECIMAL,
         12, 10, 2},
        {"BIGINT fitting", describe(MYSQL_TYPE_LONGLONG, 20, 0, binary), sql_int_range::fits_int32, VT_I4, 20, 0, 0},
        {"BIGINT exceeding", describe(MYSQL_TYPE_LONGLONG, 20, 0, binary), sql_int_range::exceeds, VT_DECIMAL, 20, 19,
         0},
        {"BIGINT UNSIGNED exceeding", describe(MYSQL_TYPE_LONGLONG, 20, UNSIGNED_FLAG, binary), sql_int_range::exceeds,
         VT_DECIMAL, 20, 20, 0},
        {"INT UNSIGNED exceeding", describe(MYSQL_TYPE_LONG, 10, UNSIGNED_FLAG, binary), sql_int_range::exceeds,
         VT_DECIMAL, 10, 10, 0},
        {"INT (no check)", describe(MYSQL_TYPE_LONG, 11, 0, binary), sql_int_range::exceeds, VT_I4, 11, 0, 0},
        {"BIT(1)", describe(MYSQL_TYPE_BIT, 1, UNSIGNED_FLAG, binary), sql_int_range::unknown, VT_BOOL, 1, 0, 0},
        {"BIT(31)", describe(MYSQL_TYPE_BIT, 31, UNSIGNED_FLAG, binary), sql_int_range::unknown, VT_I4, 31, 0, 0},
        {"BIT(32)", describe(MYSQL_TYPE_BIT, 32, UNSIGNED_FLAG, binary), sql_int_range::unknown, VT_DECIMAL, 32, 20, 0},
        {"TIME", describe(MYSQL_TYPE_TIME, 10, BINARY_FLAG, binary), sql_int_range::unknown, VT_BSTR, 10, 0, 0},
        {"ENUM", describe(MYSQL_TYPE_STRING, 8, ENUM_FLAG, utf8mb4), sql_int_range::unknown, VT_BSTR, 2, 0, 0},
        {"DATETIME", describe(MYSQL_TYPE_DATETIME, 19, BINARY_FLAG, binary), sql_int_range::unknown, VT_DATE, 19, 0, 0},
    };
    for (const Case& c : cases) {
        const sql_column column = sql_plan_column(c.field, c.range);
        // sql_vartype turns the plan's kind into the VARTYPE compared against.
        EXPECT_EQ(sql_vartype(column.kind), c.vartype) << c.what;
        EXPECT_EQ(column.size, c.size) << c.what;
        EXPECT_EQ(column.precision, c.precision) << c.what;
        EXPECT_EQ(column.scale, c.scale) << c.what;
    }
}

// The bare type table gives VT_R8 for both decimal codes and for LONGLONG; only sql_plan_column
// narrows them by length and range.
TEST(SqlColumn, TypeTableTreatsNewDecimalAsDecimal) {
    EXPECT_EQ(sql_map_type(MYSQL_TYPE_NEWDECIMAL), VT_R8);
    EXPECT_EQ(sql_map_type(MYSQL_TYPE_DECIMAL), VT_R8);
    EXPECT_EQ(sql_map_type(MYSQL_TYPE_LONGLONG), VT_R8);
    EXPECT_EQ(sql_map_type(MYSQL_TYPE_YEAR), VT_I4);
    EXPECT_EQ(sql_map_type(MYSQL_TYPE_BLOB), VT_BLOB);
    EXPECT_EQ(sql_map_type(MYSQL_TYPE_ENUM), VT_BSTR);
    EXPECT_EQ(sql_map_type(MYSQL_TYPE_TIME), VT_BSTR);
}
