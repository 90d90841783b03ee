// Index keys as Jet 4 stores them in index pages: per index column, in index order, a flag
// byte (ascending: 0x00 null, 0x7F value; descending: 0xFF null, 0x80 value) and the value's
// order-preserving bytes. Keys compare as unsigned byte strings (std::string's compare does
// exactly that), so the order of the keys is the order of the index.
//
// Value bytes per type (descending inverts them, except where noted):
//   Byte                     the byte
//   Integer, Long, Currency, Large Number, complex (a Long)
//                            big-endian two's complement, sign bit flipped
//   Single, Double, Date     big-endian IEEE bits; sign bit flipped when the sign bit is
//                            clear, every bit inverted when it is set
//   Boolean                  true 0x00, false 0xFF (never null: null counts as false)
//   GUID, Binary             8-byte segments, each followed by 0x09 when more data follows,
//                            else by its length (last segment zero-padded); GUID bytes in
//                            text order; descending keeps the 0x09 markers as they are
//   Date/Time Extended       its 42 stored bytes as Binary
//   Decimal                  sign byte + 16-byte big-endian magnitude, all inverted when
//                            negative (descending: when non-negative), then byte 0 = 0xFF
//                            non-negative / 0x00 negative in both directions (Jet 4's order);
//                            Access 2007 and later set byte 0 to 0xFF before inverting
//   Text, Memo               the column's sort-order codes, see index_text_key.cpp
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "jet/jet_types.hpp"

namespace jet {

// Appends the key bytes of one text value (flag byte included). Only the first 255 UTF-16
// code units count, and trailing blanks are dropped: texts differing only there, or only in
// letter case, give the same key.
void append_text_key(std::string& key, std::u16string_view text, bool ascending,
                     text_sort_order order = text_sort_order::general_legacy);
void append_text_key_utf8(std::string& key, std::string_view utf8, bool ascending,
                          text_sort_order order = text_sort_order::general_legacy);

// Appends one column's key part. Throws jet_error data_type_mismatch when the value's kind
// does not suit the column type, invalid_field_type for OLE columns.
// Decimal values are brought to the column's scale first. Text keys follow the column's sort
// order, Decimal keys the file format's order.
void append_column_key(std::string& key, const column_def& column, const value_ref& v, bool ascending,
                       jet_format format = jet_format::jet4);

// The whole key of `row` (one value per table column) for index `def` of table `table`.
void make_index_key(std::string& key, const table_def& table, const index_def& def, std::span<const value_ref> row,
                    jet_format format = jet_format::jet4);

// Whether `type` can be part of an index (every type but OLE).
bool is_indexable(column_type type);

}  // namespace jet
