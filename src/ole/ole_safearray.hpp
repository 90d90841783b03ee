// SAFEARRAY: OLE Automation's self-describing array. This platform provides the
// one-dimensional arrays the system uses for binary data (elements of VT_UI1, or of any fixed
// element size). The descriptor and the elements are made in one allocation; an array that
// SafeArrayRedim grows beyond that takes a separate block for its elements.
#pragma once

#include "ole/ole_base.hpp"

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
};

// A new array of element type vt (a fixed-size type) with dims dimensions; only 1 is
// supported (null otherwise, as for an unknown type or missing memory). Elements start as 0.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lower_bound, ULONG elements);
HRESULT SafeArrayDestroy(SAFEARRAY* array);
// Changes the element count (and lower bound) of the last dimension, keeping the elements
// that remain; new elements are 0.
HRESULT SafeArrayRedim(SAFEARRAY* array, const SAFEARRAYBOUND* bound);
HRESULT SafeArrayCopy(const SAFEARRAY* array, SAFEARRAY** copy);
UINT SafeArrayGetDim(const SAFEARRAY* array);
UINT SafeArrayGetElemsize(const SAFEARRAY* array);
HRESULT SafeArrayGetLBound(const SAFEARRAY* array, UINT dim, LONG* bound);
HRESULT SafeArrayGetUBound(const SAFEARRAY* array, UINT dim, LONG* bound);
HRESULT SafeArrayGetVartype(const SAFEARRAY* array, VARTYPE* vt);
// Locks the array and gives the address of its elements; every access is matched by an
// unaccess. A locked array cannot be destroyed or resized.
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
