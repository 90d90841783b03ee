// A small JSON reader for what tests/tools/node/mdb-dump.mjs prints. Numbers keep their text,
// so values compare exactly as the reader printed them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vkp::test {

struct json_member;

struct json_value {
    enum class kind { null, boolean, number, string, array, object };
    kind type = kind::null;
    bool boolean = false;
    std::string text;  // the number as printed, or the string
    std::vector<json_value> items;
    std::vector<json_member> members;  // in document order

    bool is_null() const { return type == kind::null; }
    // Member lookup; a missing member reads as null.
    const json_value& operator[](const std::string& name) const;
    const json_value& operator[](size_t index) const { return items.at(index); }
    size_t size() const;
};

// A member of an object: its name and value (named like a pair's, as the callers read them).
struct json_member {
    json_member(std::string name, json_value value) : first(std::move(name)), second(std::move(value)) {}
    std::string first;
    json_value second;
};

inline size_t json_value::size() const { return type == kind::array ? items.size() : members.size(); }

// Throws std::runtime_error on malformed input.
json_value parse_json(const std::string& text);

}  // namespace vkp::test
