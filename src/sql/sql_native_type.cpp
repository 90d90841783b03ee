/*
 * Maps a model column to a MySQL column type and counts the bytes it can take inline for the table
 * writer's row limits. get_native_type chooses the type by vartype, with sizes 1 to 255 giving
 * VARCHAR or VARBINARY and other sizes LONGTEXT or LONGBLOB, and sql_inline_bytes counts those
 * same sizes against an InnoDB row.
 */
#include "sql/sql_native_type.hpp"

#include <algorithm>

#include "tk/tk_log.hpp"
#include "tk/tk_sites.hpp"

namespace {

// The widest DECIMAL MySQL takes; a decimal column without a known precision gets Jet's widest.
constexpr std::uint32_t max_precision = 65;
constexpr std::uint32_t jet_max_precision = 28;

std::string decimal_type(std::uint32_t precision, std::uint32_t scale) {
    // A precision of 0 is unknown, so 28 is used. For example, precision 70 and scale 40 become
    // DECIMAL(65,30), since the scale is capped both by the precision and by 30.
    if (precision == 0) precision = jet_max_precision;
    precision = std::min(precision, max_precision);
    scale = std::min({scale, precision, 30u});
    return "DECIMAL(" + std::to_string(precision) + "," + std::to_string(scale) + ")";
}

// Sizes of 0 and above 255 both count as long, so a text of unknown size becomes LONGTEXT.
bool is_short(std::uint32_t size) { return size >= 1 && size <= 255; }

}  // namespace

// Lists the vartypes that get_native_type maps to an integer column type, including VT_BOOL, which
// becomes BIT.
bool sql_is_integer_type(VARTYPE type) {
    switch (type) {
    case VT_I2:
    case VT_I4:
    case VT_BOOL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT: return true;
    default: return false;
    }
}

bool sql_is_long_column(const udb_field& field) {
    switch (field.vartype) {
    case VT_BLOB:
    case VT_BLOB_OBJECT:
    case VT_BSTR: return !is_short(field.size);
    default: return false;
    }
}

std::string get_native_type(const udb_field& field) {
    TK_LOG(1, "get_native_type(%d,%d,%d)", static_cast<int>(field.vartype), static_cast<int>(field.size),
           static_cast<int>(field.date_kind));
    switch (field.vartype) {
    case VT_I2: return "SMALLINT";
    case VT_I4:
    case VT_INT: return "INT";
    case VT_I8: return "BIGINT";
    case VT_UI8: return "BIGINT UNSIGNED";
    case VT_R4: return "FLOAT";
    case VT_R8: return "DOUBLE";
    case VT_CY: return "DECIMAL(19,4)";
    case VT_DECIMAL: return decimal_type(field.precision, field.scale);
    case VT_DATE:
        switch (field.date_kind) {
        case udb_date_unspecified:  // an Access date keeps its time of day
        case udb_date_and_time:
            // MySQL keeps at most microseconds.
            if (field.scale > 0) return "DATETIME(" + std::to_string(std::min<std::uint32_t>(field.scale, 6)) + ")";
            return "DATETIME";
        case udb_date_only: return "DATE";
        default: tk_assert_fail(tk_site::sql_util_555);
        }
    case VT_BOOL: return "BIT";
    case VT_I1: return "TINYINT";
    case VT_UI1: return "TINYINT UNSIGNED";
    case VT_UI2: return "SMALLINT UNSIGNED";
    case VT_UI4:
    case VT_UINT: return "INT UNSIGNED";
    case VT_BLOB:
    case VT_BLOB_OBJECT:
        if (is_short(field.size)) return "VARBINARY(" + std::to_string(field.size) + ")";
        return "LONGBLOB";
    default:
        TK_LOG(1, "get_native_type - process as default");
        // Every vartype not listed above, VT_BSTR included, becomes a text column.
        if (!is_short(field.size)) return "LONGTEXT";
        return "VARCHAR(" + std::to_string(field.size) + ")";
    }
}

std::uint32_t sql_inline_bytes(const udb_field& field) {
    constexpr std::uint32_t off_page = 22;  // pointer and length
    switch (field.vartype) {
    case VT_BSTR:
        // A utf8mb4 character takes up to 4 bytes: VARCHAR(50) counts 201 bytes inline with its
        // length byte, while VARCHAR(64) would need 256 and counts as off-page with 22.
        if (!is_short(field.size) || field.size * 4 > 255) return off_page;
        return field.size * 4 + 1;
    case VT_BLOB:
    case VT_BLOB_OBJECT:
        if (!is_short(field.size)) return off_page;
        return field.size + 1;
    // Decimals and currency count 16 bytes; every other fixed type counts 8.
    case VT_DECIMAL:
    case VT_CY: return 16;
    default: return 8;
    }
}
