// Little-endian access to on-disk fields.
#pragma once

#include <cstdint>
#include <cstring>

namespace jet {

inline uint16_t get_u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t get_u32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t get_u64(const uint8_t* p) { return uint64_t(get_u32(p)) | (uint64_t(get_u32(p + 4)) << 32); }
inline double get_f64(const uint8_t* p) {
    double d;
    std::memcpy(&d, p, 8);
    return d;
}
inline float get_f32(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

inline void put_u16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void put_u32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline void put_u64(uint8_t* p, uint64_t v) {
    put_u32(p, uint32_t(v));
    put_u32(p + 4, uint32_t(v >> 32));
}
inline void put_f64(uint8_t* p, double d) { std::memcpy(p, &d, 8); }
inline void put_f32(uint8_t* p, float f) { std::memcpy(p, &f, 4); }

// A row pointer: row number in the low byte, page number above it.
inline uint32_t make_row_pointer(uint32_t page, uint8_t row) { return (page << 8) | row; }
inline uint32_t row_pointer_page(uint32_t pointer) { return pointer >> 8; }
inline uint8_t row_pointer_row(uint32_t pointer) { return uint8_t(pointer); }

}  // namespace jet
