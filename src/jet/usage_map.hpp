// Usage maps: a row on a data page, found by a row pointer, listing a set of pages.
//   type 0, inline:    00 | start page (4) | bitmap (row length - 5 bytes; bit k = page start+k)
//   type 1, reference: 01 | 4-byte page numbers of bitmap pages (0 = none); bitmap page i covers
//                      pages [i*32736, (i+1)*32736) with bits from offset 4 of a page that starts
//                      05 01 00 00.
// The writer keeps every map row on "map pages" (data pages owned by table 0) in memory until
// close; reference bitmap pages are allocated on first use and written at close.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "jet/data_page.hpp"
#include "jet/page_file.hpp"

namespace jet {

// Fields of a map row.
namespace map_row_field {
inline constexpr std::size_t type = 0;
inline constexpr std::size_t start_page = 1;  // inline maps
inline constexpr std::size_t bitmap = 5;      // inline maps
inline constexpr std::size_t pages = 1;       // reference maps: one page number per bitmap page
}  // namespace map_row_field
inline constexpr std::size_t map_page_number_bytes = 4;
inline constexpr uint8_t map_type_inline = 0x00;
inline constexpr uint8_t map_type_reference = 0x01;
// A reference map's bitmap page: type 0x05, version 0x01, 2 zero bytes, bits from offset 4.
inline constexpr std::size_t bitmap_page_reserved = 0x02;
inline constexpr std::size_t bitmap_page_bits = 0x04;

inline constexpr std::size_t map_row_length = 69;
inline constexpr std::size_t map_inline_bits = (map_row_length - map_row_field::bitmap) * 8;
inline constexpr uint32_t pages_per_bitmap_page = (page_size - bitmap_page_bits) * 8;
inline constexpr std::size_t reference_slots = (map_row_length - map_row_field::pages) / map_page_number_bytes;

// Calls fn for every page the map at row_pointer lists (a reader; stops at max_pages).
void for_each_mapped_page(page_file& file, uint32_t row_pointer, const std::function<void(uint32_t)>& fn);
// Decodes a map row held in memory (reference maps read their bitmap pages from file).
void for_each_mapped_page(page_file& file, std::span<const uint8_t> row, const std::function<void(uint32_t)>& fn);

// Holds the map rows of a database being written. Row pointers are final at add().
class map_row_store {
public:
    explicit map_row_store(page_file& file) : file_(file) {}
    // Stores a new map row (at most map_row_length bytes); returns its row pointer.
    uint32_t add(std::span<const uint8_t> row);
    // Replaces the bytes of a row added earlier (same length).
    void replace(uint32_t row_pointer, std::span<const uint8_t> row);
    void flush();

private:
    struct map_page {
        uint32_t page_no;
        data_page_builder builder;
    };
    page_file& file_;
    std::vector<std::unique_ptr<map_page>> pages_;
};

// A type-1 map being written: pages are added one by one (any order).
class reference_map_writer {
public:
    reference_map_writer(page_file& file, map_row_store& store);
    uint32_t row_pointer() const { return row_pointer_; }
    void add(uint32_t page);
    void flush();  // writes the bitmap pages and the map row

private:
    page_file& file_;
    map_row_store& store_;
    uint32_t row_pointer_;
    std::array<uint32_t, reference_slots> pages_{};
    std::array<std::unique_ptr<std::array<uint8_t, page_size>>, reference_slots> bitmaps_{};
};

// A bitmap page of a reference map with no bit set; set_bitmap_bit marks bit k (the k-th page
// it covers).
void start_bitmap_page(std::span<uint8_t, page_size> page);
inline void set_bitmap_bit(std::span<uint8_t, page_size> page, uint32_t k) {
    page[bitmap_page_bits + k / 8] |= uint8_t(1u << (k % 8));
}

// An empty inline map row (start page 0).
std::array<uint8_t, map_row_length> empty_inline_map();

}  // namespace jet
