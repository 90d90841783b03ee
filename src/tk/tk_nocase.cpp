/*
 * Compares and case-folds UTF-8 texts through ICU: each text is converted to UTF-16 and fully case
 * folded, then compared or turned back into UTF-8. A separate hand-written decoder reads one code
 * point at a time and turns each malformed lead byte into U+FFFD.
 */
#include "tk/tk_nocase.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace {
icu::UnicodeString folded(std::string_view text) {
    icu::UnicodeString s =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    s.foldCase(U_FOLD_CASE_DEFAULT);
    return s;
}
}  // namespace

int tk_compare_nocase(std::string_view a, std::string_view b) { return folded(a).compareCodePointOrder(folded(b)); }

std::string tk_fold_case(std::string_view text) {
    std::string out;
    folded(text).toUTF8String(out);
    return out;
}

bool tk_is_letter_or_digit(char32_t code_point) {
    return u_isalpha(static_cast<UChar32>(code_point)) || u_isdigit(static_cast<UChar32>(code_point));
}

char32_t tk_next_code_point(std::string_view text, size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    // extra is the number of continuation bytes the lead announces: 0xC3 gives 1, 0xE2 gives 2 and
    // 0xF0 gives 3. A continuation byte, or 0xF8 and above, gives -1.
    const int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
    if (extra == 0) {
        ++pos;
        return lead;
    }
    // A sequence cut short by the end of the text also yields U+FFFD.
    if (extra < 0 || pos + extra >= text.size()) {
        ++pos;
        return 0xFFFD;
    }
    // 0x3F >> extra keeps the lead's payload bits: 5 for two-byte, 4 for three-byte and 3 for
    // four-byte sequences.
    char32_t cp = lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        const auto c = static_cast<unsigned char>(text[pos + i]);
        if ((c & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr char32_t min_for_length[] = {0, 0x80, 0x800, 0x10000};
    // Overlong forms (C0 80 decodes to 0, below 0x80), values past U+10FFFF and surrogates are
    // rejected. Only the lead byte is consumed, so the bytes after it are decoded afresh.
    if (cp < min_for_length[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += 1 + extra;
    return cp;
}
