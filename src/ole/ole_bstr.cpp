/*
 * Allocating and freeing members of ole_bstr. Every copy goes through make, which builds a fresh
 * BSTR of the same bytes and throws std::bad_alloc rather than return null, so a holder is null
 * only when its source text or source holder was null.
 */
#include "ole/ole_bstr.hpp"

#include <new>

namespace {
BSTR make(std::string_view text) {
    BSTR made = SysAllocStringByteLen(text.data(), static_cast<UINT>(text.size()));
    if (!made) throw std::bad_alloc();
    return made;
}
}  // namespace

ole_bstr::ole_bstr(const char* text) : text_(text ? make(text) : nullptr) {}

ole_bstr::ole_bstr(std::string_view text) : text_(make(text)) {}

ole_bstr::ole_bstr(const ole_bstr& other) : text_(other.text_ ? make(other.view()) : nullptr) {}

ole_bstr& ole_bstr::operator=(const ole_bstr& other) {
    if (this != &other) {
        // The copy is made before the old BSTR is freed, so a throwing make leaves this holder
        // unchanged.
        BSTR copy = other.text_ ? make(other.view()) : nullptr;
        SysFreeString(text_);
        text_ = copy;
    }
    return *this;
}

ole_bstr& ole_bstr::operator=(ole_bstr&& other) noexcept {
    if (this != &other) {
        SysFreeString(text_);
        text_ = std::exchange(other.text_, nullptr);
    }
    return *this;
}

BSTR* ole_bstr::out() noexcept {
    SysFreeString(text_);
    text_ = nullptr;
    return &text_;
}
