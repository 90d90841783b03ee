// A small JSON reader for what tests/tools/node/mdb-dump.mjs prints. Numbers keep their text,
// so values compare exactly as the reader printed them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vkp::test {

struct json_value {
    enum class kind { null, boolean, number, string, array, object };
    kind type = kind::null;
    bool boolean = false;
    std::string text;  // the number as printed, or the string
    std::vector<json_value> items;
    std::vector<std::pair<std::string, json_value>> members;  // in document order

    bool is_null() const { return type == kind::null; }
    // Member lookup; a missing member reads as null.
    const json_value& operator[](const std::string& name) const;
    const json_value& operator[](size_t index) const { return items.at(index); }
    size_t size() const { return type == kind::array ? items.size() : members.size(); }
};

// Throws std::runtime_error on malformed input.
json_value parse_json(const std::string& text);

}  // namespace vkp::test
