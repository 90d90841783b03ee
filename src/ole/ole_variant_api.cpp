/*
 * Implements the VARIANT functions declared in ole_variant_api.hpp: clearing, deep copying and
 * type conversion. A conversion first reads the source into a `number` (signed, unsigned, real or
 * decimal), then narrows it to the target type with range checks; text targets are formatted
 * separately by to_text. VariantChangeTypeEx builds the result in a local VARIANT and clears and
 * overwrites dest only after conversion succeeded. VariantClear, VariantCopy and
 * VariantChangeTypeEx all use is_valid_type to refuse types a VARIANT cannot hold.
 */
#include "ole/ole_variant_api.hpp"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace {

// Array types pass when their element type is at most VT_UINT; a VT_BYREF bit left in the element
// type makes it exceed VT_UINT, so it is refused as well.
bool is_valid_type(VARTYPE vt) {
    if (vt & VT_ARRAY) return (vt & ~VT_ARRAY) <= VT_UINT;
    if (vt & VT_BYREF) return false;
    return vt <= VT_DECIMAL || (vt >= VT_I1 && vt <= VT_UINT);
}

// A source value on its way to another type.
struct number {
    // Only the field matching kind is set; the others keep their zero, which the VT_BOOL case of
    // convert relies on when it tests i, u and the double together.
    enum kind_t { signed_int, unsigned_int, real, decimal } kind = signed_int;
    LONGLONG i = 0;
    ULONGLONG u = 0;
    double r = 0;
    DECIMAL d{};
};

// Folds only ASCII letters, so other bytes, such as those of UTF-8 text, must match exactly.
bool ascii_equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string_view trim_blanks(std::string_view s) {
    // Only these four characters count as blanks.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Reads a text as a double with the grammar of VarDecFromStr (which it runs first to check the
// form; an overflow of the decimal range is no obstacle for a double).
HRESULT real_from_text(std::string_view text, double& out) {
    // The decimal parse only checks the form: any failure other than DISP_E_TYPEMISMATCH, such as
    // an overflow, is ignored here.
    DECIMAL probe{};
    HRESULT hr = ole_decimal_from_text(text, probe);
    if (hr == DISP_E_TYPEMISMATCH) return hr;
    std::string copy(trim_blanks(text));
    // strtod in the default C locale reads only a point as the decimal separator, so a comma is
    // turned into one.
    for (char& c : copy)
        if (c == ',') c = '.';
    out = std::strtod(copy.c_str(), nullptr);
    // A text too large for a double, for example "1e400" if the form check accepts it, gives
    // infinity and so DISP_E_OVERFLOW.
    return std::isfinite(out) ? S_OK : DISP_E_OVERFLOW;
}

// VT_EMPTY reads as 0, VT_BOOL as its stored -1 or 0, VT_DATE as its day number, and VT_CY as a
// decimal; a text is read according to the target type.
HRESULT read_source(const VARIANT& s, VARTYPE target, number& n) {
    switch (s.vt) {
    case VT_EMPTY:
        n.kind = number::signed_int;
        n.i = 0;
        return S_OK;
    case VT_I1:
        n.kind = number::signed_int;
        n.i = static_cast<signed char>(s.cVal);
        return S_OK;
    case VT_I2:
        n.kind = number::signed_int;
        n.i = s.iVal;
        return S_OK;
    case VT_I4:
    case VT_INT:
        n.kind = number::signed_int;
        n.i = s.lVal;
        return S_OK;
    case VT_I8:
        n.kind = number::signed_int;
        n.i = s.llVal;
        return S_OK;
    case VT_BOOL:
        n.kind = number::signed_int;
        n.i = s.boolVal;
        return S_OK;
    case VT_UI1:
        n.kind = number::unsigned_int;
        n.u = s.bVal;
        return S_OK;
    case VT_UI2:
        n.kind = number::unsigned_int;
        n.u = s.uiVal;
        return S_OK;
    case VT_UI4:
    case VT_UINT:
        n.kind = number::unsigned_int;
        n.u = s.ulVal;
        return S_OK;
    case VT_UI8:
        n.kind = number::unsigned_int;
        n.u = s.ullVal;
        return S_OK;
    case VT_R4:
        n.kind = number::real;
        n.r = s.fltVal;
        return S_OK;
    case VT_R8:
        n.kind = number::real;
        n.r = s.dblVal;
        return S_OK;
    case VT_DATE:
        n.kind = number::real;
        n.r = s.date;
        return S_OK;
    case VT_CY: n.kind = number::decimal; return VarDecFromCy(s.cyVal, &n.d);
    case VT_DECIMAL:
        n.kind = number::decimal;
        n.d = s.decVal;
        // wReserved overlays vt, so the copy brings in the type tag; zeroing it leaves only the
        // DECIMAL's own fields.
        n.d.wReserved = 0;
        return S_OK;
    case VT_BSTR: {
        std::string_view text = ole_bstr_view(s.bstrVal);
        // The words are taken only for a VT_BOOL target; for any other target "true" goes to the
        // decimal parse.
        if (target == VT_BOOL) {
            std::string_view word = trim_blanks(text);
            if (ascii_equal_nocase(word, "true")) {
                n.kind = number::signed_int;
                n.i = -1;
                return S_OK;
            }
            if (ascii_equal_nocase(word, "false")) {
                n.kind = number::signed_int;
                n.i = 0;
                return S_OK;
            }
        }
        if (target == VT_DATE) return DISP_E_TYPEMISMATCH;
        if (target == VT_R4 || target == VT_R8) {
            n.kind = number::real;
            return real_from_text(text, n.r);
        }
        // Integer targets read text as a decimal, so "12.5" for VT_I4 passes through to_int64's
        // VarI8FromDec.
        n.kind = number::decimal;
        return ole_decimal_from_text(text, n.d);
    }
    default: return DISP_E_TYPEMISMATCH;
    }
}

// The number as a signed or unsigned 64-bit integer, fractions rounded half to even.
HRESULT to_int64(const number& n, LONGLONG& out) {
    switch (n.kind) {
    case number::signed_int: out = n.i; return S_OK;
    case number::unsigned_int:
        if (n.u > static_cast<ULONGLONG>(std::numeric_limits<LONGLONG>::max())) return DISP_E_OVERFLOW;
        out = static_cast<LONGLONG>(n.u);
        return S_OK;
    case number::real: {
        // nearbyint uses the current rounding mode, which by default is round half to even: 2.5
        // gives 2, 3.5 gives 4.
        double r = std::nearbyint(n.r);
        // The bounds are -2^63 inclusive and 2^63 exclusive; a NaN fails both comparisons and is
        // reported as an overflow.
        if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return DISP_E_OVERFLOW;
        out = static_cast<LONGLONG>(r);
        return S_OK;
    }
    case number::decimal: return VarI8FromDec(&n.d, &out);
    }
    return DISP_E_TYPEMISMATCH;
}

HRESULT to_uint64(const number& n, ULONGLONG& out) {
    switch (n.kind) {
    case number::signed_int:
        if (n.i < 0) return DISP_E_OVERFLOW;
        out = static_cast<ULONGLONG>(n.i);
        return S_OK;
    case number::unsigned_int: out = n.u; return S_OK;
    case number::real: {
        double r = std::nearbyint(n.r);
        // -0.4 rounds to -0.0, which passes r >= 0 and gives 0; -0.6 rounds to -1 and overflows.
        if (!(r >= 0 && r < 18446744073709551616.0)) return DISP_E_OVERFLOW;
        out = static_cast<ULONGLONG>(r);
        return S_OK;
    }
    case number::decimal: return VarUI8FromDec(&n.d, &out);
    }
    return DISP_E_TYPEMISMATCH;
}

double to_double(const number& n) {
    switch (n.kind) {
    case number::signed_int: return static_cast<double>(n.i);
    case number::unsigned_int: return static_cast<double>(n.u);
    case number::real: return n.r;
    case number::decimal: {
        double r = 0;
        // The HRESULT is not checked, so r stays 0 if the call fails.
        VarR8FromDec(&n.d, &r);
        return r;
    }
    }
    return 0;
}

HRESULT to_decimal(const number& n, DECIMAL& out) {
    switch (n.kind) {
    case number::signed_int: return VarDecFromI8(n.i, &out);
    case number::unsigned_int: return VarDecFromUI8(n.u, &out);
    case number::real: return VarDecFromR8(n.r, &out);
    case number::decimal: out = n.d; return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
}

// Narrowing goes through 64 bits: 40000 for a SHORT overflows, 2.5 becomes 2.
template <class T>
HRESULT signed_in_range(const number& n, T& out) {
    LONGLONG v;
    HRESULT hr = to_int64(n, v);
    if (FAILED(hr)) return hr;
    if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return DISP_E_OVERFLOW;
    out = static_cast<T>(v);
    return S_OK;
}

template <class T>
HRESULT unsigned_in_range(const number& n, T& out) {
    ULONGLONG v;
    HRESULT hr = to_uint64(n, v);
    if (FAILED(hr)) return hr;
    if (v > std::numeric_limits<T>::max()) return DISP_E_OVERFLOW;
    out = static_cast<T>(v);
    return S_OK;
}

// The text's bytes go into the BSTR as they are, with their byte length; the caller sets
// result.vt.
HRESULT text_into(VARIANT& result, const std::string& text) {
    result.bstrVal = SysAllocStringByteLen(text.data(), static_cast<UINT>(text.size()));
    return result.bstrVal ? S_OK : E_OUTOFMEMORY;
}

HRESULT to_text(const VARIANT& s, USHORT flags, VARIANT& result) {
    char text[64];
    switch (s.vt) {
    case VT_EMPTY: return text_into(result, std::string());
    case VT_BOOL:
        if (flags & VARIANT_ALPHABOOL) return text_into(result, s.boolVal ? "True" : "False");
        return text_into(result, s.boolVal ? "-1" : "0");
    // %.7G and %.15G drop trailing zeros and switch to exponent form for large or small values:
    // 1e20 as VT_R8 gives "1E+20".
    case VT_R4: std::snprintf(text, sizeof text, "%.7G", static_cast<double>(s.fltVal)); return text_into(result, text);
    case VT_R8: std::snprintf(text, sizeof text, "%.15G", s.dblVal); return text_into(result, text);
    case VT_DATE: {
        std::string t = ole_date_text(s.date);
        // An empty text from ole_date_text is taken as a date out of range.
        if (t.empty()) return DISP_E_OVERFLOW;
        return text_into(result, t);
    }
    // Only VT_CY and VT_DECIMAL pass a locale; the other formats are fixed.
    case VT_CY: return VarBstrFromCy(s.cyVal, LOCALE_USER_DEFAULT, 0, &result.bstrVal);
    case VT_DECIMAL: return VarBstrFromDec(&s.decVal, LOCALE_USER_DEFAULT, 0, &result.bstrVal);
    default: {
        number n;
        HRESULT hr = read_source(s, VT_BSTR, n);
        if (FAILED(hr)) return hr;
        // Only integer types reach here, because bool, reals, dates, currency and decimals are
        // handled above.
        if (n.kind == number::signed_int) std::snprintf(text, sizeof text, "%lld", static_cast<long long>(n.i));
        else std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(n.u));
        return text_into(result, text);
    }
    }
}

HRESULT convert(const VARIANT& s, USHORT flags, VARTYPE vt, VARIANT& result) {
    VariantInit(&result);
    HRESULT hr = S_OK;
    if (vt == VT_BSTR) {
        hr = to_text(s, flags, result);
    } else if (vt == VT_EMPTY || vt == VT_NULL) {
        // VT_NULL to VT_EMPTY is refused; the other accepted sources give a result holding no
        // value.
        if (s.vt == VT_NULL && vt == VT_EMPTY) return DISP_E_TYPEMISMATCH;
        if (s.vt >= VT_DISPATCH && s.vt != VT_BOOL && s.vt != VT_DECIMAL && !(s.vt >= VT_I1 && s.vt <= VT_UINT))
            return DISP_E_TYPEMISMATCH;
    } else if (vt == VT_UNKNOWN && s.vt == VT_DISPATCH) {
        // The interface reference that QueryInterface returns becomes result's own.
        if (!s.pdispVal) return DISP_E_TYPEMISMATCH;
        void* unknown = nullptr;
        hr = s.pdispVal->QueryInterface(IID_IUnknown, &unknown);
        result.punkVal = static_cast<IUnknown*>(unknown);
    } else {
        number n;
        hr = read_source(s, vt, n);
        if (FAILED(hr)) return hr;
        switch (vt) {
        case VT_I1: {
            // cVal is a plain char whose signedness depends on the compiler, so the range check
            // uses signed char.
            signed char c = 0;
            hr = signed_in_range(n, c);
            result.cVal = static_cast<char>(c);
            break;
        }
        case VT_I2: hr = signed_in_range(n, result.iVal); break;
        case VT_I4:
        case VT_INT: hr = signed_in_range(n, result.lVal); break;
        case VT_I8: hr = to_int64(n, result.llVal); break;
        case VT_UI1: hr = unsigned_in_range(n, result.bVal); break;
        case VT_UI2: hr = unsigned_in_range(n, result.uiVal); break;
        case VT_UI4:
        case VT_UINT: hr = unsigned_in_range(n, result.ulVal); break;
        case VT_UI8: hr = to_uint64(n, result.ullVal); break;
        case VT_R4: {
            double r = to_double(n);
            // Values beyond the float range overflow; smaller ones only lose precision in the
            // cast.
            if (std::fabs(r) > FLT_MAX) return DISP_E_OVERFLOW;
            result.fltVal = static_cast<float>(r);
            break;
        }
        case VT_R8: result.dblVal = to_double(n); break;
        case VT_DATE: {
            double r = to_double(n);
            // The range is widened by one day on each side, so a fractional time on a bounding day
            // still fits.
            if (!(r > ole_date_min - 1.0 && r < ole_date_max + 1.0)) return DISP_E_OVERFLOW;
            result.date = r;
            break;
        }
        case VT_BOOL: {
            bool nonzero =
                n.kind == number::decimal ? (n.d.Hi32 | n.d.Lo64) != 0 : to_double(n) != 0 || n.i != 0 || n.u != 0;
            result.boolVal = nonzero ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        }
        case VT_CY: {
            // Currency is reached through DECIMAL so every source kind gets the same range check
            // in VarCyFromDec.
            DECIMAL d{};
            hr = to_decimal(n, d);
            if (SUCCEEDED(hr)) hr = VarCyFromDec(&d, &result.cyVal);
            break;
        }
        case VT_DECIMAL: {
            DECIMAL d{};
            hr = to_decimal(n, d);
            if (SUCCEEDED(hr)) result.decVal = d;
            break;
        }
        default: return DISP_E_TYPEMISMATCH;
        }
    }
    if (FAILED(hr)) return hr;
    result.vt = vt;  // after the value: a DECIMAL overwrote the type field
    return S_OK;
}

}  // namespace

HRESULT VariantClear(VARIANT* v) {
    // The type is checked before anything is released, so a refused variant is left untouched.
    if (!v) return E_INVALIDARG;
    if (!is_valid_type(v->vt)) return DISP_E_BADVARTYPE;
    if (v->vt & VT_ARRAY) {
        // A failed SafeArrayDestroy returns before VariantInit, leaving the variant as it was.
        HRESULT hr = SafeArrayDestroy(v->parray);
        if (FAILED(hr)) return hr;
    } else if (v->vt == VT_BSTR) {
        SysFreeString(v->bstrVal);
    } else if (v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) {
        if (v->punkVal) v->punkVal->Release();
    }
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* source) {
    if (!dest || !source) return E_INVALIDARG;
    // Copying onto itself must not clear first, or the source would be released.
    if (dest == source) return S_OK;
    if (!is_valid_type(source->vt)) return DISP_E_BADVARTYPE;
    // dest is cleared before copying, so a later failure leaves it VT_EMPTY, not as it was.
    HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) return hr;
    if (source->vt & VT_ARRAY) {
        SAFEARRAY* copy = nullptr;
        hr = SafeArrayCopy(source->parray, &copy);
        if (FAILED(hr)) return hr;
        dest->parray = copy;
        dest->vt = source->vt;
        return S_OK;
    }
    if (source->vt == VT_BSTR) {
        BSTR copy = nullptr;
        if (source->bstrVal) {
            // Copying by byte length keeps every byte, zero bytes included; a null BSTR stays
            // null.
            copy = SysAllocStringByteLen(source->bstrVal, SysStringByteLen(source->bstrVal));
            if (!copy) return E_OUTOFMEMORY;
        }
        dest->bstrVal = copy;
        dest->vt = VT_BSTR;
        return S_OK;
    }
    // The whole 16 bytes are copied, which also covers a DECIMAL spanning the entire VARIANT.
    std::memcpy(static_cast<void*>(dest), source, sizeof *dest);
    if ((dest->vt == VT_UNKNOWN || dest->vt == VT_DISPATCH) && dest->punkVal) dest->punkVal->AddRef();
    return S_OK;
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* source, USHORT flags, VARTYPE vt) {
    return VariantChangeTypeEx(dest, source, LOCALE_USER_DEFAULT, flags, vt);
}

// The LCID is ignored; see to_text for where a locale is used.
HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* source, LCID, USHORT flags, VARTYPE vt) {
    if (!dest || !source) return E_INVALIDARG;
    if (!is_valid_type(vt) || !is_valid_type(source->vt)) return DISP_E_BADVARTYPE;
    VARIANT result;
    HRESULT hr;
    // Equal types are deep-copied, arrays included; arrays are never converted to another type.
    if (source->vt == vt) {
        VariantInit(&result);
        hr = VariantCopy(&result, source);
    } else if ((vt & VT_ARRAY) || (source->vt & VT_ARRAY)) {
        return DISP_E_TYPEMISMATCH;
    } else {
        hr = convert(*source, flags, vt, result);
    }
    if (FAILED(hr)) return hr;
    // Only now may dest be cleared: it can be the source.
    hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    *dest = result;
    return S_OK;
}
