// ole_guid_extractor: finds the braced GUID that follows the word "guid" (or "GUID") in a
// text and gives its 32 hexadecimal digits as a literal "0x...".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class ole_guid_extractor {
public:
    explicit ole_guid_extractor(std::string_view text);

    // "0x" and the digit groups of the GUID without braces and hyphens, or "" when no GUID
    // was found or fewer than 37 characters (a whole braced GUID) follow the brace.
    std::string get_guid() const;
    bool found() const noexcept { return found_; }

private:
    std::int32_t position_ = -1;  // of the opening brace
    std::string text_;
    bool found_ = false;
};
