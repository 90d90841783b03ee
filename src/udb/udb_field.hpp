// udb_field: the description of one column (size, name, type code, flags, default value, date
// kind, and the precision and scale of a decimal column). Engine-neutral: the MySQL reader fills
// it from the server's column descriptions, the Access builder creates fields from it.
#pragma once

#include <cstdint>
#include <string>

#include "ole/ole_variant.hpp"

class udb_field_value;

// date_kind: which part of a date column's values matters (numbered as ole_date's parse kinds).
inline constexpr std::int32_t udb_date_unspecified = 0;
inline constexpr std::int32_t udb_date_and_time = 1;
inline constexpr std::int32_t udb_date_only = 2;

// The scale of a date column whose values are kept exact: seven digits of the second's fraction.
inline constexpr std::uint32_t udb_exact_date_scale = 7;

class udb_field {
public:
    udb_field(std::uint32_t size, std::string name, VARTYPE vartype, bool b_not_null, bool b_auto_increment,
              ole_variant def_value = ole_variant(), std::int32_t date_kind = udb_date_unspecified,
              std::uint32_t precision = 0, std::uint32_t scale = 0);
    // Size, name, type (get_vartype) and flags of a value's column; date kind 0.
    udb_field(const udb_field_value& value, const ole_variant& def_value, std::uint32_t precision = 0,
              std::uint32_t scale = 0);

    // An empty default, or one whose text is empty, means the column has none.
    bool has_default() const;

    std::uint32_t size;  // MySQL display length (characters), DAO field size
    std::string name;
    VARTYPE vartype;
    bool b_auto_increment;
    bool b_not_null;
    ole_variant def_value;
    std::int32_t date_kind;
    // Decimal columns (VT_DECIMAL): total digits and digits after the point. Date columns
    // (VT_DATE): 0 for dates as OLE dates (years 100 to 9999, to the millisecond); above 0 for
    // exact dates, years 1 to 9999 to 100 ns (Access's Date/Time Extended), scale being the
    // digits of the second's fraction kept (udb_exact_date_scale); their values come as text,
    // "YYYY-MM-DD[ HH:MM:SS[.f...]]". 0 otherwise.
    std::uint32_t precision;
    std::uint32_t scale;
    // The column belongs to the table's primary key (known also when its indexes are not
    // created, so that a table too wide for the destination can still be split by its key).
    bool b_primary_key = false;
    // Text sized in characters whose values may need more UTF-16 code units than characters
    // (a character beyond the Basic Multilingual Plane takes two): a destination that measures
    // text in code units lets the field widen to its longest value.
    bool b_grows_to_fit = false;
    // A NOT NULL column whose values may become null on their way (dates the destination does
    // not hold): b_not_null is false, and a destination that can makes the field required once
    // its rows are written if no value was null.
    bool b_required_unless_null = false;
    // The default is an expression the source evaluates (CONCAT('x','y'), CURRENT_TIMESTAMP),
    // not a literal value; def_value then holds its text.
    bool b_default_is_expression = false;
};
