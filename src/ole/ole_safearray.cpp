/*
 * Implements one-dimensional SAFEARRAYs of fixed-size elements in a single heap block: a hidden
 * header with the element type and inline capacity, the descriptor, then the elements. Callers
 * hold only the descriptor's address; block_of steps back from it to the header. SafeArrayRedim
 * moves elements to a separate block when they outgrow the inline room and back when they fit
 * again, so pvData must be re-read after a resize. The lock count from SafeArrayAccessData makes
 * destroy and resize refuse until matched by unaccesses.
 */
#include "ole/ole_safearray.hpp"

#include <cstddef>
#include <algorithm>
#include <cstring>
#include <new>

namespace {

// What precedes the descriptor in its block: the element type and how many elements the block
// itself has room for. Elements that outgrow that room live in a separate block.
struct array_block {
    VARTYPE vt;
    // Element count at creation; the inline area never grows, so this bounds what fits without a
    // separate block.
    ULONG capacity;
    SAFEARRAY array;
    // elements follow, aligned for any element type
};
// Header size rounded up to max_align_t's alignment; e.g. a 40-byte header with 16-byte alignment
// puts the elements at offset 48.
constexpr std::size_t data_offset =
    (sizeof(array_block) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);

// Valid only for descriptors made by SafeArrayCreate here, which sit inside an array_block.
array_block* block_of(const SAFEARRAY* array) {
    return reinterpret_cast<array_block*>(reinterpret_cast<char*>(const_cast<SAFEARRAY*>(array)) -
                                          offsetof(array_block, array));
}
char* inline_data(array_block* block) { return reinterpret_cast<char*>(block) + data_offset; }

ULONG element_size(VARTYPE vt) {
    switch (vt) {
    case VT_I1:
    case VT_UI1: return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_R4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR: return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE: return 8;
    default: return 0;  // types that own resources (texts, interfaces, variants) are not offered
    }
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds) {
    ULONG size = element_size(vt);
    if (dims != 1 || !bounds || size == 0) return nullptr;
    std::size_t bytes = std::size_t(bounds->cElements) * size;
    void* memory = ::operator new(data_offset + bytes, std::nothrow);
    if (!memory) return nullptr;
    // Zeroes header and elements together, so a new array reads as 0.
    std::memset(memory, 0, data_offset + bytes);
    auto* block = new (memory) array_block{vt, bounds->cElements, {}};
    SAFEARRAY& a = block->array;
    a.cDims = 1;
    a.fFeatures = 0;
    a.cbElements = size;
    a.cLocks = 0;
    a.pvData = inline_data(block);
    a.rgsabound[0] = *bounds;
    return &a;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lower_bound, ULONG elements) {
    SAFEARRAYBOUND bound{elements, lower_bound};
    return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
    if (!array) return S_OK;
    if (array->cLocks > 0) return DISP_E_ARRAYISLOCKED;
    array_block* block = block_of(array);
    // The inline area is part of the block, so only a moved-out element block is freed separately.
    if (array->pvData != inline_data(block)) ::operator delete(array->pvData);
    block->~array_block();
    ::operator delete(block);
    return S_OK;
}

HRESULT SafeArrayRedim(SAFEARRAY* array, const SAFEARRAYBOUND* bound) {
    if (!array || !bound) return E_INVALIDARG;
    if (array->cLocks > 0) return DISP_E_ARRAYISLOCKED;
    array_block* block = block_of(array);
    ULONG old_count = array->rgsabound[0].cElements;
    ULONG new_count = bound->cElements;
    std::size_t size = array->cbElements;
    char* inline_area = inline_data(block);
    // E.g. created with 4 elements: a resize to 10 takes a separate 10-element block, and a later
    // resize to 3 copies 3 back inline and frees that block.
    if (new_count <= block->capacity) {
        if (array->pvData != inline_area) {  // back into the block's own room
            std::memcpy(inline_area, array->pvData, std::min(old_count, new_count) * size);
            ::operator delete(array->pvData);
            array->pvData = inline_area;
        }
    } else {
        void* grown = ::operator new(new_count* size, std::nothrow);
        // On allocation failure the array is left exactly as it was.
        if (!grown) return E_OUTOFMEMORY;
        std::memcpy(grown, array->pvData, std::min(old_count, new_count) * size);
        // Each growth past capacity allocates anew; the previous separate block, never the inline
        // area, is freed.
        if (array->pvData != inline_area) ::operator delete(array->pvData);
        array->pvData = grown;
    }
    // Grown slots are zeroed wherever they live, including inline slots left over from an earlier
    // shrink.
    if (new_count > old_count)
        std::memset(static_cast<char*>(array->pvData) + old_count * size, 0, (new_count - old_count) * size);
    array->rgsabound[0] = *bound;
    return S_OK;
}

HRESULT SafeArrayCopy(const SAFEARRAY* array, SAFEARRAY** copy) {
    if (!copy) return E_INVALIDARG;
    *copy = nullptr;
    if (!array) return S_OK;
    // The copy keeps the source's bounds and type, and its capacity is the current count, so its
    // elements start inline.
    SAFEARRAY* made = SafeArrayCreate(block_of(array)->vt, array->cDims, array->rgsabound);
    if (!made) return E_OUTOFMEMORY;
    std::memcpy(made->pvData, array->pvData, std::size_t(array->rgsabound[0].cElements) * array->cbElements);
    *copy = made;
    return S_OK;
}

UINT SafeArrayGetDim(const SAFEARRAY* array) { return array ? array->cDims : 0; }

UINT SafeArrayGetElemsize(const SAFEARRAY* array) { return array ? array->cbElements : 0; }

HRESULT SafeArrayGetLBound(const SAFEARRAY* array, UINT dim, LONG* bound) {
    if (!array || !bound) return E_INVALIDARG;
    if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
    *bound = array->rgsabound[0].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(const SAFEARRAY* array, UINT dim, LONG* bound) {
    if (!array || !bound) return E_INVALIDARG;
    if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
    *bound = array->rgsabound[0].lLbound + static_cast<LONG>(array->rgsabound[0].cElements) - 1;
    return S_OK;
}

HRESULT SafeArrayGetVartype(const SAFEARRAY* array, VARTYPE* vt) {
    if (!array || !vt) return E_INVALIDARG;
    *vt = block_of(array)->vt;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
    if (!array || !data) return E_INVALIDARG;
    // The pointer stays valid while locked because Redim and Destroy refuse a locked array.
    ++array->cLocks;
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) {
    if (!array) return E_INVALIDARG;
    if (array->cLocks == 0) return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}
