#include "jet/data_page.hpp"

#include <cstring>

#include "jet/jet_bytes.hpp"
#include "jet/jet_errors.hpp"

namespace jet {

void data_page_builder::reset(uint32_t owner) {
    std::memset(page_.data(), 0, page_size);
    page_[0] = 0x01;
    page_[1] = 0x01;
    put_u32(page_.data() + 4, owner);
    count_ = 0;
    end_ = page_size;
}

uint8_t* data_page_builder::add_row(std::size_t length, uint8_t& row_number) {
    end_ -= length;
    put_u16(page_.data() + data_page_header + 2 * count_, uint16_t(end_));
    row_number = uint8_t(count_++);
    return page_.data() + end_;
}

std::span<const uint8_t, page_size> data_page_builder::bytes() {
    put_u16(page_.data() + 2, uint16_t(free_space()));
    put_u16(page_.data() + 12, count_);
    return std::span<const uint8_t, page_size>(page_);
}

uint16_t row_slot_count(const uint8_t* page) {
    uint16_t n = get_u16(page + 12);
    if (n > (page_size - data_page_header) / 2) throw jet_format_error("data page row count");
    return n;
}

page_row read_page_row(const uint8_t* page, uint16_t r) {
    uint16_t n = row_slot_count(page);
    if (r >= n) throw jet_format_error("data page row number");
    uint16_t raw = get_u16(page + data_page_header + 2 * r);
    std::size_t start = raw & 0x1FFF;
    // The row ends where the nearest preceding live row starts (or at the page end).
    std::size_t end = page_size;
    for (int k = int(r) - 1; k >= 0; --k) {
        std::size_t prev = get_u16(page + data_page_header + 2 * std::size_t(k)) & 0x1FFF;
        if (prev > start) {
            end = prev;
            break;
        }
    }
    if (start < data_page_header + 2 * std::size_t(n) || start > end) throw jet_format_error("data page row offset");
    page_row row;
    row.bytes = std::span<const uint8_t>(page + start, end - start);
    row.deleted = (raw & 0x8000) != 0;
    row.overflow = (raw & 0x4000) != 0;
    return row;
}

}  // namespace jet
