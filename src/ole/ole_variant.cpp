/*
 * Implements ole_variant, an owning wrapper around the VARIANT in v_: constructors and
 * attach_string/attach_binary set the type tag and payload, to_bool, to_long and to_string read it
 * back, and from_string parses text into a requested type. Copying, moving and destruction skip
 * the platform's VariantCopy and VariantClear for plain numeric values and use them for texts,
 * interfaces and arrays. A text or byte array already held is reused in place when replaced, so a
 * value refilled row after row avoids fresh allocations. Unsupported types end in assertion
 * reports or an ole_type_exception.
 */
#include "ole/ole_variant.hpp"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

#include "ole/ole_date.hpp"
#include "tk/tk_log.hpp"
#include "tk/tk_nocase.hpp"
#include "tk/tk_sites.hpp"
#include "tk/tk_text.hpp"

namespace {

constexpr VARTYPE byte_array = VT_ARRAY | VT_UI1;
// The most bytes of a byte array to_string renders, so that one value's text stays below
// 640 KiB.
constexpr std::size_t max_rendered_bytes = 0x50000;

// Numbers, dates and the like: copied by their bits, nothing to release.
bool owns_nothing(VARTYPE vt) {
    // Types up to VT_DECIMAL and VT_I1 through VT_UINT count as plain, minus texts, interfaces and
    // anything flagged as array or by-reference; those others must go through VariantCopy and
    // VariantClear.
    return vt != VT_BSTR && vt != VT_UNKNOWN && vt != VT_DISPATCH && !(vt & (VT_ARRAY | VT_BYREF)) &&
           (vt <= VT_DECIMAL || (vt >= VT_I1 && vt <= VT_UINT));
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// C atoi/strtol reading: leading white space, optional sign, digits; 0 when none. Values
// beyond 64 bits saturate (strtol's rule); callers narrow the result as they need.
long long leading_integer(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_blank(text[i])) ++i;
    bool minus = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) minus = text[i++] == '-';
    unsigned long long value = 0;
    bool saturated = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        unsigned digit = static_cast<unsigned>(text[i] - '0');
        // Tests whether value * 10 + digit would exceed 64 bits; once saturated, the remaining
        // digits are still consumed but no longer change value.
        if (value > (std::numeric_limits<unsigned long long>::max() - digit) / 10) saturated = true;
        else value = value * 10 + digit;
    }
    constexpr unsigned long long max_positive = std::numeric_limits<long long>::max();
    // A minus allows one more than the largest positive magnitude; 0 - value wraps modulo 2^64, so
    // 9223372036854775808 gives the smallest long long and 5 gives -5.
    if (minus)
        return (saturated || value > max_positive + 1) ? std::numeric_limits<long long>::min()
                                                       : static_cast<long long>(0 - value);
    return (saturated || value > max_positive) ? std::numeric_limits<long long>::max() : static_cast<long long>(value);
}

// C atof reading, with the full stop as decimal point whatever the process locale: leading
// white space, optional sign, a decimal number with optional exponent; 0 when none.
double leading_number(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_blank(text[i])) ++i;
    bool minus = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) minus = text[i++] == '-';
    double value = 0;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    // The sign was taken above and from_chars takes none, so a second sign such as "+-5" leaves 0.
    if (first < last && *first != '+' && *first != '-') {
        auto result = std::from_chars(first, last, value, std::chars_format::general);
        if (result.ec == std::errc::result_out_of_range) {
            // from_chars leaves the value alone; atof gives the overflowed or underflowed limit.
            std::string copy(first, static_cast<std::size_t>(result.ptr - first));
            // strtod re-reads only the characters from_chars matched.
            value = std::strtod(copy.c_str(), nullptr);
        } else if (result.ec != std::errc()) {
            // No number at the start reads as 0.
            value = 0;
        }
    }
    return minus ? -value : value;
}

}  // namespace

ole_variant::ole_variant(const ole_variant& other) {
    // Plain values are copied bit for bit; the rest need VariantCopy, which clears its destination
    // first, hence VariantInit before it.
    if (owns_nothing(other.v_.vt)) {
        v_ = other.v_;
        return;
    }
    VariantInit(&v_);
    if (FAILED(VariantCopy(&v_, &other.v_))) throw std::bad_alloc();
}

// The source is reset to VT_EMPTY so its destructor releases nothing the new value now owns.
ole_variant::ole_variant(ole_variant&& other) noexcept : v_(other.v_) { VariantInit(&other.v_); }

ole_variant& ole_variant::operator=(const ole_variant& other) {
    // The self check keeps VariantCopy from clearing the source before reading it; VariantCopy
    // releases the old content of v_ itself.
    if (this != &other) {
        if (FAILED(VariantCopy(&v_, &other.v_))) throw std::bad_alloc();
    }
    return *this;
}

ole_variant& ole_variant::operator=(ole_variant&& other) noexcept {
    if (this != &other) {
        // Releases what this value held before taking the other's bits.
        clear();
        v_ = other.v_;
        VariantInit(&other.v_);
    }
    return *this;
}

ole_variant::~ole_variant() {
    if (!owns_nothing(v_.vt)) VariantClear(&v_);
}

void ole_variant::clear() noexcept {
    // Both branches leave v_ as VT_EMPTY.
    if (owns_nothing(v_.vt)) VariantInit(&v_);
    else VariantClear(&v_);
}

ole_variant::ole_variant(bool value) {
    VariantInit(&v_);
    TK_LOG(1, "ole_variant::ctor from bool (%d)", value ? 1 : 0);
    v_.vt = VT_BOOL;
    // VARIANT_TRUE is the only true value the readers accept: to_bool, to_long and to_string
    // compare against it exactly.
    v_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

ole_variant::ole_variant(std::uint8_t value) {
    VariantInit(&v_);
    v_.vt = VT_UI1;
    v_.bVal = value;
}

ole_variant::ole_variant(std::int16_t value) {
    VariantInit(&v_);
    v_.vt = VT_I2;
    v_.iVal = value;
}

ole_variant::ole_variant(std::int32_t value) {
    VariantInit(&v_);
    v_.vt = VT_I4;
    v_.lVal = value;
}

ole_variant::ole_variant(std::int64_t value) {
    VariantInit(&v_);
    v_.vt = VT_I8;
    v_.llVal = value;
}

ole_variant::ole_variant(float value) {
    VariantInit(&v_);
    v_.vt = VT_R4;
    v_.fltVal = value;
}

ole_variant::ole_variant(double value) {
    VariantInit(&v_);
    v_.vt = VT_R8;
    v_.dblVal = value;
}

ole_variant::ole_variant(const SYSTEMTIME& date) {
    VariantInit(&v_);
    TK_LOG(1, "Construct ole_variant from SYSTEMDATE");
    // A zero year, month and day is the null date and, like a failed conversion below, leaves the
    // value VT_EMPTY.
    if (date.wYear == 0 && date.wMonth == 0 && date.wDay == 0) {
        TK_LOG(1, "Got NULL-date");
        return;
    }
    DATE converted = 0;
    if (!SystemTimeToVariantTime(&date, &converted)) {
        TK_LOG(2, "Failed to convert SYSTEMTIME->VARIANT");
        return;
    }
    v_.vt = VT_DATE;
    v_.date = converted;
}

ole_variant::ole_variant(const DECIMAL& value) {
    VariantInit(&v_);
    TK_LOG(1, "Construct ole_variant from DECIMAL");
    // Assigning the DECIMAL writes its wReserved over vt, so vt is set afterwards.
    v_.decVal = value;
    v_.vt = VT_DECIMAL;  // the DECIMAL's reserved word is the type field
}

ole_variant::ole_variant(std::string_view text) {
    VariantInit(&v_);
    attach_string(text);
}

ole_variant::ole_variant(std::span<const std::uint8_t> bytes) {
    VariantInit(&v_);
    attach_binary(bytes);
}

void ole_variant::attach_string(std::string_view text) {
    TK_LOG(1, "ole_variant::attach_string('%.*s')", static_cast<int>(text.size()), text.data());
    // A value already holding a text keeps its BSTR; any other content is released and a null BSTR
    // makes the call below allocate.
    if (v_.vt != VT_BSTR) {
        clear();
        v_.vt = VT_BSTR;
        v_.bstrVal = nullptr;
    }
    // A text that fits the one held takes its block: a value replaced row after row allocates once.
    if (!SysReAllocStringLen(&v_.bstrVal, text.data(), static_cast<UINT>(text.size()))) {
        // On allocation failure the value is reset to VT_EMPTY before the assertion report.
        SysFreeString(v_.bstrVal);
        v_.bstrVal = nullptr;
        v_.vt = VT_EMPTY;
        tk_assert_fail(tk_site::ole_var_528);
    }
}

void ole_variant::attach_binary(std::span<const std::uint8_t> bytes) {
    TK_LOG(1, "ole_variant::attach_binary(size=%d)", static_cast<int>(bytes.size()));
    const ULONG count = static_cast<ULONG>(bytes.size());
    // A one-dimensional byte array already held is resized in place, keeping its lower bound;
    // anything else is released and replaced by a zero-based vector.
    if (v_.vt == byte_array && v_.parray && SafeArrayGetDim(v_.parray) == 1) {
        // These defaults describe an empty array should the bound calls fail.
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(v_.parray, 1, &lower);
        SafeArrayGetUBound(v_.parray, 1, &upper);
        TK_ASSERT(upper - lower + 1 >= 0, ole_var_486);
        // E.g. holding 4 bytes, attaching 6 resizes to 6; attaching another 4 bytes reuses the
        // array untouched.
        if (static_cast<ULONG>(upper - lower + 1) != count) {
            SAFEARRAYBOUND bound{count, lower};
            if (FAILED(SafeArrayRedim(v_.parray, &bound))) tk_assert_fail(tk_site::ole_var_475);
        }
    } else {
        clear();
        SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, count);
        if (!array) tk_assert_fail(tk_site::ole_var_475);
        v_.vt = byte_array;
        v_.parray = array;
    }
    // pvData is read only now because a resize may have moved the elements.
    if (count > 0) std::memcpy(v_.parray->pvData, bytes.data(), count);
}

bool ole_variant::to_bool() const {
    TK_LOG(1, "ole_variant::to_bool(vt=%08X)", static_cast<unsigned>(v_.vt));
    switch (v_.vt) {
    case VT_EMPTY:
    case VT_NULL: return false;
    case VT_I2: return v_.iVal != 0;
    case VT_UI2: return v_.uiVal != 0;
    case VT_I4: return v_.lVal != 0;
    case VT_UI4: return v_.ulVal != 0;
    case VT_I1: return v_.cVal != 0;
    case VT_UI1: return v_.bVal != 0;
    // NaN compares unequal to 0 and so reads as true.
    case VT_R4: return v_.fltVal != 0;
    case VT_R8: return v_.dblVal != 0;
    case VT_BOOL: return v_.boolVal == VARIANT_TRUE;
    // Types not listed above, such as VT_I8, VT_BSTR and VT_DATE, end in the assertion report.
    default: tk_assert_fail(tk_site::ole_var_269);
    }
}

std::int32_t ole_variant::to_long() const {
    TK_LOG(1, "ole_variant::to_long(vt=%08X)", static_cast<unsigned>(v_.vt));
    switch (v_.vt) {
    case VT_EMPTY:
    case VT_NULL: return 0;
    case VT_I2: return v_.iVal;
    case VT_I4: return v_.lVal;
    // Values above INT32_MAX wrap to negative; e.g. 3000000000 gives -1294967296.
    case VT_UI4: return static_cast<std::int32_t>(v_.ulVal);
    // Floating values are truncated toward zero: 2.9 gives 2, -2.9 gives -2.
    case VT_R4: return static_cast<std::int32_t>(v_.fltVal);
    case VT_R8: return static_cast<std::int32_t>(v_.dblVal);
    case VT_BOOL: return v_.boolVal == VARIANT_TRUE ? 1 : 0;
    case VT_I1: return static_cast<signed char>(v_.cVal);
    case VT_UI1: return v_.bVal;
    case VT_UI2: return v_.uiVal;
    default: tk_assert_fail(tk_site::ole_var_293);
    }
}

std::string ole_variant::to_string() const {
    TK_LOG(1, "ole_variant::to_string (vt=%08X)", static_cast<unsigned>(v_.vt));
    char text[64];
    switch (v_.vt) {
    case VT_BSTR: return std::string(ole_bstr_view(v_.bstrVal));
    case VT_I2: std::snprintf(text, sizeof text, "%d", v_.iVal); return text;
    case VT_I4: std::snprintf(text, sizeof text, "%ld", static_cast<long>(v_.lVal)); return text;
    // E.g. 1.5 gives "1.500000e+00"; VT_R8 below uses the same form with 15 fractional digits.
    case VT_R4: std::snprintf(text, sizeof text, "%.6e", static_cast<double>(v_.fltVal)); return text;
    case VT_R8: std::snprintf(text, sizeof text, "%.15e", v_.dblVal); return text;
    // The byte is written as its character, not its number: 65 gives "A".
    case VT_I1: return std::string(1, v_.cVal);
    case VT_UI1: std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(v_.bVal)); return text;
    case VT_UI2: std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(v_.uiVal)); return text;
    case VT_UI4: std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(v_.ulVal)); return text;
    case VT_BOOL:
        TK_LOG(1, "to_string - bool: %d", static_cast<int>(v_.boolVal));
        return v_.boolVal == VARIANT_TRUE ? "1" : "0";
    case VT_CY:
    case VT_DECIMAL: {
        TK_LOG(1, v_.vt == VT_CY ? "Converting VT_CY" : "Converting VT_DECIMAL");
        BSTR converted = nullptr;
        HRESULT hr = v_.vt == VT_CY ? VarBstrFromCy(v_.cyVal, LOCALE_USER_DEFAULT, 0, &converted)
                                    : VarBstrFromDec(&v_.decVal, LOCALE_USER_DEFAULT, 0, &converted);
        // A failed conversion gives an empty text.
        if (FAILED(hr)) return std::string();
        std::string result(ole_bstr_view(converted));
        SysFreeString(converted);
        for (char& c : result)
            if (c == ',') c = '.';
        return result;
    }
    case VT_DATE: {
        TK_LOG(1, "Converting VT_DATE");
        std::string date_text = ole_date_text(v_.date);
        if (date_text.empty()) TK_LOG(3, "Failed to convert VariantTime to SystemTime");
        return date_text;
    }
    case byte_array: {
        TK_LOG(1, "Converting VT_ARRAY");
        if (!v_.parray || SafeArrayGetDim(v_.parray) != 1) return std::string();
        // Only the first max_rendered_bytes bytes are rendered; an empty array gives "" rather
        // than "0x".
        std::size_t n = std::min<std::size_t>(v_.parray->rgsabound[0].cElements, max_rendered_bytes);
        if (n == 0) return std::string();
        // Room for "0x", two hex digits per byte and the zero tk_to_hex writes; e.g. 2 bytes need
        // 7 characters, and 6 remain after pop_back.
        std::string result(2 + 2 * n + 1, '\0');
        result[0] = '0';
        result[1] = 'x';
        tk_to_hex(v_.parray->pvData, n, result.data() + 2);
        result.pop_back();  // the terminating zero tk_to_hex writes
        return result;
    }
    // Unlisted types, such as VT_EMPTY or VT_I8, give an empty text.
    default: return std::string();
    }
}

ole_variant ole_variant::from_string(std::string_view text, VARTYPE type) {
    TK_LOG(1, "ole_variant::from_string('%.*s', 0x%08X)", static_cast<int>(text.size()), text.data(),
           static_cast<unsigned>(type));
    // The platform's conversion reads text as UTF-16 while the value holds single bytes: it
    // succeeds for text targets and, for other targets, only for a text of one character. Other
    // texts are not made into a BSTR at all (the trace still shows the step), so a number read
    // from text costs no allocation.
    if (type == VT_BSTR) return ole_variant(text);  // the platform's text-to-text change is a copy
    // A one-character text is tried with VariantChangeType in place and may come back with the
    // requested type itself; if that conversion fails, the readers below take over.
    if (text.size() == 1) {
        ole_variant converted(text);
        if (SUCCEEDED(VariantChangeType(&converted.v_, &converted.v_, 0, type))) return converted;
    } else {
        // Writes the same trace line attach_string would, without making a BSTR.
        TK_LOG(1, "ole_variant::attach_string('%.*s')", static_cast<int>(text.size()), text.data());
    }
    // Several targets come back as another type: VT_I1 as VT_I2, VT_UI2 and VT_UI4 as VT_I4, VT_CY
    // as VT_R4.
    ole_variant result;
    switch (type) {
    case VT_I2:
    case VT_I1:
        result.v_.vt = VT_I2;
        // Narrowing keeps the low 16 bits: "70000" gives 4464.
        result.v_.iVal = static_cast<std::int16_t>(leading_integer(text));
        return result;
    case VT_I4:
    case VT_UI2:
    case VT_UI4:
        result.v_.vt = VT_I4;
        // Read through 64 bits, then the low 32 are kept, so VT_UI4 text above INT32_MAX turns
        // negative.
        result.v_.lVal = static_cast<std::int32_t>(leading_integer(text));
        return result;
    case VT_UI1:
        result.v_.vt = VT_UI1;
        // Keeps the low 8 bits: "300" gives 44.
        result.v_.bVal = static_cast<std::uint8_t>(leading_integer(text));
        return result;
    case VT_R4:
    case VT_CY:
        result.v_.vt = VT_R4;
        // Read as double, then rounded to float.
        result.v_.fltVal = static_cast<float>(leading_number(text));
        return result;
    case VT_R8:
        result.v_.vt = VT_R8;
        result.v_.dblVal = leading_number(text);
        return result;
    case VT_DATE: {
        TK_LOG(1, "GOT VT_DATE");
        ole_date date(text);
        SYSTEMTIME fields = date.system_time();
        // A year below 100 written in full (0001, 0050) is that year, which a DATE cannot hold;
        // the platform would take it for a two-digit year (2001, 1950). Make the record one the
        // conversion refuses, so the value is empty rather than a wrong date. The zero date
        // stays the null date.
        bool zero_date = fields.wYear == 0 && fields.wMonth == 0 && fields.wDay == 0;
        // E.g. year 50 written as 0050 gets wYear 0xFFFF, the conversion refuses it, and the value
        // is VT_EMPTY.
        if (!zero_date && date.year_written_in_full() && date.year() >= 0 && date.year() < 100) fields.wYear = 0xFFFF;
        return ole_variant(fields);
    }
    case VT_BOOL: {
        auto is = [&](const char* word) {
            TK_LOG(1, "tk_string::compare_no_case(%s)", word);
            return tk_equal_nocase(text, word);
        };
        bool value;
        // The words match in any letter case; other text counts as true when its leading integer
        // is nonzero, so "2" and "-1" are true and "abc" false.
        if (is("yes") || is("true")) value = true;
        else if (is("no") || is("false")) value = false;
        else value = leading_integer(text) != 0;
        result.v_.vt = VT_BOOL;
        result.v_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        return result;
    }
    case VT_DECIMAL: {
        TK_LOG(1, "GOT VT_DECIMAL");
        std::string copy(text);
        // Full stops become commas, which VarDecFromStr also reads as the separator; a text with
        // two separators, such as "1.234,5", is refused.
        for (char& c : copy)
            if (c == '.') c = ',';
        DECIMAL value{};
        HRESULT hr = VarDecFromStr(copy.c_str(), LOCALE_SYSTEM_DEFAULT, 0, &value);
        if (FAILED(hr)) {
            TK_LOG(3, "VarDecFromStr failed: %08X", static_cast<unsigned>(hr));
            // A failed read returns the untouched default value, logged with the HRESULT.
            return result;
        }
        result.v_.decVal = value;
        result.v_.vt = VT_DECIMAL;
        return result;
    }
    // The blob target is stored as a VT_BSTR text.
    case VT_BLOB: result.attach_string(text); return result;
    default: throw ole_type_exception();
    }
}

std::string_view ole_variant::string_view() const noexcept {
    // The view points into the held BSTR and lasts only until the value is changed or destroyed;
    // any non-text value gives an empty view.
    return v_.vt == VT_BSTR ? ole_bstr_view(v_.bstrVal) : std::string_view();
}

std::span<const std::uint8_t> ole_variant::bytes() const noexcept {
    // Empty for anything but a one-dimensional byte array; otherwise the span covers the elements
    // and lasts until the value changes.
    if (v_.vt != byte_array || !v_.parray || SafeArrayGetDim(v_.parray) != 1) return {};
    return {static_cast<const std::uint8_t*>(v_.parray->pvData), v_.parray->rgsabound[0].cElements};
}
