// BSTR: the length-prefixed text of OLE Automation. On this platform a BSTR carries bytes (the
// system's texts are UTF-8), never UTF-16: its length is a byte length, as made by
// SysAllocStringByteLen. The pointer addresses the first byte; the 32-bit byte length sits just
// before it and two zero bytes follow the text, so the content also reads as a NUL-terminated
// text. A null BSTR is the empty text.
#pragma once

#include <string_view>

#include "ole/ole_base.hpp"

using OLECHAR = char;
using BSTR = OLECHAR*;

// A new BSTR of len bytes copied from text, or zero bytes when text is null. Null when the
// memory cannot be had.
BSTR SysAllocStringByteLen(const char* text, UINT len);
// Same as SysAllocStringByteLen: an OLECHAR is one byte here.
BSTR SysAllocStringLen(const OLECHAR* text, UINT len);
// A BSTR of a NUL-terminated text; null for a null text.
BSTR SysAllocString(const OLECHAR* text);
// Makes *target hold len bytes of text: in its own block when they fit there (the text may lie
// inside it), else in a new BSTR that replaces it; FALSE (and *target untouched) when the
// memory cannot be had.
BOOL SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT len);
void SysFreeString(BSTR text);
UINT SysStringByteLen(BSTR text);
UINT SysStringLen(BSTR text);

// The bytes of a BSTR (empty for null).
inline std::string_view ole_bstr_view(BSTR text) {
    return text ? std::string_view(text, SysStringByteLen(text)) : std::string_view();
}
