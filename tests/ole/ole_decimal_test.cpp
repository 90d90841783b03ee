/*
 * Tests DECIMAL parsing, formatting, conversion, rescaling and comparison. VarDecFromStr and
 * ole_decimal_from_text read text into a 96-bit magnitude with a sign and a scale.
 * ole_decimal_to_text and VarBstrFromDec write it back, and the Var*FromDec and VarDecFrom*
 * functions convert it to and from integers, doubles and currency. The cases pin the limits: a
 * magnitude of at most 2^96 − 1 = 79228162514264337593543950335, at most 28 fraction digits,
 * half-to-even rounding of extra digits, and DISP_E_OVERFLOW or DISP_E_TYPEMISMATCH for values too
 * large or text that is not a number.
 */
#include "ole/ole_decimal.hpp"

#include <gtest/gtest.h>

#include <string>

#include "ole/ole_bstr.hpp"

namespace {

struct parse_case {
    const char* text;
    HRESULT result;
    // The canonical text drops trailing zeros but scale keeps every digit written: "-1.50" gives
    // "-1.5" with scale 2, and "0.000" gives "0" with scale 3.
    const char* canonical;  // text of the number read (when result is S_OK)
    int scale;
};

TEST(DecimalFromText, Cases) {
    // A comma alone is read as the decimal point ("3,25"), but not together with a point
    // ("1,000.5"). An exponent moves the scale: "1.5E-3" is 15 at scale 4, so 0.0015. "...334.5"
    // rounds to the even ...334, while "...335.5" would round past the maximum and overflows.
    const parse_case cases[] = {
        {"0", S_OK, "0", 0},
        {"  42  ", S_OK, "42", 0},
        {"+42", S_OK, "42", 0},
        {"-1.50", S_OK, "-1.5", 2},
        {"3,25", S_OK, "3.25", 2},
        {".5", S_OK, "0.5", 1},
        {"5.", S_OK, "5", 0},
        {"1e3", S_OK, "1000", 0},
        {"1.5E-3", S_OK, "0.0015", 4},
        {"-0", S_OK, "0", 0},
        {"0.000", S_OK, "0", 3},
        // The largest magnitude, and the 28-digit fractions.
        {"79228162514264337593543950335", S_OK, "79228162514264337593543950335", 0},
        {"-79228162514264337593543950335", S_OK, "-79228162514264337593543950335", 0},
        {"0.0000000000000000000000000001", S_OK, "0.0000000000000000000000000001", 28},
        {"7.9228162514264337593543950335", S_OK, "7.9228162514264337593543950335", 28},
        // Digits beyond what fits are rounded half to even.
        {"0.00000000000000000000000000005", S_OK, "0", 28},
        {"0.00000000000000000000000000015", S_OK, "0.0000000000000000000000000002", 28},
        {"1.00000000000000000000000000005", S_OK, "1", 28},
        {"1.000000000000000000000000000051", S_OK, "1.0000000000000000000000000001", 28},
        {"79228162514264337593543950334.5", S_OK, "79228162514264337593543950334", 0},
        {"79228162514264337593543950335.4", S_OK, "79228162514264337593543950335", 0},
        // Too large, or not a number at all.
        {"79228162514264337593543950336", DISP_E_OVERFLOW, "", 0},
        {"1e29", DISP_E_OVERFLOW, "", 0},
        {"79228162514264337593543950335.5", DISP_E_OVERFLOW, "", 0},
        {"", DISP_E_TYPEMISMATCH, "", 0},
        {"   ", DISP_E_TYPEMISMATCH, "", 0},
        {"-", DISP_E_TYPEMISMATCH, "", 0},
        {"1.2.3", DISP_E_TYPEMISMATCH, "", 0},
        {"1,000.5", DISP_E_TYPEMISMATCH, "", 0},
        {"12abc", DISP_E_TYPEMISMATCH, "", 0},
        {"1e", DISP_E_TYPEMISMATCH, "", 0},
        {"0x10", DISP_E_TYPEMISMATCH, "", 0},
    };
    // canonical and scale are checked only when the parse succeeded.
    for (const parse_case& c : cases) {
        DECIMAL d{};
        HRESULT hr = VarDecFromStr(c.text, LOCALE_SYSTEM_DEFAULT, 0, &d);
        EXPECT_EQ(hr, c.result) << "'" << c.text << "'";
        if (hr == S_OK) {
            EXPECT_EQ(ole_decimal_to_text(d), c.canonical) << "'" << c.text << "'";
            EXPECT_EQ(d.scale, c.scale) << "'" << c.text << "'";
        }
    }
}

// For every split of the digits that leaves at most DECIMAL_MAX_SCALE fraction digits, both signs
// must come back unchanged through VarDecFromStr and VarBstrFromDec. None of the digit strings
// ends in zero, so there are no trailing zeros that formatting could drop.
TEST(DecimalText, RoundTripsAtTheDigitLimit) {
    // 28 and 29 significant digits at every position of the decimal point.
    const std::string digits28 = "1234567890123456789012345678";
    const std::string digits29 = "79228162514264337593543950335";
    for (const std::string& digits : {digits28, digits29, std::string("9999999999999999999999999999")}) {
        for (std::size_t point = 1; point <= digits.size(); ++point) {
            if (digits.size() - point > DECIMAL_MAX_SCALE) continue;
            std::string text = digits.substr(0, point);
            if (point < digits.size()) text += "." + digits.substr(point);
            for (const std::string& signed_text : {text, "-" + text}) {
                DECIMAL d{};
                ASSERT_EQ(VarDecFromStr(signed_text.c_str(), LOCALE_USER_DEFAULT, 0, &d), S_OK) << signed_text;
                ole_bstr back;
                ASSERT_EQ(VarBstrFromDec(&d, LOCALE_USER_DEFAULT, 0, back.out()), S_OK);
                EXPECT_EQ(back.view(), signed_text);
            }
        }
    }
}

TEST(DecimalText, WholeNumbersOfEveryLength) {
    std::string text;
    for (int n = 1; n <= 28; ++n) {
        // Each digit is n % 10, with 0 replaced by 1, so the text never contains a zero: after ten
        // steps it is "1234567891".
        text += static_cast<char>('0' + n % 10 + (n % 10 == 0 ? 1 : 0));
        DECIMAL d{};
        ASSERT_EQ(ole_decimal_from_text(text, d), S_OK);
        EXPECT_EQ(ole_decimal_to_text(d), text);
    }
}

TEST(DecimalConversions, Integers) {
    DECIMAL d{};
    // INT64_MIN and UINT64_MAX round-trip exactly; UINT64_MAX does not fit a signed 64-bit
    // integer, so VarI8FromDec overflows.
    ASSERT_EQ(VarDecFromI8(INT64_MIN, &d), S_OK);
    EXPECT_EQ(ole_decimal_to_text(d), "-9223372036854775808");
    LONGLONG back = 0;
    ASSERT_EQ(VarI8FromDec(&d, &back), S_OK);
    EXPECT_EQ(back, INT64_MIN);
    ASSERT_EQ(VarDecFromUI8(UINT64_MAX, &d), S_OK);
    EXPECT_EQ(ole_decimal_to_text(d), "18446744073709551615");
    EXPECT_EQ(VarI8FromDec(&d, &back), DISP_E_OVERFLOW);
    ULONGLONG ub = 0;
    ASSERT_EQ(VarUI8FromDec(&d, &ub), S_OK);
    EXPECT_EQ(ub, UINT64_MAX);

    // Fractions round half to even.
    const std::pair<const char*, LONGLONG> rounding[] = {
        {"2.5", 2}, {"3.5", 4}, {"-2.5", -2}, {"2.51", 3}, {"-0.4", 0}};
    // Exact halves go to the even neighbour (2.5 to 2, 3.5 to 4, -2.5 to -2), anything above a
    // half rounds away (2.51 to 3), and -0.4 gives 0.
    for (const auto& [text, expected] : rounding) {
        ASSERT_EQ(ole_decimal_from_text(text, d), S_OK);
        ASSERT_EQ(VarI8FromDec(&d, &back), S_OK);
        EXPECT_EQ(back, expected) << text;
    }
}

TEST(DecimalConversions, DoublesAndCurrency) {
    DECIMAL d{};
    ASSERT_EQ(VarDecFromR8(3.5, &d), S_OK);
    EXPECT_EQ(ole_decimal_to_text(d), "3.5");
    ASSERT_EQ(VarDecFromR8(0.1, &d), S_OK);
    EXPECT_EQ(ole_decimal_to_text(d), "0.1");  // 15 significant digits, as OLE keeps
    ASSERT_EQ(VarDecFromR8(-1234567.875, &d), S_OK);
    EXPECT_EQ(ole_decimal_to_text(d), "-1234567.875");
    // 1e300 is far above the largest magnitude a DECIMAL can hold.
    EXPECT_EQ(VarDecFromR8(1e300, &d), DISP_E_OVERFLOW);
    double r = 0;
    ASSERT_EQ(ole_decimal_from_text("-12345.678", d), S_OK);
    ASSERT_EQ(VarR8FromDec(&d, &r), S_OK);
    EXPECT_DOUBLE_EQ(r, -12345.678);

    CY cy;
    ASSERT_EQ(ole_decimal_from_text("12.34565", d), S_OK);
    ASSERT_EQ(VarCyFromDec(&d, &cy), S_OK);
    // CY stores the value times 10000: 12.34565 becomes 123456.5 units, and the half rounds to the
    // even 123456.
    EXPECT_EQ(cy.int64, 123456);  // 12.3456|5 rounds to even
    ole_bstr text;
    ASSERT_EQ(VarBstrFromCy(cy, LOCALE_USER_DEFAULT, 0, text.out()), S_OK);
    EXPECT_EQ(text.view(), "12.3456");
    ASSERT_EQ(ole_decimal_from_text("1e20", d), S_OK);
    // 1e20 times 10000 is 1e24, beyond the roughly 9.2e18 a 64-bit CY can hold.
    EXPECT_EQ(VarCyFromDec(&d, &cy), DISP_E_OVERFLOW);
}

// Raising the scale is exact and returns S_OK. Lowering it rounds and returns S_FALSE: 1.25 at
// scale 1 becomes 1.2, half to even. Raising the scale of the maximum would need 10 times a
// magnitude that already fills 96 bits, so it overflows and leaves d as it was.
TEST(DecimalRescale, ExactRoundedAndOverflowing) {
    DECIMAL d{};
    ASSERT_EQ(ole_decimal_from_text("1.5", d), S_OK);
    EXPECT_EQ(ole_decimal_rescale(d, 4), S_OK);
    EXPECT_EQ(d.scale, 4);
    EXPECT_EQ(ole_decimal_to_text(d), "1.5");
    ASSERT_EQ(ole_decimal_from_text("1.25", d), S_OK);
    EXPECT_EQ(ole_decimal_rescale(d, 1), S_FALSE);
    EXPECT_EQ(ole_decimal_to_text(d), "1.2");
    ASSERT_EQ(ole_decimal_from_text("79228162514264337593543950335", d), S_OK);
    EXPECT_EQ(ole_decimal_rescale(d, 1), DISP_E_OVERFLOW);
    EXPECT_EQ(ole_decimal_to_text(d), "79228162514264337593543950335");
}

// Only the sign of the result is checked. Equal values at different scales, and -0 against 0.00,
// compare as 0; the magnitudes are compared after the scales are taken into account.
TEST(DecimalCompare, ComparesNumbersNotRepresentations) {
    auto dec = [](const char* text) {
        DECIMAL d{};
        EXPECT_EQ(ole_decimal_from_text(text, d), S_OK) << text;
        return d;
    };
    EXPECT_EQ(ole_decimal_compare(dec("1.50"), dec("1.5")), 0);
    EXPECT_EQ(ole_decimal_compare(dec("-0"), dec("0.00")), 0);
    EXPECT_LT(ole_decimal_compare(dec("-1"), dec("0.0001")), 0);
    EXPECT_GT(ole_decimal_compare(dec("79228162514264337593543950335"), dec("7.9228162514264337593543950335")), 0);
    EXPECT_LT(ole_decimal_compare(dec("-79228162514264337593543950335"), dec("-0.0000000000000000000000000001")), 0);
}

}  // namespace
