#include "jet/header_page.hpp"

#include <array>
#include <cmath>
#include <cstring>

#include "jet/jet_bytes.hpp"
#include "jet/jet_errors.hpp"
#include "jet/text_codec.hpp"

namespace jet {

namespace {

constexpr std::size_t mask_offset = 0x18;
constexpr std::size_t mask_length = 128;

const std::array<uint8_t, mask_length>& header_keystream() {
    static const std::array<uint8_t, mask_length> stream = [] {
        const uint8_t key[4] = {0xC7, 0xDA, 0x39, 0x6B};
        std::array<uint8_t, 256> s{};
        for (int i = 0; i < 256; ++i) s[std::size_t(i)] = uint8_t(i);
        for (int i = 0, j = 0; i < 256; ++i) {
            j = (j + s[std::size_t(i)] + key[i % 4]) & 255;
            std::swap(s[std::size_t(i)], s[std::size_t(j)]);
        }
        std::array<uint8_t, mask_length> out{};
        for (std::size_t n = 0, i = 0, j = 0; n < mask_length; ++n) {
            i = (i + 1) & 255;
            j = (j + s[i]) & 255;
            std::swap(s[i], s[j]);
            out[n] = s[(s[i] + s[j]) & 255];
        }
        return out;
    }();
    return stream;
}

void password_mask(double created, uint8_t mask[4]) {
    put_u32(mask, uint32_t(int32_t(created)));
}

constexpr uint8_t masked_constant[24] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
                                         0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};

}  // namespace

void build_header_page(const header_info& info, std::span<uint8_t, page_size> page) {
    uint8_t* p = page.data();
    std::memset(p, 0, page_size);
    p[1] = 0x01;
    std::memcpy(p + 0x04, "Standard Jet DB", 16);
    put_u32(p + 0x14, info.version);
    std::memcpy(p + 0x18, masked_constant, sizeof masked_constant);
    put_u16(p + 0x3C, info.code_page);
    put_u32(p + 0x3E, 0);
    uint8_t mask[4];
    password_mask(info.created, mask);
    auto pw = utf16le_bytes(info.password);
    for (std::size_t k = 0; k < 40; ++k) p[0x42 + k] = uint8_t((k < pw.size() ? pw[k] : 0) ^ mask[k % 4]);
    const uint8_t unknown[4] = {0x1C, 0x26, 0x00, 0x00};
    std::memcpy(p + 0x6A, unknown, 4);
    put_u16(p + 0x6E, info.sort_order);
    p[0x71] = info.sort_version;
    put_f64(p + 0x72, info.created);
    const uint8_t trailer[8] = {0x54, 0x06, 0x00, 0x00, '4', '.', '0', 0x00};
    std::memcpy(p + 0x98, trailer, 8);
    p[0xE00] = 0x01;
    p[0xE01] = 0x01;
    p[0xE02] = 0x00;
    p[0xE03] = 0x01;
    for (std::size_t k = 0xE04; k < 0x1000; k += 2) p[k + 1] = 0x01;
    const auto& ks = header_keystream();
    for (std::size_t k = 0; k < mask_length; ++k) p[mask_offset + k] ^= ks[k];
}

header_info read_header_page(std::span<const uint8_t, page_size> page) {
    std::array<uint8_t, page_size> p;
    std::memcpy(p.data(), page.data(), page_size);
    if (p[0] != 0x00 || std::memcmp(p.data() + 4, "Standard Jet DB", 16) != 0)
        throw jet_error(jet_error_code::unrecognized_format, "not a Jet database");
    const auto& ks = header_keystream();
    for (std::size_t k = 0; k < mask_length; ++k) p[mask_offset + k] ^= ks[k];
    header_info info;
    info.version = get_u32(p.data() + 0x14);
    if (info.version != 1) throw jet_error(jet_error_code::unrecognized_format, "not a Jet 4 database");
    info.code_page = get_u16(p.data() + 0x3C);
    info.database_key = get_u32(p.data() + 0x3E);
    if (info.database_key != 0) throw jet_error(jet_error_code::unrecognized_format, "encrypted database");
    info.sort_order = get_u16(p.data() + 0x6E);
    info.sort_version = p[0x71];
    info.created = get_f64(p.data() + 0x72);
    uint8_t mask[4];
    password_mask(std::isfinite(info.created) && std::fabs(info.created) < 2e9 ? info.created : 0, mask);
    uint8_t pw[40];
    for (std::size_t k = 0; k < 40; ++k) pw[k] = p[0x42 + k] ^ mask[k % 4];
    std::size_t len = 0;
    while (len + 1 < 40 && (pw[len] | pw[len + 1]) != 0) len += 2;
    info.password = utf8_from_utf16le(std::span<const uint8_t>(pw, len));
    return info;
}

}  // namespace jet
