// VARIANT: OLE Automation's tagged value, and the platform functions that initialise, clear,
// copy and convert it. A VARIANT owns what it holds: a BSTR, a SAFEARRAY (VT_ARRAY | element
// type) or one reference to an interface (VT_UNKNOWN, VT_DISPATCH); VariantClear releases it.
#pragma once

#include <cstring>

#include "ole/ole_decimal.hpp"
#include "ole/ole_safearray.hpp"
#include "ole/ole_sys_string.hpp"
#include "ole/ole_unknown.hpp"
#include "ole/ole_variant_time.hpp"

using VARIANT_BOOL = std::int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// Flags of VariantChangeType.
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x1;
inline constexpr USHORT VARIANT_ALPHABOOL = 0x2;

struct VARIANT {
    union {
        struct {
            VARTYPE vt;
            WORD wReserved1;
            WORD wReserved2;
            WORD wReserved3;
            union {
                LONGLONG llVal;
                LONG lVal;
                BYTE bVal;
                SHORT iVal;
                float fltVal;
                double dblVal;
                VARIANT_BOOL boolVal;
                SCODE scode;
                CY cyVal;
                DATE date;
                BSTR bstrVal;
                IUnknown* punkVal;
                IDispatch* pdispVal;
                SAFEARRAY* parray;
                char cVal;
                USHORT uiVal;
                ULONG ulVal;
                ULONGLONG ullVal;
                INT intVal;
                UINT uintVal;
            };
        };
        DECIMAL decVal;  // its wReserved overlays vt
    };
};
using VARIANTARG = VARIANT;
static_assert(sizeof(VARIANT) == 16, "a VARIANT is 16 bytes, with the DECIMAL overlaying it whole");

// VT_EMPTY, nothing owned. Inline: every value made on the way from a source row to a stored
// row starts here.
inline void VariantInit(VARIANT* v) {
    if (!v) return;
    std::memset(static_cast<void*>(v), 0, sizeof *v);
    v->vt = VT_EMPTY;
}
// Releases what the variant owns and leaves VT_EMPTY. DISP_E_BADVARTYPE for a type a VARIANT
// cannot hold (the variant is then left as it was).
HRESULT VariantClear(VARIANT* v);
// Clears dest, then makes it a deep copy of source (new BSTR, new array, one more reference).
HRESULT VariantCopy(VARIANT* dest, const VARIANT* source);

// Converts source to type vt into dest (dest may be source: converted in place). dest is
// cleared first and changed only on success. Conversions provided: between the numeric types
// (VT_I1 to VT_UI8, VT_R4, VT_R8, VT_CY, VT_DECIMAL, VT_BOOL, VT_DATE as its number) with
// DISP_E_OVERFLOW when the value does not fit and fractions rounded half to even; from text
// (VT_BSTR) to those (the number format of ole_decimal.hpp; VT_BOOL also reads "true" and
// "false" in any case; a text is not read as a date: DISP_E_TYPEMISMATCH); from VT_EMPTY to
// each (zero, empty text); and from each to VT_BSTR ("-1"/"0" for VT_BOOL, "True"/"False"
// with VARIANT_ALPHABOOL). Anything else is DISP_E_TYPEMISMATCH, or DISP_E_BADVARTYPE for a
// type a VARIANT cannot hold (VT_BLOB, for one).
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* source, USHORT flags, VARTYPE vt);
HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* source, LCID lcid, USHORT flags, VARTYPE vt);
