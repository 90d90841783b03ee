// ole_bstr: the holder of one BSTR (possibly null), freed when the holder goes away.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "ole/ole_sys_string.hpp"

class ole_bstr {
public:
    ole_bstr() noexcept = default;
    // A BSTR of the text's bytes (a null text gives a null BSTR).
    explicit ole_bstr(const char* text);
    explicit ole_bstr(std::string_view text);
    explicit ole_bstr(const std::string& text) : ole_bstr(std::string_view(text)) {}
    ole_bstr(const ole_bstr& other);
    ole_bstr(ole_bstr&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
    ole_bstr& operator=(const ole_bstr& other);
    ole_bstr& operator=(ole_bstr&& other) noexcept;
    ~ole_bstr() { SysFreeString(text_); }

    // The output argument of a call that returns a new BSTR, which the holder then owns (a
    // BSTR still held is freed first).
    BSTR* out() noexcept;
    BSTR get() const noexcept { return text_; }
    // The content as a NUL-terminated text ("" for a null BSTR).
    const char* c_str() const noexcept { return text_ ? text_ : ""; }
    std::string_view view() const noexcept { return ole_bstr_view(text_); }
    std::string str() const { return std::string(view()); }
    bool is_null() const noexcept { return text_ == nullptr; }
    BSTR detach() noexcept { return std::exchange(text_, nullptr); }

private:
    BSTR text_ = nullptr;
};
