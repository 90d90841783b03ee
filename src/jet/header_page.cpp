/*
 * Builds and reads page 0, the database header. Building zeroes the page, writes each field, XORs
 * the password with four bytes taken from the creation date, then XORs the 128 bytes from 0x18
 * with an RC4 keystream. Reading copies the page and undoes the two masks in the opposite order. A
 * page without either signature, with a format byte at odds with the signature, or with a nonzero
 * page-encryption key is rejected as an unrecognized format, while a bad version, trailer or
 * masked constant is reported as damage. The keystream is computed once and serves both
 * directions.
 */
#include "jet/header_page.hpp"

#include <array>
#include <cmath>
#include <cstring>

#include "jet/jet_bytes.hpp"
#include "jet/jet_errors.hpp"
#include "jet/text_codec.hpp"

namespace jet {

namespace {

// Offsets on page 0 (see the layout in header_page.hpp).
namespace field {
constexpr std::size_t page_type = page_type_at;
constexpr std::size_t page_version = page_version_at;
constexpr std::size_t signature = 0x04;
constexpr std::size_t format_version = 0x14;
constexpr std::size_t masked_constant = 0x18;
constexpr std::size_t code_page = 0x3C;
constexpr std::size_t database_key = 0x3E;
constexpr std::size_t password = 0x42;
constexpr std::size_t unknown = 0x6A;
constexpr std::size_t sort_order = 0x6E;
constexpr std::size_t sort_version = 0x71;
constexpr std::size_t created = 0x72;
constexpr std::size_t trailer = 0x98;
constexpr std::size_t tail_pattern = 0xE00;
}  // namespace field

constexpr char signature[] = "Standard Jet DB";  // 16 bytes with its terminating zero
constexpr char ace_signature[] = "Standard ACE DB";
static_assert(sizeof signature == sizeof ace_signature);

// A byte outside the listed formats falls through the switch to false.
bool known_format(uint8_t code) {
    switch (jet_format(code)) {
    case jet_format::jet4:
    case jet_format::ace12:
    case jet_format::ace14:
    case jet_format::ace16:
    case jet_format::ace17: return true;
    }
    return false;
}
constexpr std::size_t password_length = 40;
constexpr std::size_t mask_offset = field::masked_constant;
constexpr std::size_t mask_length = 128;

// RC4 key scheduling over the 4-byte key, then 128 output bytes; the static local is built on the
// first call only.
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

// Only the integer part of the date, as a 32-bit value, forms the mask, and its 4 bytes repeat
// across the whole password.
void password_mask(double created, uint8_t mask[4]) { put_u32(mask, uint32_t(int32_t(created))); }

constexpr uint8_t masked_constant[24] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
                                         0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
constexpr uint8_t trailer[8] = {0x54, 0x06, 0x00, 0x00, '4', '.', '0', 0x00};
// The bytes at 0x6A: those of the engine whose security identifiers the system catalog holds
// (system_catalog.hpp). Access-made files vary them, so they are not checked.
constexpr uint8_t jet4_unknown[4] = {0x1C, 0x26, 0x00, 0x00};
constexpr uint8_t ace_unknown[4] = {0xA6, 0x11, 0x00, 0x00};
// The start of the pattern at 0xE00 (00 01 repeated after it); it varies in Access-made files.
constexpr uint8_t tail_start[4] = {0x01, 0x01, 0x00, 0x01};
constexpr uint8_t tail_fill = 0x01;

[[noreturn]] void damaged(const char* check) { throw jet_format_error(check, 0); }

}  // namespace

void build_header_page(const header_info& info, std::span<uint8_t, page_size> page) {
    uint8_t* p = page.data();
    // Zeroing first leaves every field not written below, and each gap between fields, as 0.
    std::memset(p, 0, page_size);
    p[field::page_version] = page_version;
    std::memcpy(p + field::signature, signature, sizeof signature);
    const bool ace = info.format != jet_format::jet4;
    // Both signatures have the same size, so the ACE one simply overwrites the Jet one.
    if (ace) std::memcpy(p + field::signature, ace_signature, sizeof ace_signature);
    put_u32(p + field::format_version, uint32_t(info.format));
    std::memcpy(p + field::masked_constant, masked_constant, sizeof masked_constant);
    put_u16(p + field::code_page, info.code_page);
    put_u32(p + field::database_key, 0);
    uint8_t mask[4];
    password_mask(info.created, mask);
    auto pw = utf16le_bytes(info.password);
    // A password over 40 UTF-16 bytes (20 code units) is cut at 40; shorter ones are padded with
    // zeros before masking, so the unused bytes hold the mask itself.
    for (std::size_t k = 0; k < password_length; ++k)
        p[field::password + k] = uint8_t((k < pw.size() ? pw[k] : 0) ^ mask[k % 4]);
    std::memcpy(p + field::unknown, ace ? ace_unknown : jet4_unknown, sizeof jet4_unknown);
    put_u16(p + field::sort_order, info.sort_order);
    p[field::sort_version] = info.sort_version;
    put_f64(p + field::created, info.created);
    std::memcpy(p + field::trailer, trailer, sizeof trailer);
    std::memcpy(p + field::tail_pattern, tail_start, sizeof tail_start);
    // Setting only every second byte from 0xE04 leaves the zeroed ones between, giving 00 01
    // repeated to the page end.
    for (std::size_t k = field::tail_pattern + sizeof tail_start; k < page_size; k += 2) p[k + 1] = tail_fill;
    // This must come last: the keystream covers 0x18-0x97, over the constant, code page, key,
    // password, sort fields and creation date already written, the password's date mask included.
    const auto& ks = header_keystream();
    for (std::size_t k = 0; k < mask_length; ++k) p[mask_offset + k] ^= ks[k];
}

header_info read_header_page(std::span<const uint8_t, page_size> page) {
    // Unmasking is done in place, so the caller's page is copied first.
    std::array<uint8_t, page_size> p;
    std::memcpy(p.data(), page.data(), page_size);
    const bool jet = std::memcmp(p.data() + field::signature, signature, sizeof signature) == 0;
    const bool ace = std::memcmp(p.data() + field::signature, ace_signature, sizeof ace_signature) == 0;
    // Page type and signature are tested first, so a non-Jet file is reported as unrecognized
    // rather than damaged.
    if (p[field::page_type] != page_type::database || !(jet || ace))
        throw jet_error(jet_error_code::unrecognized_format, "not a Jet database");
    if (p[field::page_version] != page_version) damaged("database header page version");
    // The trailer lies past the masked range, so it can be checked before unmasking.
    if (std::memcmp(p.data() + field::trailer, trailer, sizeof trailer) != 0) damaged("database header trailer");
    const auto& ks = header_keystream();
    for (std::size_t k = 0; k < mask_length; ++k) p[mask_offset + k] ^= ks[k];
    if (std::memcmp(p.data() + field::masked_constant, masked_constant, sizeof masked_constant) != 0)
        damaged("database header constant");
    header_info info;
    info.version = get_u32(p.data() + field::format_version);
    const uint8_t format = p[field::format_version];
    // The format must be known, and Jet 4 exactly when the signature is the Jet one.
    if (!known_format(format) || (format == uint8_t(jet_format::jet4)) != jet)
        throw jet_error(jet_error_code::unrecognized_format, "not a Jet 4 or Access 2007-2019 database");
    info.format = jet_format(format);
    info.code_page = get_u16(p.data() + field::code_page);
    info.database_key = get_u32(p.data() + field::database_key);
    if (info.database_key != 0) throw jet_error(jet_error_code::unrecognized_format, "encrypted database");
    info.sort_order = get_u16(p.data() + field::sort_order);
    info.sort_version = p[field::sort_version];
    info.created = get_f64(p.data() + field::created);
    uint8_t mask[4];
    // A non-finite or huge date would make the int32_t conversion undefined, so such dates fall
    // back to a zero mask.
    password_mask(std::isfinite(info.created) && std::fabs(info.created) < 2e9 ? info.created : 0, mask);
    uint8_t pw[password_length];
    for (std::size_t k = 0; k < password_length; ++k) pw[k] = p[field::password + k] ^ mask[k % 4];
    std::size_t len = 0;
    while (len + 1 < password_length && (pw[len] | pw[len + 1]) != 0) len += 2;
    info.password = utf8_from_utf16le(std::span<const uint8_t>(pw, len));
    return info;
}

}  // namespace jet
