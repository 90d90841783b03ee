/*
 * Checks how ole_variant is built from text, turned back into text, numbers and booleans, copied
 * and moved, and what traces, assertion reports and allocations these steps leave. The
 * parameterised FromString suite pairs each input text and asked type with the type the result
 * must carry and that value's to_string, so every conversion is checked through the text path.
 * Other tests set raw VARIANT fields through variant_ptr to reach types with no constructor, then
 * read them back through to_string, to_long and to_bool. Trace and allocation checks wrap the
 * calls in capture objects whose scope bounds what is recorded.
 */
#include "ole/ole_variant.hpp"

#include "ole/ole_misc.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "allocation_counter.hpp"
#include "ole_test_support.hpp"

namespace {

// One from_string case: target is the type passed in and vt the type the result must carry, which
// differs where a type falls back to another, such as VT_UI4 giving VT_I4.
struct from_string_case {
    const char* text;
    VARTYPE target;
    VARTYPE vt;
    const char* as_text;  // to_string of the result
};

// Lets gtest print a failing parameter as its text and asked type instead of raw bytes.
void PrintTo(const from_string_case& c, std::ostream* os) { *os << "'" << c.text << "' as " << c.target; }

class FromString : public ::testing::TestWithParam<from_string_case> {};

// Both checks carry the input and the asked type, so a failing case can be found from the message
// alone.
TEST_P(FromString, GivesTypeAndValue) {
    const from_string_case& c = GetParam();
    ole_variant v = ole_variant::from_string(c.text, c.target);
    EXPECT_EQ(v.vartype(), c.vt) << "'" << c.text << "' as " << c.target;
    EXPECT_EQ(v.to_string(), c.as_text) << "'" << c.text << "' as " << c.target;
}

// Narrowing wraps: 70000 as VT_I2 gives 70000 - 65536 = 4464, and 300 as VT_UI1 gives 300 - 256 =
// 44. Several types fall back to another: VT_UI4 and multi-character VT_UI2 to VT_I4, VT_I1 to
// VT_I2, VT_CY to VT_R4 and VT_BLOB to VT_BSTR. Dates and decimals that cannot be read, and
// all-zero dates, give VT_EMPTY with empty text rather than an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, FromString,
    ::testing::Values(
        // Integers: the leading integer of the text, narrowed to the fallback's type.
        from_string_case{"12", VT_I4, VT_I4, "12"}, from_string_case{"12abc", VT_I4, VT_I4, "12"},
        from_string_case{"abc", VT_I4, VT_I4, "0"}, from_string_case{"  -7x", VT_I4, VT_I4, "-7"},
        from_string_case{"", VT_I4, VT_I4, "0"}, from_string_case{"7", VT_I4, VT_I4, "7"},
        from_string_case{"12", VT_UI4, VT_I4, "12"}, from_string_case{"12", VT_UI2, VT_I4, "12"},
        from_string_case{"70000", VT_I2, VT_I2, "4464"}, from_string_case{"12", VT_I1, VT_I2, "12"},
        from_string_case{"300", VT_UI1, VT_UI1, "44"}, from_string_case{"5", VT_UI1, VT_UI1, "5"},
        // One character goes through the platform's conversion, keeping the asked type.
        from_string_case{"9", VT_UI2, VT_UI2, "9"}, from_string_case{"x", VT_I4, VT_I4, "0"},
        // Reals: the leading number, full stop as decimal point.
        from_string_case{"3.5", VT_R8, VT_R8, "3.500000000000000e+00"},
        from_string_case{"1e3x", VT_R8, VT_R8, "1.000000000000000e+03"},
        from_string_case{"", VT_R8, VT_R8, "0.000000000000000e+00"},
        from_string_case{"3.5", VT_R4, VT_R4, "3.500000e+00"}, from_string_case{"2.5", VT_CY, VT_R4, "2.500000e+00"},
        from_string_case{"-0.25", VT_R8, VT_R8, "-2.500000000000000e-01"},
        // Booleans.
        from_string_case{"TRUE", VT_BOOL, VT_BOOL, "1"}, from_string_case{"yes", VT_BOOL, VT_BOOL, "1"},
        from_string_case{"No", VT_BOOL, VT_BOOL, "0"}, from_string_case{"false", VT_BOOL, VT_BOOL, "0"},
        from_string_case{"2", VT_BOOL, VT_BOOL, "1"}, from_string_case{"10", VT_BOOL, VT_BOOL, "1"},
        from_string_case{"0", VT_BOOL, VT_BOOL, "0"}, from_string_case{"maybe", VT_BOOL, VT_BOOL, "0"},
        // Dates, through ole_date and the date constructor.
        from_string_case{"2003-08-01 14:05:09", VT_DATE, VT_DATE, "2003-08-01 14:05:09"},
        from_string_case{"2003-08-01", VT_DATE, VT_DATE, "2003-08-01"},
        from_string_case{"08/01/2003 02:05:09 PM", VT_DATE, VT_DATE, "2003-08-01 14:05:09"},
        from_string_case{"1850-03-04 06:00:00", VT_DATE, VT_DATE, "1850-03-04 06:00:00"},
        from_string_case{"", VT_DATE, VT_EMPTY, ""}, from_string_case{"0000-00-00", VT_DATE, VT_EMPTY, ""},
        from_string_case{"0000-00-00 00:00:00", VT_DATE, VT_EMPTY, ""},
        from_string_case{"2003-13-01", VT_DATE, VT_EMPTY, ""},
        // Two-digit years are the platform's to expand; a year below 100 written in full is
        // not a two-digit year and has no DATE.
        from_string_case{"08/01/03", VT_DATE, VT_DATE, "2003-08-01"},
        from_string_case{"99-12-31", VT_DATE, VT_DATE, "1999-12-31"},
        from_string_case{"0001-01-01", VT_DATE, VT_EMPTY, ""},
        from_string_case{"0050-06-15 10:00:00", VT_DATE, VT_EMPTY, ""},
        from_string_case{"01.01.0001", VT_DATE, VT_EMPTY, ""}, from_string_case{"0000-01-01", VT_DATE, VT_EMPTY, ""},
        from_string_case{"0100-01-01", VT_DATE, VT_DATE, "100-01-01"},
        // A bare time leaves the failed attempts' numbers in the date fields (10-10-10).
        from_string_case{"10:20:30", VT_DATE, VT_DATE, "2010-10-10 10:20:30"},
        // Exact decimals.
        from_string_case{"1.5", VT_DECIMAL, VT_DECIMAL, "1.5"},
        from_string_case{"-12345678901234567890.123456789", VT_DECIMAL, VT_DECIMAL, "-12345678901234567890.123456789"},
        from_string_case{"7", VT_DECIMAL, VT_DECIMAL, "7"}, from_string_case{"abc", VT_DECIMAL, VT_EMPTY, ""},
        from_string_case{"1,000.5", VT_DECIMAL, VT_EMPTY, ""},
        // Texts.
        from_string_case{"hello", VT_BSTR, VT_BSTR, "hello"}, from_string_case{"", VT_BSTR, VT_BSTR, ""},
        from_string_case{"Grüße", VT_BSTR, VT_BSTR, "Grüße"}, from_string_case{"abc", VT_BLOB, VT_BSTR, "abc"},
        from_string_case{"x", VT_BLOB, VT_BSTR, "x"}));

// VT_I8, VT_UI8 and byte arrays have no text rule and throw ole_type_exception; catching the
// VT_UI8 case as tk_exception checks that a handler for that base type receives the message.
TEST(FromString, TypesWithoutRuleRaise) {
    EXPECT_THROW(ole_variant::from_string("12", VT_I8), ole_type_exception);
    EXPECT_THROW(ole_variant::from_string("12", VT_ARRAY | VT_UI1), ole_type_exception);
    try {
        ole_variant::from_string("12", VT_UI8);
        FAIL();
    } catch (const tk_exception& e) {
        EXPECT_STREQ(e.what(), "The operating type is not supported yet");
    }
    // One character is converted by the platform even for VT_I8.
    EXPECT_EQ(ole_variant::from_string("5", VT_I8).vartype(), VT_I8);
}

// Twenty-eight nines use the decimal's 96-bit value with scale 0 and must come back digit for
// digit; the negative case must keep its sign and all twenty digits.
TEST(FromString, DecimalKeepsEveryDigit) {
    ole_variant v = ole_variant::from_string("9999999999999999999999999999", VT_DECIMAL);
    ASSERT_EQ(v.vartype(), VT_DECIMAL);
    EXPECT_EQ(v.variant().decVal.scale, 0);
    EXPECT_EQ(v.to_string(), "9999999999999999999999999999");
    ole_variant big = ole_variant::from_string("-18446744073709551615", VT_DECIMAL);
    EXPECT_EQ(big.to_string(), "-18446744073709551615");
}

// The trace shows the asked type in hex, VT_I4 as 0x00000003. Boolean text is compared without
// case against yes and false, and a null date and a failed decimal parse each leave a line naming
// the failure.
TEST(FromString, Traces) {
    ole_test::trace_capture trace;
    ole_variant::from_string("12", VT_I4);
    ole_variant::from_string("maybe", VT_BOOL);
    ole_variant::from_string("0000-00-00", VT_DATE);
    ole_variant::from_string("x", VT_DECIMAL);
    std::vector<std::string> lines = trace.lines();
    auto has = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
    EXPECT_TRUE(has("ole_variant::from_string('12', 0x00000003)"));
    EXPECT_TRUE(has("ole_variant::attach_string('12')"));
    EXPECT_TRUE(has("tk_string::compare_no_case(yes)"));
    EXPECT_TRUE(has("tk_string::compare_no_case(false)"));
    EXPECT_TRUE(has("GOT VT_DATE"));
    EXPECT_TRUE(has("Got NULL-date"));
    EXPECT_TRUE(has("GOT VT_DECIMAL"));
    EXPECT_TRUE(has("VarDecFromStr failed: 80020005"));
}

using ole_test::calendar;

struct to_string_case {
    std::string name;
    ole_variant value;
    std::string text;
};

// Currency, VT_I1 and VT_UI4 have no constructor here, so their VARIANT fields are set directly.
TEST(ToString, ByType) {
    DECIMAL half{};
    ASSERT_EQ(ole_decimal_from_text("-0.50", half), S_OK);
    ole_variant currency;
    currency.variant_ptr()->vt = VT_CY;
    // A currency value is stored scaled by 10000, so 125000 reads back as 12.5.
    currency.variant_ptr()->cyVal.int64 = 125000;
    ole_variant i1;
    i1.variant_ptr()->vt = VT_I1;
    i1.variant_ptr()->cVal = 65;
    ole_variant ui4;
    ui4.variant_ptr()->vt = VT_UI4;
    ui4.variant_ptr()->ulVal = 4000000000u;
    const std::vector<std::uint8_t> three{1, 171, 255};
    // A date at midnight prints as date only; on day zero, 1899-12-30, it prints as time only; an
    // earlier day with a time prints both. Bytes print as 0x followed by two upper-case hex digits
    // each, and no bytes give empty text.
    const std::vector<to_string_case> cases{
        {"date only", ole_variant(calendar(2003, 8, 1)), "2003-08-01"},
        {"date and time", ole_variant(calendar(2003, 8, 1, 14, 5, 9)), "2003-08-01 14:05:09"},
        {"time only", ole_variant(calendar(1899, 12, 30, 14, 5, 9)), "14:05:09"},
        {"before 1899-12-30", ole_variant(calendar(1899, 12, 29, 6, 0, 0)), "1899-12-29 06:00:00"},
        {"bool true", ole_variant(true), "1"},
        {"bool false", ole_variant(false), "0"},
        {"I1 as a character", i1, "A"},
        {"I2", ole_variant(std::int16_t(-5)), "-5"},
        {"I4", ole_variant(std::int32_t(-2147483647 - 1)), "-2147483648"},
        {"UI1", ole_variant(std::uint8_t(200)), "200"},
        {"UI4", ui4, "4000000000"},
        {"R4", ole_variant(1.5f), "1.500000e+00"},
        {"R8", ole_variant(-2.75), "-2.750000000000000e+00"},
        {"decimal", ole_variant(half), "-0.5"},
        {"currency", currency, "12.5"},
        {"bytes", ole_variant(std::span<const std::uint8_t>(three)), "0x01ABFF"},
        {"no bytes", ole_variant(std::span<const std::uint8_t>()), ""},
        {"empty", ole_variant(), ""},
        {"text with a NUL", ole_variant(std::string_view("a\0b", 3)), std::string("a\0b", 3)},
    };
    // Each failure names its case.
    for (const to_string_case& c : cases) EXPECT_EQ(c.value.to_string(), c.text) << c.name;
}

// Bytes past 0x50000 are left out of the text: 0x50007 bytes give "0x" plus two digits for each of
// the first 0x50000 bytes only.
TEST(ToString, ByteArrayTextIsCapped) {
    std::vector<std::uint8_t> bytes(0x50000 + 7, 0xAB);
    std::string text = ole_variant(std::span<const std::uint8_t>(bytes)).to_string();
    EXPECT_EQ(text.size(), 2u + 2u * 0x50000);
    EXPECT_EQ(text.substr(0, 6), "0xABAB");
}

// A DATE of 1e9 days lies past the convertible range, so to_string gives empty text and a trace
// line rather than throwing.
TEST(ToString, BadDateGivesEmptyTextAndTrace) {
    ole_test::trace_capture trace;
    ole_variant v;
    v.variant_ptr()->vt = VT_DATE;
    v.variant_ptr()->date = 1e9;
    EXPECT_EQ(v.to_string(), "");
    EXPECT_TRUE(trace.contains("Failed to convert VariantTime to SystemTime"));
}

TEST(ToLongAndBool, ByType) {
    ole_variant truth(true), lie(false), minus(-2.7), empty;
    ole_variant not_minus_one;
    not_minus_one.variant_ptr()->vt = VT_BOOL;
    not_minus_one.variant_ptr()->boolVal = 1;
    ole_variant ui2;
    ui2.variant_ptr()->vt = VT_UI2;
    ui2.variant_ptr()->uiVal = 65535;
    EXPECT_EQ(minus.to_long(), -2);
    EXPECT_EQ(ole_variant(2.7f).to_long(), 2);
    EXPECT_EQ(truth.to_long(), 1);
    EXPECT_EQ(not_minus_one.to_long(), 0);
    EXPECT_EQ(ui2.to_long(), 65535);
    EXPECT_EQ(empty.to_long(), 0);
    EXPECT_EQ(ole_variant(std::uint8_t(255)).to_long(), 255);

    EXPECT_TRUE(truth.to_bool());
    EXPECT_FALSE(lie.to_bool());
    EXPECT_FALSE(not_minus_one.to_bool());
    EXPECT_FALSE(empty.to_bool());
    EXPECT_TRUE(minus.to_bool());
    EXPECT_FALSE(ole_variant(0.0).to_bool());
    EXPECT_TRUE(ui2.to_bool());
}

// Text and dates have no integer or boolean reading; calling to_long or to_bool on them raises an
// assertion report, each from its own check.
TEST(ToLongAndBool, OtherTypesAreAssertionReports) {
    ole_variant text("1");
    ole_test::expect_assertion([&] { text.to_long(); }, "ole_var", 293);
    ole_test::expect_assertion([&] { text.to_bool(); }, "ole_var", 269);
    ole_variant date(calendar(2003, 8, 1));
    ole_test::expect_assertion([&] { date.to_long(); }, "ole_var", 293);
}

// Zero year, month and day are the null date and give VT_EMPTY even with a time of noon; month 13
// is refused by the conversion and also gives VT_EMPTY. Each path leaves its own trace line.
TEST(DateConstructor, NullAndRefusedRecords) {
    ole_test::trace_capture trace;
    EXPECT_EQ(ole_variant(calendar(0, 0, 0, 12, 0, 0)).vartype(), VT_EMPTY);
    EXPECT_TRUE(trace.contains("Got NULL-date"));
    EXPECT_EQ(ole_variant(calendar(2003, 13, 1)).vartype(), VT_EMPTY);
    EXPECT_TRUE(trace.contains("Failed to convert SYSTEMTIME->VARIANT"));
    EXPECT_TRUE(trace.contains("Construct ole_variant from SYSTEMDATE"));
}

// Attaching bytes to a variant that already holds a byte array resizes the same SAFEARRAY instead
// of making a new one; an empty vector keeps the array type with zero size.
TEST(Binary, ReusesAndResizesTheArray) {
    const std::vector<std::uint8_t> three{1, 2, 3}, five{9, 8, 7, 6, 5}, none;
    ole_variant v{std::span<const std::uint8_t>(three)};
    SAFEARRAY* first = v.variant().parray;
    v.attach_binary(five);
    EXPECT_EQ(v.variant().parray, first);
    EXPECT_EQ(std::vector<std::uint8_t>(v.bytes().begin(), v.bytes().end()), five);
    EXPECT_EQ(v.to_string(), "0x0908070605");
    v.attach_binary(none);
    EXPECT_EQ(v.bytes().size(), 0u);
    EXPECT_EQ(v.vartype(), VT_ARRAY | VT_UI1);

    // Attaching bytes to a text variant switches its type to a byte array.
    ole_variant from_text("abc");
    from_text.attach_binary(three);
    EXPECT_EQ(from_text.vartype(), VT_ARRAY | VT_UI1);
    EXPECT_EQ(from_text.to_string(), "0x010203");
}

// Zero bytes are kept in both the array and its hex text.
TEST(Binary, KeepsNulBytesAndTracesTheSize) {
    ole_test::trace_capture trace;
    const std::vector<std::uint8_t> bytes{0, 0, 65, 0};
    ole_variant v{std::span<const std::uint8_t>(bytes)};
    EXPECT_EQ(v.to_string(), "0x00004100");
    EXPECT_TRUE(trace.contains("ole_variant::attach_binary(size=4)"));
}

// attach_string replaces a number or a byte array as well as earlier text.
TEST(Text, AttachReplacesAnyContent) {
    ole_variant v(std::int32_t(5));
    v.attach_string("first");
    v.attach_string("second, longer");
    EXPECT_EQ(v.vartype(), VT_BSTR);
    EXPECT_EQ(v.string_view(), "second, longer");
    // The string holds one byte per character of this text, so its byte length is 14, not twice
    // that.
    EXPECT_EQ(SysStringByteLen(v.variant().bstrVal), 14u);
    const std::vector<std::uint8_t> bytes{1};
    ole_variant b{std::span<const std::uint8_t>(bytes)};
    b.attach_string("x");
    EXPECT_EQ(b.to_string(), "x");
}

// A string literal must pick the text constructor rather than convert to bool through its pointer;
// the trace confirms that a real bool does reach the bool constructor.
TEST(Text, BoolConstructorIsNotChosenForLiterals) {
    EXPECT_EQ(ole_variant("abc").vartype(), VT_BSTR);
    ole_test::trace_capture trace;
    ole_variant t(true);
    EXPECT_TRUE(trace.contains("ole_variant::ctor from bool (1)"));
}

// A copy owns a separate string, so changing the original leaves it alone; a moved-from variant is
// left VT_EMPTY.
TEST(Copying, IsDeepAndMovingEmptiesTheSource) {
    ole_variant original("text");
    ole_variant copy(original);
    original.attach_string("changed");
    EXPECT_EQ(copy.to_string(), "text");
    EXPECT_NE(copy.variant().bstrVal, original.variant().bstrVal);

    ole_variant assigned;
    assigned = copy;
    const ole_variant& itself = assigned;  // through a reference, as a self-assignment happens
    assigned = itself;
    EXPECT_EQ(assigned.to_string(), "text");

    ole_variant moved(std::move(copy));
    EXPECT_EQ(moved.to_string(), "text");
    EXPECT_EQ(copy.vartype(), VT_EMPTY);

    const std::vector<std::uint8_t> bytes{4, 5};
    ole_variant binary{std::span<const std::uint8_t>(bytes)};
    // Byte arrays are copied too, so the copy keeps 0x0405 after the source is replaced.
    ole_variant binary_copy = binary;
    binary.attach_binary(std::vector<std::uint8_t>{7});
    EXPECT_EQ(binary_copy.to_string(), "0x0405");
}

// Numbers and their copies allocate nothing. A short text and its copy each allocate once, as does
// from_string to VT_BSTR, while numeric from_string allocates nothing. The test is skipped when a
// tool replaces operator new.
TEST(Allocation, NumbersAndShortTextsAllocateAtMostOnce) {
    if (!ole_test::allocations_can_be_counted()) GTEST_SKIP() << "operator new is replaced by a tool";
    {
        ole_test::allocation_counter count;
        ole_variant n(std::int32_t(42));
        ole_variant copy(n);
        ole_variant r(3.25);
        ole_variant copy_r = r;
        EXPECT_EQ(count.count(), 0u);
    }
    {
        ole_test::allocation_counter count;
        ole_variant t("short text");
        EXPECT_EQ(count.count(), 1u);
    }
    // Built outside any counter so that only the copy below is counted.
    ole_variant t("short text");
    {
        ole_test::allocation_counter count;
        ole_variant copy(t);
        EXPECT_EQ(count.count(), 1u);
    }
    {
        ole_test::allocation_counter count;
        ole_variant parsed = ole_variant::from_string("123456", VT_I4);
        ole_variant real = ole_variant::from_string("3.5", VT_R8);
        EXPECT_EQ(count.count(), 0u);
    }
    {
        ole_test::allocation_counter count;
        ole_variant text = ole_variant::from_string("a text value", VT_BSTR);
        EXPECT_EQ(count.count(), 1u);
    }
}

// Among the types checked, only VT_BSTR and VT_DATE count as quoted.
TEST(QuotedTypes, AreTextAndDate) {
    for (VARTYPE t : {VT_EMPTY, VT_I2, VT_I4, VT_R4, VT_R8, VT_CY, VT_BOOL, VT_DECIMAL, VT_BLOB})
        EXPECT_FALSE(ole_is_quoted_type(t)) << t;
    EXPECT_TRUE(ole_is_quoted_type(VT_BSTR));
    EXPECT_TRUE(ole_is_quoted_type(VT_DATE));
}

TEST(Exceptions, Messages) {
    EXPECT_STREQ(ole_type_exception().what(), "The operating type is not supported yet");
    EXPECT_STREQ(ole_cast_exception().what(), "Error while VARIANTARG type casting");
}

}  // namespace
