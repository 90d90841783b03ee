// Values assigned to fields are converted as DAO converts them: narrower numbers rounded half to
// even with overflow refused, texts read as numbers, dates and GUIDs, byte arrays into binary,
// empty and null into null, texts longer than the field refused.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "jet/date_time_ext.hpp"
#include "jet/jet_errors.hpp"
#include "jet/model/model_convert.hpp"
#include "ole/ole_variant.hpp"

namespace {

using jet::column_def;
using jet::column_type;
using jet::value_kind;

// Builds a column named "c" for each test; a size of 0 takes jet::fixed_size for the type, so only
// text and binary fields need an explicit size. Text sizes are in bytes, so
// column(column_type::text, 10) holds five UTF-16 characters.
column_def column(column_type type, uint16_t size = 0, uint8_t precision = 18, uint8_t scale = 0) {
    column_def c;
    c.name = "c";
    c.type = type;
    c.size = size ? size : jet::fixed_size(type);
    c.precision = precision;
    c.scale = scale;
    return c;
}

// Only Lo64 of the DECIMAL is filled, so the magnitude is limited to 64 bits. The value is
// magnitude divided by ten to the scale: decimal_of(false, 123456, 3) is 123.456.
ole_variant decimal_of(bool negative, uint64_t magnitude, uint8_t scale) {
    DECIMAL d{};
    d.sign = negative ? DECIMAL_NEG : 0;
    d.scale = scale;
    d.Lo64 = magnitude;
    return ole_variant(d);
}

// A default-constructed variant; the text test expects it to be stored as null, the same as
// VT_NULL.
ole_variant empty() { return ole_variant(); }
ole_variant null_value() {
    ole_variant v;
    // The type tag is written directly on the underlying VARIANT to make a null value.
    v.variant_ptr()->vt = VT_NULL;
    return v;
}

// Converts and returns the Jet error number (0 on success).
int convert(const column_def& c, const ole_variant& v, jet::model::cell& out) {
    // Only jet_error is caught and turned into its number; any other exception escapes and fails
    // the test.
    try {
        jet::model::convert_assignment(c, v.variant(), out);
        return 0;
    } catch (const jet::jet_error& e) {
        return e.number();
    }
}

struct integer_case {
    const char* what;
    column_type type;
    ole_variant value;
    int error;  // expected Jet error, 0 for none
    // Read only when error is 0; refused cases put 0 here.
    int64_t expected;
};

TEST(ModelConversion, NumbersIntoIntegerFields) {
    // 3421 is expected for text that does not read as a number and 3349 for a value outside the
    // field's range. 2.5 gives 2 and 3.5 gives 4 because halves go to the even neighbour. "12.5"
    // gives 12 by the same rule. -2.7 gives -3. decimal_of(true, 2147483648, 0) is exactly
    // INT32_MIN, but the same magnitude positive is one past INT32_MAX and is refused.
    const integer_case cases[] = {
        {"double rounds half to even (down)", column_type::long_integer, ole_variant(2.5), 0, 2},
        {"double rounds half to even (up)", column_type::long_integer, ole_variant(3.5), 0, 4},
        {"negative double", column_type::long_integer, ole_variant(-2.7), 0, -3},
        {"text of a number", column_type::long_integer, ole_variant("12"), 0, 12},
        {"text with blanks", column_type::integer, ole_variant(" -7 "), 0, -7},
        {"decimal text rounds", column_type::integer, ole_variant("12.5"), 0, 12},
        {"text that is no number", column_type::long_integer, ole_variant("12abc"), 3421, 0},
        {"long overflow", column_type::long_integer, ole_variant(3.0e9), 3349, 0},
        {"integer overflow", column_type::integer, ole_variant(int32_t(40000)), 3349, 0},
        {"integer lower bound", column_type::integer, ole_variant(int16_t(-32768)), 0, -32768},
        {"byte refuses negatives", column_type::byte, ole_variant(int32_t(-1)), 3349, 0},
        {"byte upper bound", column_type::byte, ole_variant(int32_t(255)), 0, 255},
        {"boolean true is -1", column_type::integer, ole_variant(true), 0, -1},
        {"exact decimal", column_type::long_integer, decimal_of(true, 2147483648ull, 0), 0, INT32_MIN},
        {"decimal beyond long", column_type::long_integer, decimal_of(false, 2147483648ull, 0), 3349, 0},
    };
    // Each case converts into a fresh cell, so no earlier result can satisfy a later check.
    for (const auto& c : cases) {
        jet::model::cell out;
        int error = convert(column(c.type), c.value, out);
        EXPECT_EQ(error, c.error) << c.what;
        // The kind and value are checked only for accepted cases, because a refused conversion
        // leaves nothing to compare.
        if (!c.error) {
            EXPECT_EQ(out.kind, value_kind::integer) << c.what;
            EXPECT_EQ(out.i, c.expected) << c.what;
        }
    }
}

TEST(ModelConversion, CurrencyDecimalAndFloating) {
    jet::model::cell out;
    // Currency is stored in out.i scaled by 10000. 1.23456 becomes 12345.6, which rounds to 12346.
    // The text "1.5" becomes 15000.
    ASSERT_EQ(convert(column(column_type::currency), ole_variant(1.23456), out), 0);
    EXPECT_EQ(out.i, 12346);
    ASSERT_EQ(convert(column(column_type::currency), ole_variant("1.5"), out), 0);
    EXPECT_EQ(out.i, 15000);

    // Decimal(10,2) has ten digits in all and two after the point.
    const column_def money = column(column_type::numeric, 0, 10, 2);
    // 123.456 is rescaled to two places, giving 123.46, stored as low 12346 with scale 2.
    ASSERT_EQ(convert(money, decimal_of(false, 123456, 3), out), 0);  // 123.456
    EXPECT_EQ(out.kind, value_kind::decimal);
    EXPECT_EQ(out.dec.low, 12346u);
    EXPECT_EQ(out.dec.scale, 2);
    // -99999999.99 uses exactly ten digits, so it fits with the sign kept apart in negative.
    // 999999999.99 needs eleven digits and is refused with 3349.
    ASSERT_EQ(convert(money, ole_variant("-99999999.99"), out), 0);
    EXPECT_TRUE(out.dec.negative);
    EXPECT_EQ(out.dec.low, 9999999999u);
    EXPECT_EQ(convert(money, ole_variant("999999999.99"), out), 3349);
    // The double 0.1 is stored at scale 2 as 10, meaning 0.10.
    ASSERT_EQ(convert(money, ole_variant(0.1), out), 0);
    EXPECT_EQ(out.dec.low, 10u);

    // The 20-digit unsigned maximum stays exact in a Decimal(20,0) field.
    const column_def big = column(column_type::numeric, 0, 20, 0);
    // 18446744073709551615 is 2^64-1. It fills low completely and leaves high at zero, with no
    // rounding through a double.
    ASSERT_EQ(convert(big, ole_variant("18446744073709551615"), out), 0);
    EXPECT_EQ(out.dec.high, 0u);
    EXPECT_EQ(out.dec.low, UINT64_MAX);

    // A single field stores the float-rounded value, widened to double in out.d. 1e300 is beyond
    // float range and is refused.
    ASSERT_EQ(convert(column(column_type::single), ole_variant("0.1"), out), 0);
    EXPECT_EQ(out.d, static_cast<double>(0.1f));
    EXPECT_EQ(convert(column(column_type::single), ole_variant(1e300), out), 3349);
    ASSERT_EQ(convert(column(column_type::double_float), ole_variant(int32_t(7)), out), 0);
    EXPECT_EQ(out.d, 7.0);
}

TEST(ModelConversion, TextsIntoDatesBooleansAndGuids) {
    jet::model::cell out;
    // An OLE date counts days from 1899-12-30, with the time as the fraction of a day; 37834 is
    // 2003-08-01, and 12:00 adds 0.5.
    const double aug_1_2003 = 37834.0;
    struct date_case {
        const char* text;
        std::optional<double> expected;
    };
    // "08/01/2003" is read month first and "01.08.2003" day first; both give August 1. A time
    // alone gives only the day fraction. Before the epoch the integer part counts back and the
    // fraction counts forward, so 1899-12-29 06:00 is -1.25. February 30 is refused like plain
    // words.
    const date_case dates[] = {
        {"2003-08-01", aug_1_2003},
        {"2003-08-01 12:00:00", aug_1_2003 + 0.5},
        {"08/01/2003", aug_1_2003},
        {"01.08.2003", aug_1_2003},
        {"06:00", 0.25},
        {"6:00 PM", 0.75},
        {"1899-12-29 06:00:00", -1.25},
        {"2003-02-30", std::nullopt},
        {"not a date", std::nullopt},
    };
    for (const auto& d : dates) {
        int error = convert(column(column_type::date_time), ole_variant(d.text), out);
        if (d.expected) {
            EXPECT_EQ(error, 0) << d.text;
            EXPECT_NEAR(out.d, *d.expected, 1e-9) << d.text;
        } else {
            EXPECT_EQ(error, 3421) << d.text;
        }
    }

    struct bool_case {
        ole_variant value;
        int error;
        bool expected;
    };
    // Any nonzero number is Yes. Null into a Yes/No field succeeds and is stored as No (kind
    // boolean, b false), whereas the text and Date/Time Extended tests below get a null cell.
    const bool_case bools[] = {
        {ole_variant("Yes"), 0, true}, {ole_variant("false"), 0, false},    {ole_variant(int32_t(2)), 0, true},
        {ole_variant(0.0), 0, false},  {ole_variant("maybe"), 3421, false}, {null_value(), 0, false},
    };
    for (const auto& b : bools) {
        int error = convert(column(column_type::boolean), b.value, out);
        EXPECT_EQ(error, b.error);
        if (!error) {
            EXPECT_EQ(out.kind, value_kind::boolean);
            EXPECT_EQ(out.b, b.expected);
        }
    }

    ASSERT_EQ(convert(column(column_type::guid), ole_variant("{6B29FC40-CA47-1067-B31D-00DD010662DA}"), out), 0);
    // The expected bytes follow the standard GUID memory layout, where the first three groups are
    // stored little-endian and the last eight bytes in written order.
    const jet::guid_bytes expected{0x40, 0xFC, 0x29, 0x6B, 0x47, 0xCA, 0x67, 0x10,
                                   0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA};
    EXPECT_EQ(out.guid, expected);
    // A braced text holding only the first group is not a GUID and is refused with 3421.
    EXPECT_EQ(convert(column(column_type::guid), ole_variant("{6B29FC40}"), out), 3421);
}

// A Date/Time Extended field takes the exact text of a moment (years 1 to 9999, up to seven
// digits of the second), a text in another date form, and OLE dates to their millisecond.
TEST(ModelConversion, MomentsIntoDateTimeExtended) {
    jet::model::cell out;
    struct moment_case {
        ole_variant value;
        const char* expected;  // the stored moment as the field shows it; null: refused
        // Defaults to 0 so that accepted cases can leave it out.
        int error = 0;
    };
    // Six digits of the second are padded to seven. 1600 is a leap year, being divisible by 400,
    // while 1900 is not, so 1900-02-29 is refused, as are year 0 and hour 24. OLE dates map
    // through the same epoch: 37834.75 is 18:00 on 2003-08-01 and 0 is 1899-12-30. Three million
    // days lies past year 9999, so it is out of range (3349) rather than unreadable (3421).
    const moment_case cases[] = {
        {ole_variant("0001-01-01"), "0001-01-01 00:00:00.0000000"},
        {ole_variant("0099-12-31 23:59:59.999999"), "0099-12-31 23:59:59.9999990"},
        {ole_variant("9999-12-31 23:59:59.9999999"), "9999-12-31 23:59:59.9999999"},
        {ole_variant("2024-02-29 01:02:03.5"), "2024-02-29 01:02:03.5000000"},
        {ole_variant("1600-02-29 12:00:00"), "1600-02-29 12:00:00.0000000"},
        {ole_variant("08/01/2003 6:00 PM"), "2003-08-01 18:00:00.0000000"},
        {ole_variant(37834.75), "2003-08-01 18:00:00.0000000"},
        {ole_variant(-1.25), "1899-12-29 06:00:00.0000000"},
        {ole_variant(int32_t(0)), "1899-12-30 00:00:00.0000000"},
        {ole_variant("1900-02-29"), nullptr, 3421},
        {ole_variant("0000-01-01"), nullptr, 3421},
        {ole_variant("2024-01-01 24:00:00"), nullptr, 3421},
        {ole_variant(3.0e6), nullptr, 3349},
    };
    for (const auto& c : cases) {
        // Labels each failure with the text of the value under test.
        SCOPED_TRACE(c.value.to_string());
        const int error = convert(column(column_type::date_time_ext), c.value, out);
        EXPECT_EQ(error, c.error);
        // Refused cases stop after the error check, because out then holds nothing to format.
        if (!c.expected) continue;
        ASSERT_EQ(out.kind, value_kind::date_time_ext);
        // out.i holds the moment as an integer, and date_time_ext_text formats it back to the
        // field's text form.
        EXPECT_EQ(jet::date_time_ext_text(out.i), c.expected);
    }
    // Unlike the Yes/No field, null here stays a null cell.
    EXPECT_EQ(convert(column(column_type::date_time_ext), null_value(), out), 0);
    EXPECT_EQ(out.kind, value_kind::null);
}

TEST(ModelConversion, TextAndBinaryLengths) {
    jet::model::cell out;
    const column_def five = column(column_type::text, 10);  // 5 characters
    EXPECT_EQ(convert(five, ole_variant("hello"), out), 0);
    EXPECT_EQ(out.text, "hello");
    // Six characters need twelve bytes, two more than the field's ten, so 3163 is returned.
    EXPECT_EQ(convert(five, ole_variant("hello!"), out), 3163);
    // Accented letters count as one character each; a character outside the BMP as two.
    EXPECT_EQ(convert(five, ole_variant("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"), out), 0);
    EXPECT_EQ(convert(five, ole_variant("\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"), out), 3163);
    // Longer texts are counted eight bytes at a time: 20 characters fit 20, 21 do not, with
    // the other characters inside and across those words.
    const column_def twenty = column(column_type::text, 40);
    // Each text is 20 UTF-16 units: 7 + 1 + 10 + 2 and 2 + 17 + 1. Adding "x" makes 21, which is
    // refused. The second text is split into two literals because the \x80 escape would otherwise
    // take the following hex letters "abcdef" into itself. The loop variable is a std::string so
    // that + "x" concatenates.
    for (const std::string fits : {"abcdefg\xC3\xA9hijklmnopq\xF0\x9F\x98\x80",
                                   "\xF0\x9F\x98\x80"
                                   "abcdefghijklmnopq\xC3\xA9"}) {
        EXPECT_EQ(convert(twenty, ole_variant(fits), out), 0) << fits;
        EXPECT_EQ(convert(twenty, ole_variant(fits + "x"), out), 3163) << fits;
    }
    // Numbers are written out as their text, 12 as "12" and 3.5 as "3.5", and then measured like
    // any other text.
    EXPECT_EQ(convert(five, ole_variant(int32_t(12)), out), 0);
    EXPECT_EQ(out.text, "12");
    EXPECT_EQ(convert(five, ole_variant(3.5), out), 0);
    EXPECT_EQ(out.text, "3.5");
    // An empty variant and VT_NULL both give a null cell, not an empty string.
    EXPECT_EQ(convert(five, empty(), out), 0);
    EXPECT_EQ(out.kind, value_kind::null);
    EXPECT_EQ(convert(five, null_value(), out), 0);
    EXPECT_EQ(out.kind, value_kind::null);

    // Dates become the shared date text; one that rounds up to midnight moves to the next day,
    // also before 1899-12-30 where the time counts forward from the start of the day.
    struct date_text_case {
        double date;
        const char* text;
    };
    // A whole day prints without a time, and a day-0 value prints only the time. -2.99999999999 is
    // 1899-12-28 plus almost a whole day forward. That time rounds up to midnight, so the text is
    // the next day, 1899-12-29, with no time.
    const date_text_case date_texts[] = {
        {37834.5, "2003-08-01 12:00:00"}, {37834.0, "2003-08-01"},        {0.25, "06:00:00"},
        {-1.25, "1899-12-29 06:00:00"},   {-2.99999999999, "1899-12-29"},
    };
    const column_def memo_column = column(column_type::memo);
    for (const auto& c : date_texts) {
        ole_variant date;
        // The raw VARIANT is filled in place to build a VT_DATE value.
        VARIANT* raw = date.out();
        raw->vt = VT_DATE;
        raw->date = c.date;
        ASSERT_EQ(convert(memo_column, date, out), 0) << c.text;
        EXPECT_EQ(out.text, c.text);
    }

    // Memo fields take any length.
    EXPECT_EQ(convert(column(column_type::memo), ole_variant(std::string(100000, 'x')), out), 0);
    EXPECT_EQ(out.text.size(), 100000u);

    const std::vector<uint8_t> bytes{1, 2, 3, 4, 5};
    // Binary fields are measured in bytes: five bytes overflow a 4-byte field with the same 3163
    // as text, and fit exactly in a 5-byte one.
    EXPECT_EQ(convert(column(column_type::binary, 4), ole_variant(std::span<const uint8_t>(bytes)), out), 3163);
    EXPECT_EQ(convert(column(column_type::binary, 5), ole_variant(std::span<const uint8_t>(bytes)), out), 0);
    EXPECT_EQ(out.bytes, bytes);
    // An OLE field takes text as its bytes, so "abc" is stored as the three letters.
    EXPECT_EQ(convert(column(column_type::ole), ole_variant("abc"), out), 0);
    EXPECT_EQ(out.bytes, (std::vector<uint8_t>{'a', 'b', 'c'}));
}

}  // namespace
