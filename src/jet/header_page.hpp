// Page 0, the database definition page (offsets in hex; 0x18-0x97 are XOR-ed with an RC4
// keystream of key C7 DA 39 6B on disk):
//   00  4  00 01 00 00                 14  1  format (jet_format: 1 Jet 4, 2/3/5/6 Access
//   04 16  "Standard Jet DB\0"                 2007/2010/2016/2019), 15-17 (Access 2010: 01)
//          ("Standard ACE DB\0" in     18 24  constant 00 01 00 00 01 01 00 00 02 00 00 00 ...
//          the Access 2007+ formats)
//   3C  2  code page (1252)            3E  4  page-encryption key (must be 0)
//   42 40  password, UCS-2, XOR-ed with the creation date's integer part (4 bytes, repeated)
//   6A  4  unknown, kept with the security identifiers of the system catalog
//   6E  2  sort order LCID (0x0409 General)   71  1  sort-order version (0; the Access 2010 and
//          2016 files have 1, the 2019 files 0: columns carry their own)
//   72  8  creation date (OLE date)    98  8  54 06 00 00 "4.0\0" (outside the mask)
//   E00 512  01 01 00 01, then 00 01 repeated
// Reading checks the page type, version, signature and format, the constant at 0x18 and the
// trailer at 0x98; the bytes at 0x6A and from 0xE00 on vary in Access-made files and are not
// checked.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "jet/jet_types.hpp"
#include "jet/page_file.hpp"

namespace jet {

struct header_info {
    uint32_t version = 1;  // the 4 bytes at 0x14; the first one is the format
    jet_format format = jet_format::jet4;
    uint16_t code_page = 1252;
    uint32_t database_key = 0;
    uint16_t sort_order = 0x0409;
    uint8_t sort_version = 0;
    double created = 0;
    std::string password;  // UTF-8, empty = none
};

void build_header_page(const header_info& info, std::span<uint8_t, page_size> page);
// Throws jet_error unrecognized_format for anything but an unencrypted Jet 4 or Access
// 2007-2019 header.
header_info read_header_page(std::span<const uint8_t, page_size> page);

}  // namespace jet
