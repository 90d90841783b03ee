/*
 * Converts lists of property sets to and from a blob made of the bytes 'M','R','2',0 followed by
 * length-prefixed chunks. The encoder first writes one names chunk (type 0x0080) listing each
 * distinct name once. It then writes one chunk per set, in which properties refer to names by
 * position in that list. The decoder walks the chunks in order and resolves positions against the
 * names read so far. Text is stored as UTF-16LE.
 */
#include "jet/property_blob.hpp"

#include <cstring>

#include "jet/jet_bytes.hpp"
#include "jet/jet_errors.hpp"
#include "jet/text_codec.hpp"

namespace jet {

namespace {

// Low byte first: 0x1234 is written as 0x34, 0x12.
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, uint16_t(v));
    put16(out, uint16_t(v >> 16));
}

[[noreturn]] void damaged() { throw jet_format_error("property data"); }

}  // namespace

std::vector<uint8_t> encode_property_blob(const std::vector<property_set>& sets) {
    // Names are gathered in first-seen order before anything is written, so the names chunk can
    // come first; lookup is a linear search.
    std::vector<std::string> names;
    auto name_index = [&](const std::string& n) {
        for (std::size_t k = 0; k < names.size(); ++k)
            if (names[k] == n) return uint16_t(k);
        names.push_back(n);
        return uint16_t(names.size() - 1);
    };
    for (const auto& s : sets)
        for (const auto& p : s.properties) name_index(p.name);
    std::vector<uint8_t> out{'M', 'R', '2', 0};
    std::size_t at = out.size();
    // The chunk length is written as 0 and patched once the chunk is complete; it counts its own
    // 6-byte header.
    put32(out, 0);
    put16(out, 0x0080);
    for (const auto& n : names) {
        auto b = utf16le_bytes(n);
        // Each name is a 16-bit byte count followed by its UTF-16LE bytes.
        put16(out, uint16_t(b.size()));
        out.insert(out.end(), b.begin(), b.end());
    }
    put_u32(out.data() + at, uint32_t(out.size() - at));
    for (const auto& s : sets) {
        at = out.size();
        put32(out, 0);
        // 0x0001 marks a set with an object name, 0x0000 one with an empty name.
        put16(out, s.object.empty() ? 0x0000 : 0x0001);
        auto nb = utf16le_bytes(s.object);
        // This length counts itself and the 2-byte name length: object "Tab" (6 bytes) gives 12.
        put32(out, uint32_t(6 + nb.size()));
        put16(out, uint16_t(nb.size()));
        out.insert(out.end(), nb.begin(), nb.end());
        for (const auto& p : s.properties) {
            // An 8-byte header (length, ddl flag, type, name index, data length) precedes the
            // data, and the length includes it: 3 data bytes give 11.
            put16(out, uint16_t(8 + p.data.size()));
            out.push_back(p.ddl ? 1 : 0);
            out.push_back(p.type);
            put16(out, name_index(p.name));
            put16(out, uint16_t(p.data.size()));
            out.insert(out.end(), p.data.begin(), p.data.end());
        }
        put_u32(out.data() + at, uint32_t(out.size() - at));
    }
    return out;
}

std::vector<property_set> decode_property_blob(std::span<const uint8_t> blob) {
    // Four bytes are compared, so the literal's terminating zero must match too.
    if (blob.size() < 4 || std::memcmp(blob.data(), "MR2", 4) != 0) damaged();
    std::vector<std::string> names;
    std::vector<property_set> sets;
    std::size_t pos = 4;
    // A tail shorter than a 6-byte chunk header is ignored.
    while (pos + 6 <= blob.size()) {
        uint32_t len = get_u32(blob.data() + pos);
        uint16_t type = get_u16(blob.data() + pos + 4);
        // A length below 6 is rejected because it counts the header, and that also keeps `pos`
        // moving forward.
        if (len < 6 || pos + len > blob.size()) damaged();
        auto chunk = blob.subspan(pos + 6, len - 6);
        // Chunks of any other type are skipped by their length.
        if (type == 0x0080) {
            for (std::size_t k = 0; k + 2 <= chunk.size();) {
                uint16_t n = get_u16(chunk.data() + k);
                // A name running past its chunk is damage; a single leftover byte is ignored.
                if (k + 2 + n > chunk.size()) damaged();
                names.push_back(utf8_from_utf16le(chunk.subspan(k + 2, n)));
                k += 2 + std::size_t(n);
            }
        } else if (type == 0x0000 || type == 0x0001) {
            if (chunk.size() < 6) damaged();
            uint32_t nlen = get_u32(chunk.data());
            uint16_t nbytes = get_u16(chunk.data() + 4);
            if (nlen < 6 || nlen > chunk.size() || std::size_t(6) + nbytes > chunk.size()) damaged();
            property_set set;
            set.object = utf8_from_utf16le(chunk.subspan(6, nbytes));
            // Properties start at `nlen`, not right after the object name, so any bytes in between
            // are skipped.
            for (std::size_t k = nlen; k + 8 <= chunk.size();) {
                uint16_t vlen = get_u16(chunk.data() + k);
                uint16_t ni = get_u16(chunk.data() + k + 4);
                uint16_t dlen = get_u16(chunk.data() + k + 6);
                if (vlen < 8 || k + vlen > chunk.size() || std::size_t(8) + dlen > vlen) damaged();
                property p;
                p.ddl = chunk[k + 2] != 0;
                p.type = chunk[k + 3];
                // An index past the names read so far gives an empty name rather than an error.
                p.name = ni < names.size() ? names[ni] : std::string();
                // `dlen` fits within `vlen` - 8, so any bytes after the data are skipped by
                // `vlen`.
                p.data.assign(chunk.begin() + long(k + 8), chunk.begin() + long(k + 8 + dlen));
                set.properties.push_back(std::move(p));
                k += vlen;
            }
            sets.push_back(std::move(set));
        }
        pos += len;
    }
    return sets;
}

property text_property(const std::string& name, const std::string& utf8, uint8_t type) {
    property p;
    p.name = name;
    p.type = type;
    p.data = utf16le_bytes(utf8);
    return p;
}

property bool_property(const std::string& name, bool v) {
    property p;
    p.name = name;
    // Type 0x01 holds a single byte, 1 or 0.
    p.type = 0x01;
    p.data = {uint8_t(v ? 1 : 0)};
    return p;
}

std::string property_text(const property& p) {
    // Only types 0x0A and 0x0C are read as text; any other type gives an empty string.
    if (p.type == 0x0A || p.type == 0x0C) return decode_text(p.data);
    return {};
}

}  // namespace jet
