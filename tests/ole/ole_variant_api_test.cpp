/*
 * Tests the BSTR, SAFEARRAY and VARIANT functions of the variant layer, together with the ole_bstr
 * and ole_variant holders. BSTRs here hold bytes with a stored length and two zero bytes after the
 * text. The SafeArray test covers bounds, locking, resizing and copying. The variant tests check
 * that copy and clear take and drop ownership of strings and object references, and they
 * table-drive VariantChangeType across types. The helpers number and text build source variants,
 * and as_text turns any result into text so each case needs one comparison.
 */
#include "ole/ole_variant_api.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ole/ole_bstr.hpp"
#include "ole/ole_misc.hpp"
#include "ole/ole_variant.hpp"

namespace {

TEST(Bstr, HoldsBytesWithTheirLength) {
    const char text[] = "a\0\xC3\xA9z";  // embedded NUL and a two-byte UTF-8 letter
    // Five bytes, counting the embedded NUL, which is kept because the length is stored.
    // SysStringLen then reports the same 5 as the byte length.
    BSTR b = SysAllocStringByteLen(text, 5);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringByteLen(b), 5u);
    EXPECT_EQ(SysStringLen(b), 5u);
    EXPECT_EQ(std::memcmp(b, text, 5), 0);
    EXPECT_EQ(b[5], 0);  // two zero bytes follow the text
    EXPECT_EQ(b[6], 0);
    EXPECT_EQ(ole_bstr_view(b), std::string_view(text, 5));
    // Reallocating to a shorter text terminates it right after the new length.
    EXPECT_TRUE(SysReAllocStringLen(&b, "xy", 2));
    EXPECT_EQ(ole_bstr_view(b), "xy");
    EXPECT_EQ(b[2], 0);
    SysFreeString(b);

    // A null source with a length allocates that many zero bytes.
    BSTR zeros = SysAllocStringByteLen(nullptr, 3);
    EXPECT_EQ(ole_bstr_view(zeros), std::string_view("\0\0\0", 3));
    SysFreeString(zeros);
    // A null text allocates nothing, the length of a null BSTR is 0, and freeing null does
    // nothing.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);
}

// The block is kept while the new length fits the first allocation of 6 bytes: first 3, then 6.
// The 13-byte text needs a new block.
TEST(Bstr, ReallocationKeepsTheBlockWhileTheTextFits) {
    BSTR b = SysAllocStringByteLen("abcdef", 6);
    const BSTR block = b;
    // Shorter, then back to the first length: the same block, terminated after each text.
    ASSERT_TRUE(SysReAllocStringLen(&b, "xyz", 3));
    EXPECT_EQ(b, block);
    EXPECT_EQ(ole_bstr_view(b), "xyz");
    EXPECT_EQ(b[3], 0);
    EXPECT_EQ(b[4], 0);
    ASSERT_TRUE(SysReAllocStringLen(&b, "123456", 6));
    EXPECT_EQ(b, block);
    EXPECT_EQ(ole_bstr_view(b), "123456");
    // A text taken from inside the block itself.
    ASSERT_TRUE(SysReAllocStringLen(&b, b + 2, 4));
    EXPECT_EQ(ole_bstr_view(b), "3456");
    // Longer than the block: a new one, with the whole text.
    ASSERT_TRUE(SysReAllocStringLen(&b, "a longer text", 13));
    EXPECT_EQ(ole_bstr_view(b), "a longer text");
    EXPECT_EQ(b[13], 0);
    SysFreeString(b);

    // A variant refilled with texts of any length holds each of them exactly.
    ole_variant v(std::string_view("first value"));
    // Each length is covered, including the empty text and one longer than the first value.
    for (const std::string_view text : {"", "second", "x", "a third, longer value", "4th"}) {
        v.attach_string(text);
        EXPECT_EQ(v.string_view(), text);
    }
}

TEST(Bstr, Holder) {
    ole_bstr empty;
    EXPECT_TRUE(empty.is_null());
    EXPECT_STREQ(empty.c_str(), "");
    ole_bstr text("Grüße");
    EXPECT_EQ(text.view(), "Grüße");
    // "Grüße" takes 7 bytes in UTF-8: three one-byte letters plus two bytes each for ü and ß.
    EXPECT_EQ(SysStringByteLen(text.get()), 7u);
    ole_bstr copy = text;
    // A copy allocates its own block rather than sharing the source's.
    EXPECT_NE(copy.get(), text.get());
    EXPECT_STREQ(copy.c_str(), "Grüße");
    // out() frees the held string before handing out its slot, so filling the slot leaks nothing.
    BSTR* slot = copy.out();  // frees what it held
    EXPECT_EQ(*slot, nullptr);
    *slot = SysAllocString("new");
    EXPECT_EQ(copy.str(), "new");
    ole_bstr moved = std::move(copy);
    // A moved-from holder is null.
    EXPECT_TRUE(copy.is_null());
    EXPECT_EQ(moved.str(), "new");
}

TEST(SafeArray, OneDimensionalBytes) {
    // A vector of four bytes with lower bound 0, so the upper bound is 3; asking for dimension 2
    // gives DISP_E_BADINDEX.
    SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, 0, 4);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(SafeArrayGetDim(a), 1u);
    EXPECT_EQ(SafeArrayGetElemsize(a), 1u);
    LONG lower = -1, upper = -1;
    EXPECT_EQ(SafeArrayGetLBound(a, 1, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(a, 1, &upper), S_OK);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 3);
    EXPECT_EQ(SafeArrayGetUBound(a, 2, &upper), DISP_E_BADINDEX);
    VARTYPE vt = 0;
    EXPECT_EQ(SafeArrayGetVartype(a, &vt), S_OK);
    EXPECT_EQ(vt, VT_UI1);

    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(a, &data), S_OK);
    std::memcpy(data, "\1\2\3\4", 4);
    // While the data is accessed, the array is locked: both destroy and redim fail with
    // DISP_E_ARRAYISLOCKED.
    EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
    SAFEARRAYBOUND bigger{4096, 0};
    EXPECT_EQ(SafeArrayRedim(a, &bigger), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnaccessData(a), S_OK);
    // The second unaccess has no access left to end, so it fails with E_UNEXPECTED.
    EXPECT_EQ(SafeArrayUnaccessData(a), E_UNEXPECTED);

    // Growing keeps the elements and zeroes the new ones; shrinking back keeps the first ones.
    ASSERT_EQ(SafeArrayRedim(a, &bigger), S_OK);
    const auto* bytes = static_cast<const unsigned char*>(a->pvData);
    EXPECT_EQ(bytes[3], 4);
    EXPECT_EQ(bytes[4], 0);
    EXPECT_EQ(bytes[4095], 0);
    SAFEARRAYBOUND two{2, 0};
    ASSERT_EQ(SafeArrayRedim(a, &two), S_OK);
    // pvData is read again after resizing, since the data may have moved to a new block.
    bytes = static_cast<const unsigned char*>(a->pvData);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 2);
    SafeArrayGetUBound(a, 1, &upper);
    EXPECT_EQ(upper, 1);

    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(a, &copy), S_OK);
    EXPECT_NE(copy->pvData, a->pvData);
    EXPECT_EQ(std::memcmp(copy->pvData, "\1\2", 2), 0);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
    EXPECT_EQ(SafeArrayDestroy(a), S_OK);

    SAFEARRAYBOUND bounds[2] = {{1, 0}, {1, 0}};
    // Judging by these expectations, this layer creates only one-dimensional arrays, and no arrays
    // of VT_BSTR.
    EXPECT_EQ(SafeArrayCreate(VT_UI1, 2, bounds), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(VT_BSTR, 0, 1), nullptr);
}

// A minimal object whose reference count shows what variant copy, change and clear do to held
// interfaces.
struct counted final : ole_object<IDispatch> {};

// The object's references climb from the test's own (1) to the dispatch variant's (2), the copy's
// (3) and the VT_UNKNOWN conversion's (4). Each of the three clears drops one, and the test's last
// Release returns 0.
TEST(Variant, CopyAndClearOwnWhatTheyHold) {
    VARIANT text, copy;
    VariantInit(&text);
    VariantInit(&copy);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString("abc");
    ASSERT_EQ(VariantCopy(&copy, &text), S_OK);
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    EXPECT_EQ(ole_bstr_view(copy.bstrVal), "abc");
    EXPECT_EQ(VariantClear(&copy), S_OK);
    EXPECT_EQ(copy.vt, VT_EMPTY);

    auto* object = new counted;
    object->AddRef();
    VARIANT dispatch;
    VariantInit(&dispatch);
    dispatch.vt = VT_DISPATCH;
    dispatch.pdispVal = object;
    object->AddRef();
    ASSERT_EQ(VariantCopy(&copy, &dispatch), S_OK);
    EXPECT_EQ(ole_ref_count(object), 3u);
    VARIANT unknown;
    VariantInit(&unknown);
    ASSERT_EQ(VariantChangeType(&unknown, &dispatch, 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(ole_ref_count(object), 4u);
    VariantClear(&unknown);
    VariantClear(&copy);
    VariantClear(&dispatch);
    EXPECT_EQ(object->Release(), 0u);

    VARIANT bad;
    VariantInit(&bad);
    bad.vt = VT_BLOB;
    // VT_BLOB is rejected by both clear and copy with DISP_E_BADVARTYPE.
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantCopy(&copy, &bad), DISP_E_BADVARTYPE);
    VariantClear(&text);
}

// Builds a variant of the given numeric type from a double. An unsupported type fails the test and
// leaves the value field unset.
VARIANT number(VARTYPE vt, double value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    switch (vt) {
    case VT_I2: v.iVal = static_cast<SHORT>(value); break;
    case VT_I4: v.lVal = static_cast<LONG>(value); break;
    case VT_R4: v.fltVal = static_cast<float>(value); break;
    case VT_R8: v.dblVal = value; break;
    case VT_DATE: v.date = value; break;
    case VT_BOOL: v.boolVal = value != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_UI1: v.bVal = static_cast<BYTE>(value); break;
    default: ADD_FAILURE() << "no rule for " << vt;
    }
    return v;
}

// The variant owns the allocated BSTR, so its caller must clear it; the change-type loop does so
// for every case.
VARIANT text(const char* t) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(t);
    return v;
}

// The text form of any result, for one comparison per case.
std::string as_text(const VARIANT& v) {
    // Converts into a separate variant so the source is not touched, and returns "?" when the
    // conversion fails.
    VARIANT t;
    VariantInit(&t);
    if (FAILED(VariantChangeType(&t, &v, 0, VT_BSTR))) return "?";
    std::string s(ole_bstr_view(t.bstrVal));
    VariantClear(&t);
    return s;
}

struct change_case {
    VARIANT source;
    VARTYPE target;
    HRESULT result;
    // The expected result in as_text form; it is compared only when result is a success code.
    const char* value;
};

TEST(Variant, ChangeType) {
    // Booleans read as -1 for true, both from "True" and from any nonzero number. Date text is not
    // parsed and gives DISP_E_TYPEMISMATCH. Day 37834 shows as 2003-08-01, and 0.25 of a day is
    // 06:00:00. CY keeps four decimals, so 1234.56789 becomes 1234.5679. 200 does not fit VT_I1,
    // whose maximum is 127.
    const change_case cases[] = {
        {text("5"), VT_I4, S_OK, "5"},
        {text(" -12 "), VT_I2, S_OK, "-12"},
        {text("40000"), VT_I2, DISP_E_OVERFLOW, ""},
        {text("2.5"), VT_I4, S_OK, "2"},  // half to even
        {text("3.5"), VT_I4, S_OK, "4"},
        {text("3,5"), VT_R8, S_OK, "3.5"},
        {text("1e300"), VT_R8, S_OK, "1E+300"},
        {text("abc"), VT_I4, DISP_E_TYPEMISMATCH, ""},
        {text(""), VT_I4, DISP_E_TYPEMISMATCH, ""},
        {text("True"), VT_BOOL, S_OK, "-1"},
        {text("0"), VT_BOOL, S_OK, "0"},
        {text("2003-08-01"), VT_DATE, DISP_E_TYPEMISMATCH, ""},
        {text("12.345"), VT_CY, S_OK, "12.345"},
        {text("-256"), VT_UI1, DISP_E_OVERFLOW, ""},
        {text("99999999999999999999"), VT_I8, DISP_E_OVERFLOW, ""},
        {text("18446744073709551615"), VT_UI8, S_OK, "18446744073709551615"},
        {text("x"), VT_BLOB, DISP_E_BADVARTYPE, ""},
        {number(VT_R8, 2.5), VT_I2, S_OK, "2"},
        {number(VT_R8, -2.5), VT_I4, S_OK, "-2"},
        {number(VT_R8, 1e10), VT_I4, DISP_E_OVERFLOW, ""},
        {number(VT_R8, 0.1), VT_R4, S_OK, "0.1"},
        {number(VT_R8, 1e39), VT_R4, DISP_E_OVERFLOW, ""},
        {number(VT_I4, -1), VT_UI4, DISP_E_OVERFLOW, ""},
        {number(VT_I4, 300), VT_UI1, DISP_E_OVERFLOW, ""},
        {number(VT_I4, 7), VT_BOOL, S_OK, "-1"},
        {number(VT_BOOL, 1), VT_I4, S_OK, "-1"},
        {number(VT_I4, 37834), VT_DATE, S_OK, "2003-08-01"},
        {number(VT_DATE, 0.25), VT_BSTR, S_OK, "06:00:00"},
        {number(VT_DATE, -1.25), VT_R8, S_OK, "-1.25"},
        {number(VT_R8, 3e6), VT_DATE, DISP_E_OVERFLOW, ""},
        {number(VT_R8, 1234.5678), VT_DECIMAL, S_OK, "1234.5678"},
        {number(VT_R8, 1234.56789), VT_CY, S_OK, "1234.5679"},
        {number(VT_R4, 0.5), VT_BSTR, S_OK, "0.5"},
        {number(VT_UI1, 200), VT_I1, DISP_E_OVERFLOW, ""},
    };
    for (const change_case& c : cases) {
        VARIANT result;
        VariantInit(&result);
        HRESULT hr = VariantChangeType(&result, &c.source, 0, c.target);
        std::string source_text = as_text(c.source);
        EXPECT_EQ(hr, c.result) << source_text << " -> " << c.target;
        if (SUCCEEDED(hr)) {
            EXPECT_EQ(result.vt, c.target) << source_text;
            EXPECT_EQ(as_text(result), c.value) << source_text << " -> " << c.target;
        } else {
            EXPECT_EQ(result.vt, VT_EMPTY) << source_text;
        }
        VariantClear(&result);
        // The const_cast is needed because the table is const; clearing frees the BSTRs that
        // text() allocated.
        VariantClear(const_cast<VARIANT*>(&c.source));
    }
}

TEST(Variant, ChangeTypeInPlaceAndBoolTexts) {
    VARIANT v = text("7");
    // Converting in place replaces the source with the result.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 7);
    VARIANT failed = text("x");
    EXPECT_EQ(VariantChangeType(&failed, &failed, 0, VT_I4), DISP_E_TYPEMISMATCH);
    // A failed in-place change leaves the source as it was, so it still holds its BSTR and still
    // has to be cleared.
    EXPECT_EQ(failed.vt, VT_BSTR);  // left as it was
    VariantClear(&failed);

    VARIANT b = number(VT_BOOL, 1), t;
    VariantInit(&t);
    // VARIANT_ALPHABOOL gives "True" where the default form is "-1".
    ASSERT_EQ(VariantChangeType(&t, &b, VARIANT_ALPHABOOL, VT_BSTR), S_OK);
    EXPECT_EQ(ole_bstr_view(t.bstrVal), "True");
    VariantClear(&t);

    DECIMAL d{};
    ASSERT_EQ(ole_decimal_from_text("-79228162514264337593543950335", d), S_OK);
    VARIANT dec;
    VariantInit(&dec);
    dec.decVal = d;
    dec.vt = VT_DECIMAL;
    EXPECT_EQ(as_text(dec), "-79228162514264337593543950335");
    VARIANT r;
    VariantInit(&r);
    ASSERT_EQ(VariantChangeType(&r, &dec, 0, VT_R8), S_OK);
    EXPECT_DOUBLE_EQ(r.dblVal, -7.9228162514264337593543950335e28);
    // The magnitude, about 7.92e28, far exceeds the 64-bit range, while the double conversion
    // above only loses precision.
    EXPECT_EQ(VariantChangeType(&r, &dec, 0, VT_I8), DISP_E_OVERFLOW);
}

}  // namespace
