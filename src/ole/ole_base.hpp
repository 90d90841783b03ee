// The basic vocabulary of the COM runtime and OLE Automation on this platform: result codes,
// the integer types of the interfaces, locale identifiers, and the identifiers (GUIDs) of
// classes and interfaces. Names follow the Windows headers so that code written against COM
// reads the same here.
#pragma once

#include <cstdint>

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using USHORT = std::uint16_t;
using SHORT = std::int16_t;
using BYTE = std::uint8_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using BOOL = std::int32_t;
using LCID = std::uint32_t;
using SCODE = std::int32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;

// A negative result is a failure; S_FALSE is a success that reports "nothing done".
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

constexpr HRESULT ole_hresult(std::uint32_t code) { return static_cast<HRESULT>(code); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = ole_hresult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = ole_hresult(0x80004002);
inline constexpr HRESULT E_POINTER = ole_hresult(0x80004003);
inline constexpr HRESULT E_FAIL = ole_hresult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = ole_hresult(0x8000FFFF);
inline constexpr HRESULT E_OUTOFMEMORY = ole_hresult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = ole_hresult(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = ole_hresult(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = ole_hresult(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = ole_hresult(0x80040154);
inline constexpr HRESULT CO_E_NOTINITIALIZED = ole_hresult(0x800401F0);
inline constexpr HRESULT RPC_E_CHANGED_MODE = ole_hresult(0x80010106);
inline constexpr HRESULT DISP_E_BADVARTYPE = ole_hresult(0x80020008);
inline constexpr HRESULT DISP_E_OVERFLOW = ole_hresult(0x8002000A);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = ole_hresult(0x80020005);
inline constexpr HRESULT DISP_E_BADINDEX = ole_hresult(0x8002000B);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = ole_hresult(0x8002000D);

// The type of a VARIANT's content (VT_ codes, the type numbers of the whole system).
using VARTYPE = std::uint16_t;
inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_NULL = 1;
inline constexpr VARTYPE VT_I2 = 2;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_R4 = 4;
inline constexpr VARTYPE VT_R8 = 5;
inline constexpr VARTYPE VT_CY = 6;
inline constexpr VARTYPE VT_DATE = 7;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_DISPATCH = 9;
inline constexpr VARTYPE VT_ERROR = 10;
inline constexpr VARTYPE VT_BOOL = 11;
inline constexpr VARTYPE VT_VARIANT = 12;
inline constexpr VARTYPE VT_UNKNOWN = 13;
inline constexpr VARTYPE VT_DECIMAL = 14;
inline constexpr VARTYPE VT_I1 = 16;
inline constexpr VARTYPE VT_UI1 = 17;
inline constexpr VARTYPE VT_UI2 = 18;
inline constexpr VARTYPE VT_UI4 = 19;
inline constexpr VARTYPE VT_I8 = 20;
inline constexpr VARTYPE VT_UI8 = 21;
inline constexpr VARTYPE VT_INT = 22;
inline constexpr VARTYPE VT_UINT = 23;
inline constexpr VARTYPE VT_BLOB = 65;
inline constexpr VARTYPE VT_BLOB_OBJECT = 70;
inline constexpr VARTYPE VT_ARRAY = 0x2000;
inline constexpr VARTYPE VT_BYREF = 0x4000;
inline constexpr VARTYPE VT_TYPEMASK = 0x0FFF;

// Locale identifiers the conversions accept. Every locale formats and reads numbers the same
// way here (see ole_decimal.hpp); the identifiers are kept so that calls read as on Windows.
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_INVARIANT = 0x007F;

// Identifier of a class (CLSID) or an interface (IID): 128 bits in the Windows field layout.
struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {};

    friend constexpr bool operator==(const GUID& a, const GUID& b) {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i]) return false;
        return true;
    }
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline constexpr GUID GUID_NULL{};
constexpr bool IsEqualGUID(const GUID& a, const GUID& b) { return a == b; }

namespace ole_detail {
constexpr int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
// Reads "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", with or without the braces. False on any
// deviation from that form.
constexpr bool parse_guid(const char* text, unsigned length, GUID& out) {
    unsigned pos = 0;
    bool braced = length > 0 && text[0] == '{';
    if (braced) {
        if (length != 38 || text[37] != '}') return false;
        pos = 1;
    } else if (length != 36) {
        return false;
    }
    auto read = [&](int digits, std::uint64_t& value) {
        value = 0;
        for (int i = 0; i < digits; ++i) {
            int v = hex_value(text[pos++]);
            if (v < 0) return false;
            value = value * 16 + static_cast<unsigned>(v);
        }
        return true;
    };
    auto dash = [&]() { return text[pos++] == '-'; };
    std::uint64_t d1 = 0, d2 = 0, d3 = 0, d4 = 0, d5 = 0;
    if (!read(8, d1) || !dash() || !read(4, d2) || !dash() || !read(4, d3) || !dash() || !read(4, d4) || !dash() ||
        !read(12, d5))
        return false;
    out.Data1 = static_cast<std::uint32_t>(d1);
    out.Data2 = static_cast<std::uint16_t>(d2);
    out.Data3 = static_cast<std::uint16_t>(d3);
    out.Data4[0] = static_cast<std::uint8_t>(d4 >> 8);
    out.Data4[1] = static_cast<std::uint8_t>(d4);
    for (int i = 0; i < 6; ++i) out.Data4[2 + i] = static_cast<std::uint8_t>(d5 >> (8 * (5 - i)));
    return true;
}
}  // namespace ole_detail

// A GUID written in the registry form, checked at compile time:
//   inline constexpr CLSID CLSID_x = ole_guid("{00000100-0000-0010-8000-00AA006D2EA4}");
template <unsigned N>
consteval GUID ole_guid(const char (&text)[N]) {
    GUID g;
    if (!ole_detail::parse_guid(text, N - 1, g)) throw "malformed GUID literal";
    return g;
}
