// Long values (Memo, OLE). The row holds a 12-byte reference:
//   0 4  length in the low 30 bits; top bits 0x80000000 = inline (the bytes follow in the row),
//        0x40000000 = one row on an LVAL page, 0 = a chain of LVAL rows
//   4 4  row pointer of the (first) LVAL row, 0 when inline
//   8 4  0 (Access leaves other bytes there: not checked)
// LVAL pages are data pages owned by "LVAL". A chain row is a 4-byte row pointer to the next
// chunk (0 in the last) followed by up to 4072 bytes of data; each chunk fills its own page.
// The pages of a column are listed in that column's own usage map, never in the table's.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "jet/data_page.hpp"
#include "jet/usage_map.hpp"

namespace jet {

// The reference's fields.
namespace long_value_field {
inline constexpr std::size_t length = 0;   // with the kind bits
inline constexpr std::size_t pointer = 4;  // row pointer of the (first) LVAL row
inline constexpr std::size_t reserved = 8;
}  // namespace long_value_field
inline constexpr uint32_t long_value_inline = 0x80000000u;
inline constexpr uint32_t long_value_single = 0x40000000u;
inline constexpr uint32_t long_value_length_mask = 0x3FFFFFFFu;
// A chain row: the next row's pointer, then the chunk.
inline constexpr std::size_t chain_next_bytes = 4;

inline constexpr std::size_t long_value_header = 12;
inline constexpr std::size_t max_inline_long_value = 64;
inline constexpr std::size_t max_single_long_value = max_page_row;           // 4076
inline constexpr std::size_t chain_chunk = max_page_row - chain_next_bytes;  // 4072
inline constexpr uint32_t max_long_value = long_value_length_mask;

// Writes the out-of-row long values of one column.
class long_value_writer {
public:
    long_value_writer(page_file& file, map_row_store& maps);
    uint32_t owned_map() const { return owned_.row_pointer(); }
    uint32_t free_map() const { return free_map_; }
    // Stores bytes out of the row and fills the 12-byte reference.
    void store(std::span<const uint8_t> bytes, uint8_t* reference);
    void flush();          // writes the current page and the map
    void write_current();  // writes the current page, which stays open for more rows

private:
    void finish_page();
    page_file& file_;
    reference_map_writer owned_;
    uint32_t free_map_;
    data_page_builder page_{lval_owner};
    uint32_t page_no_ = 0;
};

void write_inline_reference(uint8_t* reference, std::size_t length);
// Reads the value a reference (plus any inline bytes after it) designates; bounded by the
// declared length; throws jet_error unrecognized_format for broken pointers.
void read_long_value(page_file& file, std::span<const uint8_t> in_row, std::vector<uint8_t>& out);

}  // namespace jet
