// Conversion of an assigned VARIANT into the cell of a column, as DAO converts: numbers into
// narrower types (rounded to even, overflow refused), texts into numbers, dates and GUIDs,
// byte arrays into binary fields, VT_EMPTY and VT_NULL into null. And the way back: a stored
// value as the VARIANT DAO hands out for the column's type.
#pragma once

#include <string>
#include <vector>

#include "jet/jet_types.hpp"
#include "ole/ole_variant_api.hpp"

namespace jet::model {

// One converted cell, owning its text and bytes, viewed by the storage API through ref().
struct cell {
    value_kind kind = value_kind::null;
    bool b = false;
    int64_t i = 0;
    double d = 0;
    std::string text;
    std::vector<uint8_t> bytes;
    guid_bytes guid{};
    decimal_value dec;

    value_ref ref() const;
};

// Converts v for the column; throws jet_error (numeric_overflow, type_conversion,
// field_too_small) when DAO would refuse the assignment. Zero-length texts and null in
// required columns are left for the table to judge when the row is stored.
void convert_assignment(const column_def& column, const VARIANT& v, cell& out);

// The stored value as DAO's VARIANT for the column type (VT_NULL for null). The caller owns
// the result (VariantClear).
void value_to_variant(const value& v, column_type type, VARIANT* out);
void cell_to_variant(const cell& c, column_type type, VARIANT* out);

// OLE date of a calendar date and time (days since 1899-12-30, the time of day counted away
// from zero for days before it).
double ole_date_of(int year, int month, int day, int hour, int minute, double second);

}  // namespace jet::model
