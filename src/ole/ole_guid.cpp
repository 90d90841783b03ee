/*
 * Converts GUIDs to and from braced registry text; reading fills a local GUID so out changes only
 * on success.
 */
#include "ole/ole_guid.hpp"

#include <cstdio>

bool ole_guid_from_string(std::string_view text, GUID& out) {
    GUID parsed;
    if (!ole_detail::parse_guid(text.data(), static_cast<unsigned>(text.size()), parsed)) return false;
    out = parsed;
    return true;
}

std::string ole_guid_to_string(const GUID& g) {
    // 38 characters: two braces, 32 digits, four hyphens, then the zero.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), static_cast<unsigned>(g.Data2), static_cast<unsigned>(g.Data3),
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}
