// How one column of a MySQL result becomes model values: decided once per column from the
// client library's description, then applied to every value of that column.
#pragma once

#include <mysql.h>

#include <cstdint>
#include <string>

#include "ole/ole_base.hpp"

enum class sql_value_kind : std::uint8_t {
    int32,           // VT_I4 from decimal text; a value outside 32 bits is an error
    int32_or_exact,  // VT_I4 when the value fits 32 bits, else VT_DECIMAL (statement results)
    exact_integer,   // VT_DECIMAL scale 0 from decimal text (BIGINT, INT UNSIGNED beyond 32 bits)
    int64,           // VT_I8 from decimal text (BIGINT read for a destination of 64-bit integers)
    real4,           // VT_R4
    real8,           // VT_R8
    decimal,         // VT_DECIMAL with the column's precision and scale
    wide_decimal,    // VT_R8 from a DECIMAL wider than the model's exact digits; rounded values counted
    date,            // VT_DATE; dates with a zero year, month or day give an empty value
    exact_date,      // VT_DATE column of exact dates: each value its text (VT_BSTR) as the server
                     // writes it, years 1 to 9999; zero and impossible dates give an empty value
    text,            // VT_BSTR, every byte (NUL characters included)
    binary,          // VT_BLOB column, byte-array values of the exact length
    bit_bool,        // VT_BOOL from BIT(1)
    bit_byte,        // VT_UI1 (0 or 1) from a nullable BIT(1) that holds NULL: a Yes/No holds none
    bit_int32,       // VT_I4 from the big-endian bytes of BIT(2..31)
    bit_exact,       // VT_DECIMAL scale 0 from the big-endian bytes of BIT(32..64)
};

// Decimals of up to this many digits are kept exact; wider ones travel as doubles unless their
// values fit this many digits (the table reader measures them).
inline constexpr unsigned sql_max_exact_digits = 28;

// Character set number of binary data ("binary", 63): what tells binary from text, whatever
// the BINARY flag says (servers set that flag on text with a binary collation too).
inline constexpr unsigned sql_binary_charset = 63;

// What the destination keeps exactly, so that the reader need not narrow it.
struct sql_destination_keeps {
    // BIGINT columns come as 64-bit integers (VT_I8) rather than exact decimals.
    bool int64_values = false;
    // DATETIME(n)/TIMESTAMP(n) with n > 0, and DATE and DATETIME columns holding dates before
    // the year 100, come as exact dates (sql_value_kind::exact_date) rather than OLE dates.
    bool exact_dates = false;

    bool operator==(const sql_destination_keeps&) const = default;
};

struct sql_column {
    std::string name;
    int type_code = 0;
    unsigned flags = 0;
    sql_value_kind kind = sql_value_kind::text;
    unsigned precision = 0;  // digits of an exact number, 0 otherwise
    unsigned scale = 0;      // digits after the point of an exact number
    std::uint32_t size = 0;  // characters for text, bytes for binary, display length otherwise
    // Text whose values may need more UTF-16 code units than characters (up to twice as many):
    // the destination's field grows to fit them (see udb_field::b_grows_to_fit).
    bool grows_to_fit = false;
    // A NOT NULL date column: its dates the destination does not hold become null, so the
    // destination's field is required only if none did (udb_field::b_required_unless_null).
    bool required_unless_null = false;
    // Values of this column changed on their way into the model, counted as they are read
    // (the plan is otherwise read only): dates the model cannot hold, which become null, and
    // values rounded (fractions of a second finer than a millisecond, wide decimals as doubles).
    mutable std::uint64_t left_empty = 0;
    mutable std::uint64_t rounded = 0;
};

// True for the integer columns whose values may exceed 32 bits signed (BIGINT of any sign,
// INT UNSIGNED): their kind depends on the values the table holds.
bool sql_needs_range_check(const MYSQL_FIELD& field);

// What is known of the values of a column that needs the range check.
enum class sql_int_range : std::uint8_t {
    unknown,     // a statement's result: each value decides for itself
    fits_int32,  // every value of the table fits 32 bits signed
    exceeds,     // some value does not
};

// True for the columns whose text form loses bits: the server writes a FLOAT with 6
// significant digits and a FLOAT(M,D) or DOUBLE(M,D) with D decimals. Read as `c`*1e0 they
// come as doubles in their shortest exact text (the product is exact and keeps the value's
// bits; a FLOAT widens to a double without loss).
bool sql_reads_as_double(const MYSQL_FIELD& field);

sql_column sql_plan_column(const MYSQL_FIELD& field, sql_int_range range = sql_int_range::unknown);

// The model's column type of a plan.
VARTYPE sql_vartype(sql_value_kind kind);

// The field type of a MySQL type code by the source's type table (integers VT_I4, FLOAT VT_R4,
// DOUBLE, DECIMAL (0 and 246) and BIGINT VT_R8, dates VT_DATE, blobs VT_BLOB, the rest
// VT_BSTR). Flags do not enter it.
VARTYPE sql_map_type(int type_code);

// The precision of a DECIMAL column from its display length, scale and sign.
unsigned sql_decimal_precision(unsigned long length, unsigned scale, bool is_unsigned);
