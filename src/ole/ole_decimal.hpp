// DECIMAL: OLE Automation's exact decimal number, a 96-bit unsigned magnitude divided by
// 10^scale (scale 0 to 28) with a sign byte, and CY, the currency type (a 64-bit integer
// counting ten-thousandths). Their text conversions use one number format for every locale
// here: a full stop as decimal separator on output, no digit grouping; on input a full stop or
// a comma is read as the decimal separator, so a text with a digit-group separator is refused
// rather than misread.
#pragma once

#include <string>
#include <string_view>

#include "ole/ole_sys_string.hpp"

// A plain record like the platform's: write DECIMAL d{} for zero.
struct DECIMAL {
    USHORT wReserved;  // overlays the VARTYPE when the DECIMAL sits in a VARIANT
    BYTE scale;
    BYTE sign;  // DECIMAL_NEG for a negative number
    ULONG Hi32;
    ULONGLONG Lo64;
};
inline constexpr BYTE DECIMAL_NEG = 0x80;
inline constexpr BYTE DECIMAL_MAX_SCALE = 28;

union CY {
    struct {
        ULONG Lo;
        LONG Hi;
    };
    LONGLONG int64;
};

// Reads a decimal number: blanks, an optional sign, digits with at most one decimal separator
// (full stop or comma), an optional exponent (e or E, optional sign, digits), blanks.
// Fractional digits beyond what 96 bits and scale 28 hold are rounded half to even;
// DISP_E_OVERFLOW when the integer part does not fit, DISP_E_TYPEMISMATCH for any other text.
HRESULT VarDecFromStr(const OLECHAR* text, LCID lcid, ULONG flags, DECIMAL* out);
// The number as text: an optional minus, the digits, and a full stop followed by the
// fractional digits when the scale leaves any that are not trailing zeros ("1.5" for 1.50).
HRESULT VarBstrFromDec(const DECIMAL* in, LCID lcid, ULONG flags, BSTR* out);
// The currency value as text, in the same form ("12.5" for 125000).
HRESULT VarBstrFromCy(CY in, LCID lcid, ULONG flags, BSTR* out);

HRESULT VarDecFromI8(LONGLONG in, DECIMAL* out);
HRESULT VarDecFromUI8(ULONGLONG in, DECIMAL* out);
// Nearest decimal of a double, to 15 significant digits (the precision OLE keeps).
HRESULT VarDecFromR8(double in, DECIMAL* out);
HRESULT VarDecFromCy(CY in, DECIMAL* out);
HRESULT VarR8FromDec(const DECIMAL* in, double* out);
// Rounded half to even to an integer; DISP_E_OVERFLOW when it does not fit.
HRESULT VarI8FromDec(const DECIMAL* in, LONGLONG* out);
HRESULT VarUI8FromDec(const DECIMAL* in, ULONGLONG* out);
HRESULT VarCyFromDec(const DECIMAL* in, CY* out);

// The same conversions on std:: types, for code above the platform layer.
HRESULT ole_decimal_from_text(std::string_view text, DECIMAL& out);
std::string ole_decimal_to_text(const DECIMAL& value);
// Changes the scale without changing the value: S_OK when exact; DISP_E_OVERFLOW when the
// magnitude would not fit in 96 bits; when digits would be dropped, rounds half to even and
// returns S_FALSE.
HRESULT ole_decimal_rescale(DECIMAL& value, BYTE scale);
// Compares the numbers (not the representations): 1.50 equals 1.5.
int ole_decimal_compare(const DECIMAL& a, const DECIMAL& b);
