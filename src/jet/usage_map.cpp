/*
 * Lists and writes usage maps, which are rows that name a set of pages. The readers take an inline
 * row's start page and bitmap, or a reference row's bitmap page numbers with each bitmap page
 * checked first, and call the callback once per set bit. For writing, map_row_store keeps map rows
 * on data pages held in memory. reference_map_writer stores a placeholder row when it is built, so
 * its row pointer is known at once, and its flush replaces that row. Every writer's flush must
 * therefore come before the store's flush, or the placeholder is what reaches the file.
 */
#include "jet/usage_map.hpp"

#include <algorithm>
#include <cstring>

#include "jet/jet_bytes.hpp"
#include "jet/jet_errors.hpp"

namespace jet {

namespace {

// Bit b of byte k stands for page first + 8k + b, low bit first: with first 100 and byte 2 equal
// to 0x05, that gives pages 116 and 118. Page numbers only grow, so the first one at or past
// max_pages ends the walk.
void for_each_bit(const uint8_t* bits, std::size_t bytes, uint64_t first, const std::function<void(uint32_t)>& fn) {
    for (std::size_t k = 0; k < bytes; ++k) {
        if (bits[k] == 0) continue;
        for (int b = 0; b < 8; ++b) {
            if ((bits[k] >> b) & 1) {
                uint64_t page = first + k * 8 + std::size_t(b);
                if (page >= max_pages) return;
                fn(uint32_t(page));
            }
        }
    }
}

}  // namespace

void for_each_mapped_page(page_file& file, std::span<const uint8_t> row, const std::function<void(uint32_t)>& fn) {
    if (row.empty()) throw jet_format_error("usage map empty");
    if (row[map_row_field::type] == map_type_inline) {
        // A row of exactly five bytes has an empty bitmap and lists no page.
        if (row.size() < map_row_field::bitmap) throw jet_format_error("usage map shorter than its header");
        for_each_bit(row.data() + map_row_field::bitmap, row.size() - map_row_field::bitmap,
                     get_u32(row.data() + map_row_field::start_page), fn);
    } else if (row[map_row_field::type] == map_type_reference) {
        std::vector<uint32_t> bitmap_pages;
        // Page numbers start at offset 1, four bytes each, and a tail shorter than four bytes is
        // ignored, so a 69-byte row gives 17 slots.
        for (std::size_t at = map_row_field::pages; at + map_page_number_bytes <= row.size();
             at += map_page_number_bytes)
            bitmap_pages.push_back(get_u32(row.data() + at));
        for (std::size_t k = 0; k < bitmap_pages.size(); ++k) {
            // A page number of 0 means this range of pages has no bitmap page.
            if (bitmap_pages[k] == 0) continue;
            std::array<uint8_t, page_size> page;
            file.read(bitmap_pages[k], page);
            if (page[page_type_at] != page_type::usage_bitmap)
                throw jet_format_error("usage map bitmap page type", bitmap_pages[k]);
            if (page[page_version_at] != page_version || get_u16(page.data() + bitmap_page_reserved) != 0)
                throw jet_format_error("usage map bitmap page header", bitmap_pages[k]);
            // Slot k covers the pages from k * pages_per_bitmap_page, so slot 2 starts at page
            // 65472.
            for_each_bit(page.data() + bitmap_page_bits, page_size - bitmap_page_bits,
                         uint64_t(k) * pages_per_bitmap_page, fn);
        }
    } else {
        throw jet_format_error("usage map type");
    }
}

void for_each_mapped_page(page_file& file, uint32_t row_pointer, const std::function<void(uint32_t)>& fn) {
    std::vector<uint8_t> row;
    {
        // Page 0 and pages past the file end are rejected before the page is viewed.
        const uint32_t page_no = row_pointer_page(row_pointer);
        if (page_no == 0 || page_no >= file.page_count())
            throw jet_format_error("usage map row pointer past the file end", page_no);
        const uint8_t* page = file.view(page_no);
        if (page[page_type_at] != page_type::data) throw jet_format_error("usage map row on no data page", page_no);
        page_row r = on_page(page_no, [&] {
            check_data_page(page);
            return read_page_row(page, row_pointer_row(row_pointer));
        });
        // The row is copied out of the page view, and the decoding below works on this copy.
        row.assign(r.bytes.begin(), r.bytes.end());
    }
    on_page(row_pointer_page(row_pointer), [&] { for_each_mapped_page(file, row, fn); });
}

uint32_t map_row_store::add(std::span<const uint8_t> row) {
    // Only the last map page is tried. A row that does not fit there starts a new page owned by
    // table 0, even when an earlier page still has room.
    if (pages_.empty() || !pages_.back()->builder.fits(row.size())) {
        auto page = std::make_unique<map_page>();
        page->page_no = file_.allocate_page();
        page->builder.reset(0);
        pages_.push_back(std::move(page));
    }
    map_page& page = *pages_.back();
    uint8_t row_number = 0;
    std::memcpy(page.builder.add_row(row.size(), row_number), row.data(), row.size());
    // The pointer combines the page number and the row number, and it stays valid because replace
    // keeps the row's length.
    return make_row_pointer(page.page_no, row_number);
}

void map_row_store::replace(uint32_t row_pointer, std::span<const uint8_t> row) {
    for (auto& page : pages_) {
        // Pages are searched in order. A pointer to no stored page, or a row of another length,
        // fails with io_error.
        if (page->page_no != row_pointer_page(row_pointer)) continue;
        auto bytes = page->builder.bytes();
        page_row r = read_page_row(bytes.data(), row_pointer_row(row_pointer));
        if (r.bytes.size() != row.size()) throw jet_error(jet_error_code::io_error);
        std::memcpy(const_cast<uint8_t*>(r.bytes.data()), row.data(), row.size());
        return;
    }
    throw jet_error(jet_error_code::io_error);
}

void map_row_store::flush() {
    // Writes every map page whole; a row replaced after this call reaches the file only if flush
    // runs again.
    for (auto& page : pages_) file_.write(page->page_no, page->builder.bytes());
}

reference_map_writer::reference_map_writer(page_file& file, map_row_store& store) : file_(file), store_(store) {
    // A reference row with every bitmap page number 0 is stored now to fix the row pointer, and
    // flush later replaces it with a row of the same length.
    std::array<uint8_t, map_row_length> row{};
    row[map_row_field::type] = map_type_reference;
    row_pointer_ = store_.add(row);
}

void reference_map_writer::add(uint32_t page) {
    // Page 40000 goes to slot 1, bit 40000 - 32736 = 7264. A page at or past reference_slots *
    // pages_per_bitmap_page is over the size limit.
    std::size_t slot = page / pages_per_bitmap_page;
    if (slot >= reference_slots) throw jet_error(jet_error_code::size_limit);
    if (!bitmaps_[slot]) {
        // The first page that falls in a slot allocates that slot's bitmap page number and a
        // zeroed bitmap.
        bitmaps_[slot] = std::make_unique<std::array<uint8_t, page_size>>();
        start_bitmap_page(*bitmaps_[slot]);
        pages_[slot] = file_.allocate_page();
    }
    set_bitmap_bit(*bitmaps_[slot], page % pages_per_bitmap_page);
}

void reference_map_writer::flush() {
    std::array<uint8_t, map_row_length> row{};
    row[map_row_field::type] = map_type_reference;
    for (std::size_t k = 0; k < reference_slots; ++k) {
        // Slots never used keep page number 0, which the reader skips.
        put_u32(row.data() + map_row_field::pages + map_page_number_bytes * k, pages_[k]);
        if (bitmaps_[k]) file_.write(pages_[k], *bitmaps_[k]);
    }
    store_.replace(row_pointer_, row);
}

void start_bitmap_page(std::span<uint8_t, page_size> page) {
    // Bytes 2 and 3 stay zero, as the reader requires.
    std::fill(page.begin(), page.end(), uint8_t(0));
    page[page_type_at] = page_type::usage_bitmap;
    page[page_version_at] = page_version;
}

std::array<uint8_t, map_row_length> empty_inline_map() {
    // All bytes are zero: the type is inline, the start page is 0 and no bit is set.
    std::array<uint8_t, map_row_length> row{};
    return row;
}

}  // namespace jet
