// Small helpers of the value layer.
#pragma once

#include "ole/ole_unknown.hpp"

// The interface's current reference count (an AddRef, then the count its Release reports).
// Used for traces only. A null pointer is the ole_misc line 14 assertion report.
ULONG ole_ref_count(IUnknown* object);

// True for the types whose values are written as quoted text: VT_BSTR and VT_DATE.
bool ole_is_quoted_type(VARTYPE type);
