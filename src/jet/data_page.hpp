// Data pages (type 0x01), also used for long values ("LVAL") and usage-map rows:
//   00 1  0x01          02 2  free space in bytes     04 4  owner: table-definition page,
//   01 1  0x01          08 4  0 (Access leaves            "LVAL", 0 (maps) or 1 (page 1)
//                             other bytes: not checked)
//   0C 2  number of row slots   0E 2*n  row offsets (low 13 bits; 0x8000 deleted,
//   0x4000 overflow pointer). Rows are packed from the end of the page downwards: row 0 ends
//   at 4095, row i ends where row i-1 starts. At most 255 rows per page. The free space is
//   what lies between the offset table and the lowest row.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "jet/jet_bytes.hpp"
#include "jet/page_file.hpp"

namespace jet {

namespace data_page_field {
inline constexpr std::size_t free_space = 0x02;
inline constexpr std::size_t owner = 0x04;
inline constexpr std::size_t row_count = 0x0C;
inline constexpr std::size_t row_offsets = 0x0E;  // also the header's length
}  // namespace data_page_field

inline constexpr uint16_t row_offset_mask = 0x1FFF;
inline constexpr uint16_t row_deleted_flag = 0x8000;
inline constexpr uint16_t row_overflow_flag = 0x4000;
inline constexpr std::size_t row_slot_bytes = 2;

inline constexpr uint32_t lval_owner = 0x4C41564Cu;  // "LVAL" read as a little-endian uint32
inline constexpr std::size_t data_page_header = data_page_field::row_offsets;
inline constexpr std::size_t max_rows_per_page = 255;
// The largest row a data page holds (header, one slot).
inline constexpr std::size_t max_page_row = page_size - data_page_header - row_slot_bytes;

// Builds one data page in memory, row by row.
class data_page_builder {
public:
    explicit data_page_builder(uint32_t owner = 0) { reset(owner); }
    void reset(uint32_t owner);
    bool empty() const { return count_ == 0; }
    uint16_t count() const { return count_; }
    bool fits(std::size_t row_length) const {
        return count_ < max_rows_per_page && row_length + row_slot_bytes <= free_space();
    }
    std::size_t free_space() const { return end_ - (data_page_header + row_slot_bytes * std::size_t(count_)); }
    // Reserves a row of the given length and returns where to write it, and its row number.
    uint8_t* add_row(std::size_t length, uint8_t& row_number);
    // Finalises the header fields; the page bytes stay valid for further rows.
    std::span<const uint8_t, page_size> bytes();

private:
    std::array<uint8_t, page_size> page_{};
    uint16_t count_ = 0;
    std::size_t end_ = page_size;
};

// Reading rows of a data page.
struct page_row {
    std::span<const uint8_t> bytes;
    bool deleted = false;
    bool overflow = false;  // bytes hold a 4-byte row pointer to the real row
};
inline uint32_t data_page_owner(const uint8_t* page) { return get_u32(page + data_page_field::owner); }
// Checks what the builder writes into the header: type, version, a row count that fits the
// page and a free space that matches the offset table. Returns the number of row slots; throws
// jet_format_error naming the failed check ("data page version"). Call once per page read.
uint16_t check_data_page(const uint8_t* page);
uint16_t row_slot_count(const uint8_t* page);
// Row r of a page; throws jet_error unrecognized_format for a damaged offset table.
page_row read_page_row(const uint8_t* page, uint16_t r);

}  // namespace jet
