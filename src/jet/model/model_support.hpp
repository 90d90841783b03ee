// What every object of the Jet object model shares: the engine's error list (DAO's Errors),
// the guard that turns a failure into an HRESULT with Jet's description left in that list,
// and small VARIANT/BSTR helpers for the single-byte (UTF-8) text convention.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jet/jet_errors.hpp"
#include "ole/ole_variant_api.hpp"

namespace jet::model {

struct error_entry {
    int32_t number = 0;
    std::string description;
};

// The errors of the last failed call of any object of one engine.
class session {
public:
    void fail(int32_t number, std::string description);
    const std::vector<error_entry>& errors() const { return errors_; }

private:
    std::vector<error_entry> errors_;
};
using session_ptr = std::shared_ptr<session>;

// DAO's HRESULT for a Jet error number.
inline HRESULT jet_hresult(int32_t number) {
    return static_cast<HRESULT>(0x800A0000u | static_cast<uint32_t>(number & 0xFFFF));
}

// Records the failure being handled (call it only from a catch block) in the session and
// returns its HRESULT. Some failures are not the engine's to report and go on to the caller:
// an assertion report keeps its site, std::bad_alloc stays itself, a std::logic_error becomes
// the assertion report of the object model's boundary, and exceptions that are not
// std::exception pass unchanged.
HRESULT guarded_failure(session& s);

// Runs body; a jet_error (or a failure of a lower layer) is recorded in the session and
// returned as a failed HRESULT; what guarded_failure lets through is thrown across the
// interface. A template, so that the calls of
// every value (Collect, AddNew, Update) run their body without wrapping it in a heap object.
template <class Body>
HRESULT guarded(session& s, Body&& body) {
    try {
        body();
        return S_OK;
    } catch (...) {
        return guarded_failure(s);
    }
}

[[noreturn]] inline void fail(jet_error_code code, std::string_view name = {}) { throw jet_error(code, name); }

BSTR make_bstr(std::string_view text);
std::string bstr_text(BSTR text);
// The text of a VT_BSTR variant; nullopt for other types.
std::optional<std::string> variant_string(const VARIANT& v);
// The same as a view of the BSTR's bytes (valid while the variant lives), without a copy.
std::optional<std::string_view> variant_view(const VARIANT& v);
// The integer of a numeric variant (VT_I1..VT_UI8, VT_INT, VT_UINT, VT_BOOL); nullopt otherwise.
std::optional<int64_t> variant_integer(const VARIANT& v);
bool variant_is_missing(const VARIANT& v);  // VT_EMPTY, VT_NULL or VT_ERROR (omitted)

// A collection Item argument: a position (number) or a name (text, case ignored). Throws
// "Item not found in this collection." when it designates nothing.
std::size_t item_position(const VARIANT& item, std::size_t count,
                          const std::function<const std::string&(std::size_t)>& name_at);

}  // namespace jet::model
