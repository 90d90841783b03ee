/*
 * Tests UTF-8 and UTF-16 conversion, UTF-8 validation and hex formatting.
 */
#include <gtest/gtest.h>

#include <string>

#include "tk/tk_exception.hpp"
#include "tk/tk_text.hpp"

// Each listed text survives a narrow-to-wide-and-back round trip. An emoji becomes a surrogate
// pair, and U+FFFD written in UTF-8 is kept as ordinary text.
TEST(tk_text, wide_and_narrow_round_trip) {
    const char* texts[] = {"", "plain", "Straße", "日本語", "emoji \xF0\x9F\x98\x80 end", "\xEF\xBF\xBD"};
    for (const char* t : texts) EXPECT_EQ(tk_to_narrow(tk_to_wide(t)), t) << t;
    EXPECT_EQ(tk_to_wide("\xF0\x9F\x98\x80"), std::u16string(u"\xD83D\xDE00"));
    EXPECT_EQ(tk_to_wide("é"), std::u16string(u"\u00E9"));
}

TEST(tk_text, invalid_input_becomes_replacement_characters) {
    struct {
        std::string utf8;
        std::u16string wide;
    } cases[] = {
        {"a\xFF"
         "b",
         u"a\uFFFDb"},
        {"\xC3", u"\uFFFD"},                      // cut sequence at the end
        {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
        {std::string("\0x", 2), std::u16string(u"\0x", 2)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tk_to_wide(c.utf8), c.wide);
        EXPECT_EQ(tk_is_valid_utf8(c.utf8), c.utf8 == std::string("\0x", 2));
    }
    // A lone UTF-16 surrogate, high or low, becomes U+FFFD in UTF-8, and the text after it is
    // kept.
    EXPECT_EQ(tk_to_narrow(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
    EXPECT_EQ(tk_to_narrow(std::u16string(u"\xDC00"
                                          "a")),
              "\xEF\xBF\xBD"
              "a");
}

// The buffer form writes two uppercase digits per byte and then a NUL, so out needs 2n+1
// characters. A null output pointer raises an assertion.
TEST(tk_text, hex_is_uppercase_and_terminated) {
    const unsigned char bytes[] = {0x00, 0x0f, 0xA0, 0xff};
    char out[2 * sizeof bytes + 1];
    tk_to_hex(bytes, sizeof bytes, out);
    EXPECT_STREQ(out, "000FA0FF");
    EXPECT_EQ(tk_to_hex(std::string_view("\x01z", 2)), "017A");
    EXPECT_EQ(tk_to_hex(""), "");
    EXPECT_THROW(tk_to_hex(bytes, 1, nullptr), tk_mail_assertion);
}
