/*
 * Turns the client library's description of a result column into a reading plan and into the
 * model's field types. sql_plan_column picks the value kind from the type code, the unsigned flag,
 * the character set and, for integers that may exceed 32 bits, the range the caller measured. The
 * helpers above it supply the character length and the DECIMAL precision. sql_vartype gives the
 * model type of a chosen kind, while sql_map_type looks at the type code alone.
 */
#include "sql/sql_column.hpp"

#include <algorithm>

namespace {

bool is_text_or_binary(int code) {
    switch (code) {
    case MYSQL_TYPE_JSON:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_GEOMETRY: return true;
    default: return false;
    }
}

// The column's length in characters: the client reports bytes in the connection's charset.
std::uint32_t characters(const MYSQL_FIELD& field) {
    unsigned long per_char = 1;
    // An unknown character set number, or a zero maximum, keeps the divisor at 1. With four bytes
    // per character, a reported length of 40 gives 10.
    if (const MARIADB_CHARSET_INFO* cs = mariadb_get_charset_by_nr(field.charsetnr))
        per_char = std::max(1u, cs->char_maxlen);
    return static_cast<std::uint32_t>(std::min<unsigned long>(field.length / per_char, UINT32_MAX));
}

std::uint32_t clamp32(unsigned long value) {
    return static_cast<std::uint32_t>(std::min<unsigned long>(value, UINT32_MAX));
}

}  // namespace

unsigned sql_decimal_precision(unsigned long length, unsigned scale, bool is_unsigned) {
    unsigned long digits = length;
    // A signed length of 12 with scale 2 loses one place to the point and one to the sign, giving
    // precision 10. An unsigned length with scale 0 stays as it is, and the result is never below
    // 1.
    if (scale > 0 && digits > 0) --digits;     // the decimal point
    if (!is_unsigned && digits > 0) --digits;  // the sign
    return static_cast<unsigned>(std::max<unsigned long>(digits, 1));
}

bool sql_reads_as_double(const MYSQL_FIELD& field) {
    // Without fixed decimals the server reports 31 (NOT_FIXED_DEC) or more.
    constexpr unsigned not_fixed_decimals = 31;
    // A FLOAT always takes the double path. A DOUBLE takes it only with fixed decimals; a plain
    // DOUBLE, reporting 31 or more, returns false.
    if (field.type == MYSQL_TYPE_FLOAT) return true;
    return field.type == MYSQL_TYPE_DOUBLE && field.decimals < not_fixed_decimals;
}

bool sql_needs_range_check(const MYSQL_FIELD& field) {
    if (field.type == MYSQL_TYPE_LONGLONG) return true;
    return field.type == MYSQL_TYPE_LONG && (field.flags & UNSIGNED_FLAG) != 0;
}

sql_column sql_plan_column(const MYSQL_FIELD& field, sql_int_range range) {
    sql_column column;
    column.name.assign(field.name, field.name_length);
    column.type_code = field.type;
    column.flags = field.flags;
    column.size = clamp32(field.length);
    const bool is_unsigned = (field.flags & UNSIGNED_FLAG) != 0;

    switch (field.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_YEAR: column.kind = sql_value_kind::int32; break;
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
        // Signed INT and columns measured to fit become int32. A statement's result, with nothing
        // measured, lets each value decide. A measured overflow gets an exact integer with the
        // type's full digit count: 10 for INT UNSIGNED, 20 for BIGINT UNSIGNED, 19 for signed
        // BIGINT.
        if (!sql_needs_range_check(field) || range == sql_int_range::fits_int32) {
            column.kind = sql_value_kind::int32;
        } else if (range == sql_int_range::unknown) {
            column.kind = sql_value_kind::int32_or_exact;
        } else {
            column.kind = sql_value_kind::exact_integer;
            column.precision = field.type == MYSQL_TYPE_LONG ? 10 : (is_unsigned ? 20 : 19);
        }
        break;
    case MYSQL_TYPE_FLOAT: column.kind = sql_value_kind::real4; break;
    case MYSQL_TYPE_DOUBLE: column.kind = sql_value_kind::real8; break;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL: {
        const unsigned precision = sql_decimal_precision(field.length, field.decimals, is_unsigned);
        // Precisions up to sql_max_exact_digits stay exact. A precision of 30 becomes
        // wide_decimal, read as doubles, yet keeps its precision and scale.
        if (precision <= sql_max_exact_digits) {
            column.kind = sql_value_kind::decimal;
            column.precision = precision;
            column.scale = field.decimals;
        } else {
            column.kind = sql_value_kind::wide_decimal;
            column.precision = precision;
            column.scale = field.decimals;
        }
        break;
    }
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_NEWDATE:
    case MYSQL_TYPE_TIMESTAMP2:
    case MYSQL_TYPE_DATETIME2: column.kind = sql_value_kind::date; break;
    case MYSQL_TYPE_BIT:
        // For BIT the length counts bits. BIT(1) is a boolean, BIT(2) to BIT(31) fit a 32-bit
        // integer, and wider ones need 20 decimal digits.
        if (field.length <= 1) {
            column.kind = sql_value_kind::bit_bool;
        } else if (field.length <= 31) {
            column.kind = sql_value_kind::bit_int32;
        } else {
            column.kind = sql_value_kind::bit_exact;
            column.precision = 20;
        }
        break;
    default:
        // MySQL labels JSON with the binary character set, but its values are UTF-8 text.
        if (is_text_or_binary(field.type) && field.charsetnr == sql_binary_charset && field.type != MYSQL_TYPE_JSON) {
            column.kind = sql_value_kind::binary;
        } else {
            column.kind = sql_value_kind::text;
            if (is_text_or_binary(field.type) || field.type == MYSQL_TYPE_ENUM || field.type == MYSQL_TYPE_SET)
                column.size = characters(field);
        }
        break;
    }
    return column;
}

VARTYPE sql_vartype(sql_value_kind kind) {
    switch (kind) {
    case sql_value_kind::int32:
    case sql_value_kind::int32_or_exact:
    case sql_value_kind::bit_int32: return VT_I4;
    case sql_value_kind::int64: return VT_I8;
    case sql_value_kind::exact_integer:
    case sql_value_kind::decimal:
    case sql_value_kind::bit_exact: return VT_DECIMAL;
    case sql_value_kind::real4: return VT_R4;
    case sql_value_kind::real8:
    case sql_value_kind::wide_decimal: return VT_R8;
    case sql_value_kind::date:
    case sql_value_kind::exact_date: return VT_DATE;
    case sql_value_kind::binary: return VT_BLOB;
    case sql_value_kind::bit_bool: return VT_BOOL;
    case sql_value_kind::bit_byte: return VT_UI1;
    // text leaves the switch and reaches VT_BSTR below, as does any value outside the listed
    // kinds.
    case sql_value_kind::text: break;
    }
    return VT_BSTR;
}

VARTYPE sql_map_type(int type_code) {
    // Only the type code counts, so BIGINT maps to VT_R8 whatever its sign. Codes not listed, such
    // as BIT, ENUM, NEWDATE or the fractional-second date codes, become VT_BSTR.
    switch (type_code) {
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:  // what every server since 5.0 sends for DECIMAL
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_LONGLONG: return VT_R8;
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_YEAR: return VT_I4;
    case MYSQL_TYPE_FLOAT: return VT_R4;
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_DATETIME: return VT_DATE;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB: return VT_BLOB;
    default: return VT_BSTR;
    }
}
