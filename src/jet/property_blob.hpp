// Property blobs (MSysObjects.LvProp): "MR2\0", then chunks of
//   uint32 length (including these 6 bytes) | uint16 type | data
// type 0x0080: the name list, repeated (uint16 byte length, UTF-16LE name);
// type 0x0000 (the object itself) and 0x0001 (a named sub-object such as a column):
//   name block (uint32 length including itself, uint16 byte length, UTF-16LE name), then values,
//   each: uint16 total length, uint8 DDL flag, uint8 data type (column type code),
//   uint16 index into the name list, uint16 data length, data.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace jet {

struct property {
    std::string name;
    uint8_t type = 0;  // column type code of the data
    bool ddl = true;
    std::vector<uint8_t> data;  // as stored (texts in UTF-16LE)
};

struct property_set {
    std::string object;  // empty for the object itself, else the column name
    std::vector<property> properties;
};

std::vector<uint8_t> encode_property_blob(const std::vector<property_set>& sets);
// Throws jet_error unrecognized_format for a damaged blob.
std::vector<property_set> decode_property_blob(std::span<const uint8_t> blob);

property text_property(const std::string& name, const std::string& utf8, uint8_t type = 0x0C);
property bool_property(const std::string& name, bool v);
std::string property_text(const property& p);

}  // namespace jet
