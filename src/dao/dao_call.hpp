// The guarded call of the Access destination: a failed HRESULT raises dao_exception with the
// engine's description, and an output interface that comes back empty after success raises
// tk_exception "Unknown exception".
#pragma once

#include "dao/dao_exception.hpp"
#include "dao/dao_last_error.hpp"
#include "jet/model/model_interfaces.hpp"
#include "ole/ole_bstr.hpp"
#include "ole/ole_com_ptr.hpp"
#include "ole/ole_variant.hpp"

inline void dao_check(HRESULT hr) {
    if (FAILED(hr)) dao_throw_last_error();
}

template <class T>
void dao_check(HRESULT hr, const ole_com_ptr<T>& result) {
    dao_check(hr);
    if (!result) throw tk_exception("Unknown exception");
}

// VARIANT arguments of the calls.
inline ole_variant dao_text(const std::string& text) { return ole_variant(std::string_view(text)); }
inline ole_variant dao_long(std::int32_t value) { return ole_variant(value); }
inline ole_variant dao_short(std::int16_t value) { return ole_variant(value); }
inline ole_variant dao_bool(bool value) { return ole_variant(value); }

// The field collection of an index: Index.Fields comes back as a dispatch VARIANT; an empty one
// raises tk_exception "Unknown exception".
inline ole_com_ptr<jet::model::IndexFields> dao_index_fields(jet::model::Index& index) {
    ole_variant fields_variant;
    dao_check(index.get_Fields(fields_variant.out()));
    const VARIANT& fv = fields_variant.variant();
    if (fv.vt != VT_DISPATCH || !fv.pdispVal) throw tk_exception("Unknown exception");
    ole_com_ptr<jet::model::IndexFields> fields;
    dao_check(fv.pdispVal->QueryInterface(jet::model::iid_index_fields, fields.out_void()), fields);
    return fields;
}
