// What every page of a Jet 4 or Access 2007+ file shares: its size, and (all pages but page 0)
// a type byte followed by the version byte 0x01. Each structure's own header lays out the rest:
// header_page.hpp (page 0), data_page.hpp, tdef.hpp, index_page.hpp, usage_map.hpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jet {

inline constexpr std::size_t page_size = 4096;
// Jet's 2 GB limit in pages.
inline constexpr uint32_t max_pages = 0x80000000u / page_size;

inline constexpr std::size_t page_type_at = 0x00;
inline constexpr std::size_t page_version_at = 0x01;
inline constexpr uint8_t page_version = 0x01;

namespace page_type {
inline constexpr uint8_t database = 0x00;  // page 0
inline constexpr uint8_t data = 0x01;      // rows, long values ("LVAL") and usage-map rows
inline constexpr uint8_t table_definition = 0x02;
inline constexpr uint8_t index_node = 0x03;
inline constexpr uint8_t index_leaf = 0x04;
inline constexpr uint8_t usage_bitmap = 0x05;  // a bitmap page of a reference usage map
}  // namespace page_type

}  // namespace jet
