/*
 * Checks case-insensitive comparison of UTF-8 text and the code-point decoder it relies on.
 */
#include "tk/tk_nocase.hpp"

#include <gtest/gtest.h>

// Full Unicode folding is expected: ß equals SS, and the final ς equals Σ, so strings of different
// byte lengths can compare equal.
TEST(tk_nocase, compares_with_unicode_case_folding) {
    struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"Customers", "CUSTOMERS", true}, {"Straße", "STRASSE", true}, {"Ölpreis", "ölpreis", true},
        {"ΣΊΣΥΦΟΣ", "σίσυφος", true},     {"orders", "order", false},  {"", "", true},
    };
    for (auto& c : cases) EXPECT_EQ(tk_equal_nocase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_LT(tk_compare_nocase("apple", "Banana"), 0);
}

TEST(tk_nocase, decodes_code_points_and_survives_bad_bytes) {
    std::string text = "a\xC3\xA9\xF0\x9F\x98\x80\xFF\xE2\x82";
    std::u32string seen;
    // tk_next_code_point advances pos itself. The last three bytes, a stray 0xFF and a cut-off
    // three-byte sequence, give three U+FFFD, one per byte.
    for (size_t pos = 0; pos < text.size();) seen += tk_next_code_point(text, pos);
    EXPECT_EQ(seen, (std::u32string{U'a', U'\u00E9', U'\U0001F600', 0xFFFD, 0xFFFD, 0xFFFD}));
    EXPECT_TRUE(tk_is_letter_or_digit(U'\u00E9'));
    EXPECT_TRUE(tk_is_letter_or_digit(U'7'));
    EXPECT_FALSE(tk_is_letter_or_digit(U'-'));
}
