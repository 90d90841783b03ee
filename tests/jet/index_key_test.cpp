// Key bytes of single values against the vectors of Jet's encoding, and the order of text keys
// for tables of text cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "jet/date_time_ext.hpp"
#include "jet/index_key.hpp"
#include "jet/jet_errors.hpp"

namespace {

std::string hex(const std::string& bytes) {
    std::string out;
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, out.empty() ? "%02X" : " %02X", c);
        out += buf;
    }
    return out;
}

jet::column_def column(jet::column_type type, uint8_t scale = 0) {
    jet::column_def c;
    c.type = type;
    c.scale = scale;
    return c;
}

std::string key_of(jet::column_type type, const jet::value_ref& v, bool ascending = true, uint8_t scale = 0) {
    std::string key;
    jet::append_column_key(key, column(type, scale), v, ascending);
    return hex(key);
}

std::string text_key(std::u16string_view text, bool ascending = true) {
    std::string key;
    jet::append_text_key(key, text, ascending);
    return hex(key);
}

using jet::column_type;
using jet::value_ref;

TEST(IndexKey, NumbersDatesAndFlags) {
    struct vector_case {
        column_type type;
        value_ref value;
        const char* ascending;
        const char* descending;
    };
    const vector_case cases[] = {
        {column_type::long_integer, value_ref::of_int(0), "7F 80 00 00 00", "80 7F FF FF FF"},
        {column_type::long_integer, value_ref::of_int(1), "7F 80 00 00 01", "80 7F FF FF FE"},
        {column_type::long_integer, value_ref::of_int(-1), "7F 7F FF FF FF", "80 80 00 00 00"},
        {column_type::long_integer, value_ref::of_int(256), "7F 80 00 01 00", "80 7F FF FE FF"},
        {column_type::long_integer, value_ref::null(), "00", "FF"},
        {column_type::integer, value_ref::of_int(-1), "7F 7F FF", nullptr},
        {column_type::byte, value_ref::of_int(255), "7F FF", "80 00"},
        {column_type::double_float, value_ref::of_double(1.0), "7F BF F0 00 00 00 00 00 00",
         "80 40 0F FF FF FF FF FF FF"},
        {column_type::double_float, value_ref::of_double(-1.5), "7F 40 07 FF FF FF FF FF FF",
         "80 BF F8 00 00 00 00 00 00"},
        {column_type::single, value_ref::of_double(1.0), "7F BF 80 00 00", nullptr},
        {column_type::date_time, value_ref::of_date(36526.5), "7F C0 E1 D5 D0 00 00 00 00", nullptr},
        {column_type::date_time, value_ref::of_date(-1.25), "7F 40 0B FF FF FF FF FF FF", nullptr},
        {column_type::currency, value_ref::of_currency(15000), "7F 80 00 00 00 00 00 3A 98", nullptr},
        {column_type::currency, value_ref::of_currency(-15000), "7F 7F FF FF FF FF FF C5 68", nullptr},
        {column_type::boolean, value_ref::of_bool(true), "7F 00", "80 FF"},
        {column_type::boolean, value_ref::of_bool(false), "7F FF", "80 00"},
        {column_type::boolean, value_ref::null(), "7F FF", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(key_of(c.type, c.value), c.ascending) << int(c.type);
        if (c.descending) {
            EXPECT_EQ(key_of(c.type, c.value, false), c.descending) << int(c.type);
        }
    }
}

TEST(IndexKey, GuidBinaryAndDecimal) {
    // {12345678-9ABC-DEF0-1234-56789ABCDEF0} in storage order.
    jet::guid_bytes g = {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE,
                         0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    EXPECT_EQ(key_of(column_type::guid, value_ref::of_guid(g)),
              "7F 12 34 56 78 9A BC DE F0 09 12 34 56 78 9A BC DE F0 08");

    const uint8_t three[] = {1, 2, 3};
    EXPECT_EQ(key_of(column_type::binary, value_ref::of_binary(three)), "7F 01 02 03 00 00 00 00 00 03");
    EXPECT_EQ(key_of(column_type::binary, value_ref::of_binary(three), false), "80 FE FD FC FF FF FF FF FF FC");
    EXPECT_EQ(key_of(column_type::binary, value_ref::of_binary({})), "7F");
    // The other kinds the table accepts for these columns: text bytes, a GUID as 16 bytes.
    EXPECT_EQ(key_of(column_type::binary, value_ref::of_text("\x01\x02\x03")), "7F 01 02 03 00 00 00 00 00 03");
    EXPECT_EQ(key_of(column_type::guid, value_ref::of_binary(g)), key_of(column_type::guid, value_ref::of_guid(g)));

    jet::decimal_value d;
    d.low = 150;
    d.scale = 2;
    EXPECT_EQ(key_of(column_type::numeric, value_ref::of_decimal(d), true, 2),
              "7F FF 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 96");
    EXPECT_EQ(key_of(column_type::numeric, value_ref::of_decimal(d), false, 2),
              "80 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF 69");
    d.negative = true;
    EXPECT_EQ(key_of(column_type::numeric, value_ref::of_decimal(d), true, 2),
              "7F 00 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF 69");
    EXPECT_EQ(key_of(column_type::numeric, value_ref::of_decimal(d), false, 2),
              "80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 96");
    // 1.5 at scale 1 is brought to the column's scale 2 (150).
    jet::decimal_value one_and_half;
    one_and_half.low = 15;
    one_and_half.scale = 1;
    EXPECT_EQ(key_of(column_type::numeric, value_ref::of_decimal(one_and_half), true, 2),
              "7F FF 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 96");
}

// Date/Time Extended keys are the 42 stored digits as a binary key: they sort as the moments
// they hold, microseconds and years before 100 included, and in reverse when descending.
TEST(IndexKey, DateTimeExtendedKeysSortAsTheirMoments) {
    using jet::date_time_ext_ticks;
    using jet::ticks_per_day;
    const int64_t moments[] = {date_time_ext_ticks(1, 1, 1, 0),
                               date_time_ext_ticks(1, 1, 1, 1),
                               date_time_ext_ticks(99, 12, 31, ticks_per_day - 10),
                               date_time_ext_ticks(100, 1, 1, 0),
                               date_time_ext_ticks(1969, 12, 31, ticks_per_day - 10),
                               date_time_ext_ticks(1970, 1, 1, 10),
                               date_time_ext_ticks(2024, 2, 29, 10),
                               date_time_ext_ticks(2024, 2, 29, 20),
                               jet::max_date_time_ext_ticks};
    EXPECT_EQ(key_of(column_type::date_time_ext, value_ref::of_date_ext(moments[1])),
              "7F 30 30 30 30 30 30 30 30 09 30 30 30 30 30 30 30 30 09 30 30 30 3A 30 30 30 30 09 30 30 30 30 30 30 "
              "30 30 09 30 30 30 30 30 30 31 3A 09 37 00 00 00 00 00 00 00 02");
    for (std::size_t k = 1; k < std::size(moments); ++k) {
        SCOPED_TRACE(k);
        std::string a, b, da, db;
        jet::append_column_key(a, column(column_type::date_time_ext), value_ref::of_date_ext(moments[k - 1]), true);
        jet::append_column_key(b, column(column_type::date_time_ext), value_ref::of_date_ext(moments[k]), true);
        jet::append_column_key(da, column(column_type::date_time_ext), value_ref::of_date_ext(moments[k - 1]), false);
        jet::append_column_key(db, column(column_type::date_time_ext), value_ref::of_date_ext(moments[k]), false);
        EXPECT_LT(a, b);
        EXPECT_GT(da, db);
    }
}

TEST(IndexKey, MismatchedKindsAreRefused) {
    EXPECT_THROW(key_of(column_type::long_integer, value_ref::of_text("1")), jet::jet_error);
    EXPECT_THROW(key_of(column_type::text, value_ref::of_int(1)), jet::jet_error);
    EXPECT_THROW(key_of(column_type::ole, value_ref::of_binary({})), jet::jet_error);
}

TEST(IndexKey, TextVectors) {
    struct text_case {
        std::u16string text;
        const char* ascending;
        const char* descending;
    };
    const text_case cases[] = {
        {u"", "7F 01 00", "80 FE FF 00"},
        {u"a", "7F 4A 01 00", "80 B5 FE FF 00"},
        {u"A", "7F 4A 01 00", "80 B5 FE FF 00"},
        {u"abc", "7F 4A 4C 4D 01 00", "80 B5 B3 B2 FE FF 00"},
        {u"ABC", "7F 4A 4C 4D 01 00", nullptr},
        {u"Abc ", "7F 4A 4C 4D 01 00", nullptr},
        {u"a b", "7F 4A 07 4C 01 00", "80 B5 F8 B3 FE FF 00"},
        {u"123", "7F 38 3A 3C 01 00", nullptr},
        {u"a-b", "7F 4A 4C 01 01 01 01 80 0B 06 82 00", "80 B5 B3 FE FE FE FE 7F F4 F9 7D FF 00"},
        {u"O'Neil", "7F 64 62 51 59 5E 01 01 01 01 80 0B 06 80 00", nullptr},
        {u"\u00e9", "7F 51 01 0E 00", "80 AE FE F1 FF 00"},
        {u"\u00c9", "7F 51 01 0E 00", nullptr},
        {u"M\u00fcller", "7F 60 6F 5E 5E 51 69 01 02 13 00", nullptr},
        {u"\u00df", "7F 6B 6B 01 00", nullptr},
        {u"\u20ac", "7F 35 A1 01 00", nullptr},
        {u"\u65e5\u672c", "7F B7 56 B8 A9 01 00", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_key(c.text), c.ascending);
        if (c.descending) {
            EXPECT_EQ(text_key(c.text, false), c.descending);
        }
    }
    std::string from_utf8;
    jet::append_text_key_utf8(from_utf8, "M\xc3\xbcller", true);
    EXPECT_EQ(hex(from_utf8), "7F 60 6F 5E 5E 51 69 01 02 13 00");
}

TEST(IndexKey, LongTextCountsTheFirst255CodeUnits) {
    std::u16string long_text(300, u'x');
    std::u16string cut(255, u'x');
    EXPECT_EQ(text_key(long_text), text_key(cut));
    EXPECT_NE(text_key(cut), text_key(std::u16string(254, u'x')));
    // Trailing blanks are dropped after the cut, so 254 x and blanks equal 254 x.
    std::u16string blanks = std::u16string(254, u'x') + std::u16string(10, u' ');
    EXPECT_EQ(text_key(blanks), text_key(std::u16string(254, u'x')));
}

// General (legacy) ignores U+0000: a text with NUL characters has the key of the text
// without them, so "a\0b" and "ab" are duplicates in a unique index, as in Access, and
// "a\0b" and "a\0c" are not. The UTF-8 path keeps the NUL to the key builder.
TEST(IndexKey, NulCharactersAreIgnoredAsAccessIgnoresThem) {
    EXPECT_EQ(text_key(std::u16string(u"a\0b", 3)), text_key(u"ab"));
    EXPECT_NE(text_key(std::u16string(u"a\0b", 3)), text_key(std::u16string(u"a\0c", 3)));
    std::string from_utf8;
    jet::append_text_key_utf8(from_utf8, std::string_view("a\0b", 3), true);
    EXPECT_EQ(hex(from_utf8), text_key(u"ab"));
}

TEST(IndexKey, SurrogatesHaveInlineCodesAndAnExtraByte) {
    // U+1F600 = D83D DE00: each code unit writes two inline bytes and the extra byte 3F.
    std::string key;
    jet::append_text_key(key, u"\U0001F600", true);
    EXPECT_EQ(hex(key), "7F B0 3F B6 FC 01 3F 3F 00");
    std::string from_utf8;
    jet::append_text_key_utf8(from_utf8, "\xF0\x9F\x98\x80", true);
    EXPECT_EQ(from_utf8, key);
}

// Texts listed in the order General (legacy) sorts them: blanks and punctuation before
// digits, digits before letters, accents and ignored hyphens only deciding between otherwise
// equal texts, "þ" sorting as "th".
TEST(IndexKey, TextOrder) {
    const std::vector<std::u16string> ordered = {
        u"",       u" a",     u"!",      u"#",       u"(",           u"0",      u"1", u"10",     u"2",     u"9",
        u"a",      u"\u00e1", u"\u00e0", u"ab",      u"a-b",         u"abc",    u"b", u"coop",   u"co-op", u"e",
        u"\u00e9", u"\u00ea", u"f",      u"mueller", u"m\u00fcller", u"\u00fe", u"z", u"\u0391",
    };
    for (std::size_t i = 1; i < ordered.size(); ++i) {
        std::string a, b;
        jet::append_text_key(a, ordered[i - 1], true);
        jet::append_text_key(b, ordered[i], true);
        EXPECT_LT(a, b) << i;
        std::string da, db;
        jet::append_text_key(da, ordered[i - 1], false);
        jet::append_text_key(db, ordered[i], false);
        EXPECT_GT(da, db) << i;
    }
}

}  // namespace
