// The MySQL column type of a model column, as the table writer creates it: no value of the
// model type loses digits, characters or bytes in the column (exact decimals keep their
// precision and scale, texts are utf8mb4, binary data goes into binary columns).
#pragma once

#include <cstdint>
#include <string>

#include "udb/udb_field.hpp"

// The column type, e.g. "INT", "DECIMAL(19,4)", "VARCHAR(50)", "LONGBLOB". A VT_DATE column of
// an unknown date kind is the sql_util 555 assertion report.
std::string get_native_type(const udb_field& field);

// True for the model types that become MySQL integer columns (those AUTO_INCREMENT can apply to).
bool sql_is_integer_type(VARTYPE type);
// True for the columns that become TEXT or BLOB columns (no plain default, index prefix needed).
bool sql_is_long_column(const udb_field& field);

// The bytes a column can take inside a row of an InnoDB page in the worst case: columns that
// can be stored off the page (longer than 255 bytes) count with their pointer.
std::uint32_t sql_inline_bytes(const udb_field& field);
// InnoDB refuses a table whose rows could take more than about half a page (8126 bytes).
inline constexpr std::uint32_t sql_max_inline_row = 8000;

// The bytes a column counts towards MySQL's limit on a row of any engine ("Limits on Table
// Column Count and Row Size"): a utf8mb4 VARCHAR(n) 4n and its length bytes, a TEXT or BLOB
// column only its length and pointer (as_text: the column is made TEXT), fixed types their
// storage size. The row also counts a null bit per nullable column.
std::uint32_t sql_row_bytes(const udb_field& field, bool as_text);
inline constexpr std::uint32_t sql_max_row = 65535;
// The bytes a TEXT column counts towards the two limits.
inline constexpr std::uint32_t sql_text_row_bytes = 10;
inline constexpr std::uint32_t sql_text_inline_bytes = 22;
