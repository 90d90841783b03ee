// Text as Jet 4 stores it: UTF-16LE, or "compressed unicode" — FF FE, then one byte per
// character while in compressed mode; a 00 byte toggles between compressed mode and two-byte
// mode. The writer compresses a whole value (no toggles) when every code unit is 0x01-0xFF,
// the column allows it and the value has 3 to 1024 characters, as Access does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jet {

// Number of UTF-16 code units of a UTF-8 text (invalid bytes count as U+FFFD).
std::size_t utf16_length(std::string_view utf8);
// True when the text can be written compressed (every code unit 0x01..0xFF, 3..1024 units).
bool compressible(std::string_view utf8, std::size_t units);
// One pass over a text: its UTF-16 length, and whether every code unit is 0x01..0xFF.
std::size_t measure_text(std::string_view utf8, bool& latin1);
// The same, and whether every byte is ASCII (then encode_ascii_text writes it).
std::size_t measure_text(std::string_view utf8, bool& latin1, bool& ascii);
// Bytes the stored form takes.
inline std::size_t stored_text_size(std::size_t units, bool compress) { return compress ? units + 2 : units * 2; }
// Writes the stored form to out (which has stored_text_size bytes).
void encode_text(std::string_view utf8, bool compress, uint8_t* out);
// encode_text of a text known to be ASCII only, without looking at its bytes again.
void encode_ascii_text(std::string_view ascii, bool compress, uint8_t* out);
// Decodes a stored text (either form) to UTF-8.
std::string decode_text(std::span<const uint8_t> stored);
// UTF-16LE bytes of a name (table/column/index/property names are never compressed).
std::vector<uint8_t> utf16le_bytes(std::string_view utf8);
std::string utf8_from_utf16le(std::span<const uint8_t> bytes);

}  // namespace jet
