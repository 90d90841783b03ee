// ole_variant: the value type of the whole system, a thin owner of one VARIANT. Every value
// read from MySQL or written to Access travels as one: numbers, dates (VT_DATE), exact
// decimals (VT_DECIMAL), texts (VT_BSTR holding the text's UTF-8 bytes, never UTF-16) and
// binary data (VT_ARRAY | VT_UI1, a one-dimensional byte array with lower bound 0).
//
// Numbers cost no allocation; a text or byte array costs one when made and one per copy.
// Traces are TK_LOG calls: below the log's threshold they cost only the threshold test.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ole/ole_base.hpp"
#include "ole/ole_exceptions.hpp"
#include "ole/ole_variant_api.hpp"

class ole_variant {
public:
    ole_variant() noexcept { VariantInit(&v_); }
    ole_variant(const ole_variant& other);
    ole_variant(ole_variant&& other) noexcept;
    ole_variant& operator=(const ole_variant& other);
    ole_variant& operator=(ole_variant&& other) noexcept;
    virtual ~ole_variant();

    explicit ole_variant(bool value);          // VT_BOOL, -1 or 0
    explicit ole_variant(std::uint8_t value);  // VT_UI1
    explicit ole_variant(std::int16_t value);  // VT_I2
    explicit ole_variant(std::int32_t value);  // VT_I4
    explicit ole_variant(std::int64_t value);  // VT_I8
    explicit ole_variant(float value);         // VT_R4
    explicit ole_variant(double value);        // VT_R8
    // VT_DATE; VT_EMPTY for the null date (year, month and day all 0) and for a record that
    // has no DATE (SystemTimeToVariantTime refuses it).
    explicit ole_variant(const SYSTEMTIME& date);
    explicit ole_variant(const DECIMAL& value);  // VT_DECIMAL
    // attach_string of the text.
    explicit ole_variant(std::string_view text);
    explicit ole_variant(const char* text) : ole_variant(std::string_view(text ? text : "")) {}
    explicit ole_variant(const std::string& text) : ole_variant(std::string_view(text)) {}
    // attach_binary of the bytes.
    explicit ole_variant(std::span<const std::uint8_t> bytes);

    // The text as VT_BSTR (its bytes and byte length), in the block of the text held when it fits.
    void attach_string(std::string_view text);
    // The bytes as a one-dimensional VT_UI1 array, reusing the array already held if any.
    void attach_binary(std::span<const std::uint8_t> bytes);
    // Back to VT_EMPTY, releasing what was held.
    void clear() noexcept;

    VARTYPE vartype() const noexcept { return v_.vt; }
    bool is_empty() const noexcept { return v_.vt == VT_EMPTY; }

    // VT_EMPTY/VT_NULL false; integers true when not 0; VT_R4/VT_R8 true when not 0; VT_BOOL
    // true only for -1. Other types: assertion report (ole_var 269).
    bool to_bool() const;
    // VT_EMPTY/VT_NULL 0; integers as stored or extended; reals truncated toward zero;
    // VT_BOOL 1 for -1, else 0. Other types: assertion report (ole_var 293).
    std::int32_t to_long() const;
    // The value as the text the system writes and compares (formats by type: "%d", "%.15e",
    // dates "YYYY-MM-DD[ HH:MM:SS]" or "HH:MM:SS", byte arrays "0x" and hex digits, ...).
    virtual std::string to_string() const;

    // A value of the given type made from a text: the platform's conversion for text targets
    // and one-character texts, else the system's own reading of the text (leading integer,
    // leading number, date patterns, yes/true/no/false, exact decimal, text for VT_BLOB).
    // Types without a rule raise ole_type_exception.
    static ole_variant from_string(std::string_view text, VARTYPE type);

    // Direct views for writers that want no conversion: the BSTR's bytes (empty unless
    // VT_BSTR) and the byte array's content (empty unless a one-dimensional VT_UI1 array).
    std::string_view string_view() const noexcept;
    std::span<const std::uint8_t> bytes() const noexcept;

    // The VARIANT itself, to read or to hand to a COM call as an input.
    const VARIANT& variant() const noexcept { return v_; }
    VARIANT* variant_ptr() noexcept { return &v_; }
    // The output argument of a COM call that returns a VARIANT the value then owns (the
    // current content is released first).
    VARIANT* out() noexcept {
        clear();
        return &v_;
    }

private:
    VARIANT v_;
};
