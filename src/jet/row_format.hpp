// The Jet 4 row format:
//   [column count:2][fixed area][variable data][eod:2][var offset n-1:2]...[var offset 0:2]
//   [n var:2][null mask: ceil(column count/8)]
// The column count is the table's max column count. Fixed columns sit at their fixed offset
// (+2) whether null or not. Variable columns are packed after the fixed area in slot order; a
// slot's length is the next offset (or eod) minus its own. The null mask has one bit per column
// number, 1 = present; Boolean columns keep their value there. Without variable columns the
// row is just count, fixed area and null mask.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "jet/jet_types.hpp"
#include "jet/page_file.hpp"
#include "jet/tdef.hpp"

namespace jet {

struct column_layout {
    std::string name;
    column_type type = column_type::text;
    uint8_t raw_type = 0;
    uint16_t number = 0;
    bool fixed = false;
    uint16_t fixed_offset = 0;
    uint16_t var_index = 0;
    uint16_t length = 0;
    bool compress = false;
    bool auto_number = false;
    bool auto_guid = false;
    bool required = false;
    bool allow_zero_length = true;
    bool grows_to_fit = false;  // text: see column_def
    uint8_t precision = 0;
    uint8_t scale = 0;
    text_sort_order sort_order = text_sort_order::general_legacy;  // text, memo
    // What this reader does not read, in plural ("calculated fields"); empty when it reads the
    // column. Such a column's values read as null.
    const char* unread = "";
};

struct row_layout {
    uint16_t max_columns = 0;
    uint16_t var_columns = 0;
    uint16_t fixed_length = 0;
    std::vector<column_layout> columns;  // in column-number order
};

// Bytes of a row whose variable columns are all empty or null: column count, fixed area, null
// mask and, with variable columns, the end-of-data offset, one offset per slot and their count.
std::size_t row_base_size(std::size_t max_columns, std::size_t fixed_length, std::size_t var_columns);
// The most bytes a value adds to the row's variable data whatever form it is stored in: a text
// of this many UTF-8 bytes (compressed or not); a long value of this many stored bytes (its
// reference, plus the bytes themselves when it stays in the row).
std::size_t max_text_in_row(std::size_t utf8_bytes);
std::size_t max_long_value_in_row(std::size_t stored_bytes);

// The column blocks a new table gets (fixed columns at running offsets in column order,
// variable slots in column order). Throws jet_error for invalid definitions.
tdef plan_tdef(const table_def& def, bool system);
// The row layout a table definition describes (reader and writer alike); sorted by number.
row_layout layout_of(const tdef& def);

// Validates and measures rows, then writes them. Holds scratch state reused across rows.
class row_encoder {
public:
    using long_value_sink = std::function<void(std::size_t column, std::span<const uint8_t> bytes, uint8_t* reference)>;

    explicit row_encoder(const row_layout& layout);
    // Checks and converts the values (next_auto = the number a null auto-number gets) and
    // returns the row's size in bytes. Throws jet_error for a refused value.
    std::size_t prepare(std::span<const value_ref> row, uint32_t next_auto);
    // Writes the prepared row (size bytes at out); out-of-row long values go to the sink.
    void write(std::span<const value_ref> row, uint8_t* out, const long_value_sink& sink);
    // The auto-number value the prepared row stores (0 when the table has none).
    int64_t auto_value() const { return auto_value_; }
    // The text columns that grow to fit whose prepared value is longer than their length:
    // column and the length (bytes) it needs.
    const std::vector<std::pair<std::size_t, uint16_t>>& grown() const { return grown_; }

private:
    struct cell {
        uint8_t how = 0;  // 0 null, 1 present, 2 inline long value, 3 out-of-row long value
        bool compress = false;
        bool ascii = false;   // text: every byte ASCII
        uint32_t length = 0;  // stored bytes (long values: the value's bytes)
        int64_t i = 0;
        decimal_value dec;
    };
    const row_layout& layout_;
    std::vector<cell> cells_;
    std::vector<uint8_t> scratch_;
    std::size_t size_ = 0;
    int64_t auto_value_ = 0;
    std::vector<std::pair<std::size_t, uint16_t>> grown_;
};

// Decodes one stored row into values (one per layout column).
void decode_row(const row_layout& layout, std::span<const uint8_t> row, page_file& file, std::vector<value>& out);

}  // namespace jet
