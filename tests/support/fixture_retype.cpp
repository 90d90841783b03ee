/*
 * Loads the whole fixture into memory and scans each page after the first for a user table
 * definition. Within a matching page it walks the column blocks and names to find the requested
 * column, patches two bytes of that column's block, and writes the bytes to dir under the
 * fixture's own file name.
 */
#include "support/fixture_retype.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace vkp::test {

namespace {

constexpr std::size_t page_size = 4096;

// Little-endian reads: u32 joins two u16 halves, low half first.
uint32_t u16(const uint8_t* p) { return uint32_t(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p) { return u16(p) | (u16(p + 2) << 16); }

}  // namespace

std::filesystem::path retyped_copy(const std::filesystem::path& fixture, const std::filesystem::path& dir,
                                   const std::string& column, uint8_t type, uint8_t ext_flags) {
    std::ifstream in(fixture, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    bool found = false;
    // Single-page user table definitions: type 02, magic 1625 at 0x0C, table type 'N' at 0x28.
    for (std::size_t at = page_size; !found && at + page_size <= bytes.size(); at += page_size) {
        uint8_t* b = bytes.data() + at;
        if (b[0] != 0x02 || u32(b + 0x0C) != 1625 || b[0x28] != 'N' || u32(b + 0x04) != 0) continue;
        const uint32_t columns = u16(b + 0x2D);
        // Column blocks of 25 bytes each follow a run of 12-byte entries whose count is at 0x33,
        // and the names follow the last block.
        uint8_t* blocks = b + 0x3F + 12 * u32(b + 0x33);
        const uint8_t* name = blocks + 25 * columns;
        // Bounding by the page end keeps a bad length from walking past the page.
        for (uint32_t k = 0; k < columns && name + 2 <= b + page_size; ++k) {
            const uint32_t len = u16(name);
            std::string text;
            // Names are 2-byte units of which only the first byte is kept, so a length of 8 gives
            // 4 characters.
            for (uint32_t i = 0; i + 1 < len; i += 2) text.push_back(char(name[2 + i]));
            if (text == column) {
                blocks[25 * k] = type;
                blocks[25 * k + 16] = ext_flags;
                found = true;
                break;
            }
            name += 2 + len;
        }
    }
    if (!found) throw std::runtime_error("no column " + column + " in " + fixture.string());
    auto out = dir / fixture.filename();
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return out;
}

}  // namespace vkp::test
