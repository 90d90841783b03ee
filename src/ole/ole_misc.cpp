/*
 * Trace helper reading a reference count, and the test for quoted value types.
 */
#include "ole/ole_misc.hpp"

#include "tk/tk_sites.hpp"

ULONG ole_ref_count(IUnknown* object) {
    TK_ASSERT(object != nullptr, ole_misc_14);
    object->AddRef();
    return object->Release();
}

bool ole_is_quoted_type(VARTYPE type) { return type == VT_BSTR || type == VT_DATE; }
