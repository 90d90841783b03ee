#include "jet/model/model_support.hpp"

#include <new>
#include <stdexcept>

#include "tk/tk_exception.hpp"
#include "tk/tk_log.hpp"
#include "tk/tk_nocase.hpp"
#include "tk/tk_sites.hpp"

namespace jet::model {

void session::fail(int32_t number, std::string description) {
    TK_LOG(1, "Jet error %d: %s", number, description.c_str());
    errors_.clear();
    errors_.push_back({number, std::move(description)});
}

HRESULT guarded_failure(session& s) {
    try {
        throw;
    } catch (const jet_error& e) {
        s.fail(e.number(), e.what());
        return jet_hresult(e.number());
    } catch (const tk_mail_assertion&) {
        // A broken invariant keeps its own site; it is no failure of the file.
        throw;
    } catch (const std::bad_alloc&) {
        // Running out of memory is the caller's to handle by its own rules, not one value's
        // or table's failure.
        throw;
    } catch (const std::logic_error& e) {
        // A fault of the code (an index out of range, a bad argument) is an internal error at
        // the object model's boundary, never a "Disk or network error".
        TK_LOG(3, "Internal error in the object model: %s", e.what());
        tk_assert_fail(tk_site::mdl_supp_30);
    } catch (const std::exception& e) {
        // Failures of lower layers (file system, values) keep their own text.
        s.fail(static_cast<int32_t>(jet_error_code::io_error), e.what());
        return jet_hresult(static_cast<int32_t>(jet_error_code::io_error));
    }
}

BSTR make_bstr(std::string_view text) {
    BSTR b = SysAllocStringByteLen(text.data(), static_cast<UINT>(text.size()));
    if (!b) throw std::bad_alloc();
    return b;
}

std::string bstr_text(BSTR text) {
    if (!text) return {};
    return std::string(reinterpret_cast<const char*>(text), SysStringByteLen(text));
}

std::optional<std::string> variant_string(const VARIANT& v) {
    if (v.vt == VT_BSTR) return bstr_text(v.bstrVal);
    return std::nullopt;
}

std::optional<std::string_view> variant_view(const VARIANT& v) {
    if (v.vt != VT_BSTR) return std::nullopt;
    if (!v.bstrVal) return std::string_view();
    return std::string_view(reinterpret_cast<const char*>(v.bstrVal), SysStringByteLen(v.bstrVal));
}

std::optional<int64_t> variant_integer(const VARIANT& v) {
    switch (v.vt) {
    case VT_I1: return v.cVal;
    case VT_UI1: return v.bVal;
    case VT_I2: return v.iVal;
    case VT_UI2: return v.uiVal;
    case VT_I4: return v.lVal;
    case VT_UI4: return v.ulVal;
    case VT_INT: return v.intVal;
    case VT_UINT: return v.uintVal;
    case VT_I8: return v.llVal;
    case VT_UI8: return static_cast<int64_t>(v.ullVal);
    case VT_BOOL: return v.boolVal;
    default: return std::nullopt;
    }
}

bool variant_is_missing(const VARIANT& v) { return v.vt == VT_EMPTY || v.vt == VT_NULL || v.vt == VT_ERROR; }

std::size_t item_position(const VARIANT& item, std::size_t count,
                          const std::function<const std::string&(std::size_t)>& name_at) {
    if (auto name = variant_view(item)) {
        for (std::size_t i = 0; i < count; ++i)
            if (tk_equal_nocase(name_at(i), *name)) return i;
        fail(jet_error_code::index_column_missing);
    }
    if (auto n = variant_integer(item); n && *n >= 0 && static_cast<uint64_t>(*n) < count)
        return static_cast<std::size_t>(*n);
    fail(jet_error_code::index_column_missing);
}

}  // namespace jet::model
