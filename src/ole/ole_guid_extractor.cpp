/*
 * The constructor records where the brace after the word "guid" or "GUID" opens and whether one
 * was found; get_guid later cuts the five digit groups out of the stored text copy.
 */
#include "ole/ole_guid_extractor.hpp"

#include "tk/tk_log.hpp"

namespace {
// A braced GUID: the brace, 36 characters of digit groups and hyphens, the closing brace.
constexpr std::size_t chars_after_brace = 37;
}  // namespace

ole_guid_extractor::ole_guid_extractor(std::string_view text) : text_(text) {
    TK_LOG(1, "ole_guid_extractor::ctor(%s)", text_.c_str());
    // Texts of 44 characters or fewer are left as not found.
    if (text_.size() <= 44) return;
    std::size_t lower = text_.find("guid");
    std::size_t upper = text_.find("GUID");
    auto as_int = [](std::size_t pos) { return pos == std::string::npos ? -1 : static_cast<int>(pos); };
    TK_LOG(1, "Locating 'guid' (%d : %d)", as_int(lower), as_int(upper));
    if (lower == std::string::npos && upper == std::string::npos) return;
    // A lower-case match wins even when "GUID" comes first; the brace search starts after the four
    // letters.
    std::size_t start = (lower != std::string::npos ? lower : upper) + 4;
    std::size_t brace = text_.find('{', start);
    position_ = static_cast<std::int32_t>(brace == std::string::npos ? text_.size() : brace);
    found_ = brace != std::string::npos;
}

std::string ole_guid_extractor::get_guid() const {
    if (!found_) return std::string();
    std::size_t brace = static_cast<std::size_t>(position_);
    // E.g. a brace at 10 in a 48-character text leaves 37 characters, just enough.
    if (text_.size() - brace - 1 < chars_after_brace) return std::string();
    std::string result = "0x";
    // Offsets after the brace of the five digit groups (8-4-4-4-12).
    static const std::size_t groups[][2] = {{1, 8}, {10, 4}, {15, 4}, {20, 4}, {25, 12}};
    for (const auto& group : groups) result.append(text_, brace + group[0], group[1]);
    return result;
}
