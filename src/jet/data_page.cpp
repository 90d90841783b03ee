#include "jet/data_page.hpp"

#include <algorithm>
#include <cstring>

#include "jet/jet_bytes.hpp"
#include "jet/jet_errors.hpp"

namespace jet {

namespace {

uint16_t slot(const uint8_t* page, std::size_t r) {
    return get_u16(page + data_page_field::row_offsets + row_slot_bytes * r);
}

}  // namespace

void data_page_builder::reset(uint32_t owner) {
    std::memset(page_.data(), 0, page_size);
    page_[page_type_at] = page_type::data;
    page_[page_version_at] = page_version;
    put_u32(page_.data() + data_page_field::owner, owner);
    count_ = 0;
    end_ = page_size;
}

uint8_t* data_page_builder::add_row(std::size_t length, uint8_t& row_number) {
    end_ -= length;
    put_u16(page_.data() + data_page_field::row_offsets + row_slot_bytes * count_, uint16_t(end_));
    row_number = uint8_t(count_++);
    return page_.data() + end_;
}

std::span<const uint8_t, page_size> data_page_builder::bytes() {
    put_u16(page_.data() + data_page_field::free_space, uint16_t(free_space()));
    put_u16(page_.data() + data_page_field::row_count, count_);
    return std::span<const uint8_t, page_size>(page_);
}

uint16_t check_data_page(const uint8_t* page) {
    if (page[page_type_at] != page_type::data) throw jet_format_error("data page type");
    if (page[page_version_at] != page_version) throw jet_format_error("data page version");
    const uint16_t n = row_slot_count(page);
    const std::size_t table_end = data_page_header + row_slot_bytes * std::size_t(n);
    // The lowest row start (an offset of 0 marks a slot without a row).
    std::size_t lowest = page_size;
    for (std::size_t r = 0; r < n; ++r) {
        const std::size_t start = slot(page, r) & row_offset_mask;
        if (start == 0) continue;
        if (start < table_end) throw jet_format_error("data page row offset");
        lowest = std::min(lowest, start);
    }
    if (get_u16(page + data_page_field::free_space) != lowest - table_end)
        throw jet_format_error("data page free space");
    return n;
}

uint16_t row_slot_count(const uint8_t* page) {
    uint16_t n = get_u16(page + data_page_field::row_count);
    if (n > (page_size - data_page_header) / row_slot_bytes) throw jet_format_error("data page row count");
    return n;
}

page_row read_page_row(const uint8_t* page, uint16_t r) {
    uint16_t n = row_slot_count(page);
    if (r >= n) throw jet_format_error("data page row number");
    uint16_t raw = slot(page, r);
    std::size_t start = raw & row_offset_mask;
    // The row ends where the nearest preceding live row starts (or at the page end).
    std::size_t end = page_size;
    for (int k = int(r) - 1; k >= 0; --k) {
        std::size_t prev = slot(page, std::size_t(k)) & row_offset_mask;
        if (prev > start) {
            end = prev;
            break;
        }
    }
    if (start < data_page_header + row_slot_bytes * std::size_t(n) || start > end)
        throw jet_format_error("data page row offset");
    page_row row;
    row.bytes = std::span<const uint8_t>(page + start, end - start);
    row.deleted = (raw & row_deleted_flag) != 0;
    row.overflow = (raw & row_overflow_flag) != 0;
    return row;
}

}  // namespace jet
