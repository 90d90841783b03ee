#include "ole/ole_sys_string.hpp"

#include <cstdint>
#include <cstring>
#include <new>

// Allocated with the global operator new, so that allocations can be counted like any other.
// The block holds the 32-bit capacity, the 32-bit length, the bytes and two zero bytes; the
// capacity lets SysReAllocStringLen keep the block for a text that fits (a value replaced row
// after row then allocates once).
namespace {
constexpr std::size_t length_size = sizeof(std::uint32_t);
constexpr std::size_t prefix = 2 * sizeof(std::uint32_t);
constexpr std::size_t terminator = 2;

std::uint32_t read_word(const char* at) {
    std::uint32_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}
void write_word(char* at, std::uint32_t word) { std::memcpy(at, &word, sizeof word); }

std::uint32_t capacity_of(BSTR text) { return read_word(text - prefix); }
void set_length(BSTR text, UINT len) {
    write_word(text - length_size, len);
    text[len] = 0;
    text[len + 1] = 0;
}
}  // namespace

BSTR SysAllocStringByteLen(const char* text, UINT len) {
    if (len > UINT32_MAX - prefix - terminator) return nullptr;
    auto* block = static_cast<char*>(::operator new(prefix + len + terminator, std::nothrow));
    if (!block) return nullptr;
    write_word(block, len);
    BSTR result = block + prefix;
    if (text) std::memcpy(result, text, len);
    else std::memset(result, 0, len);
    set_length(result, len);
    return result;
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT len) { return SysAllocStringByteLen(text, len); }

BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    return SysAllocStringByteLen(text, static_cast<UINT>(std::strlen(text)));
}

BOOL SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT len) {
    if (!target) return 0;
    if (*target && len <= capacity_of(*target)) {
        // The text may lie inside the block itself.
        if (text) std::memmove(*target, text, len);
        else std::memset(*target, 0, len);
        set_length(*target, len);
        return 1;
    }
    BSTR fresh = SysAllocStringByteLen(text, len);
    if (!fresh) return 0;
    SysFreeString(*target);
    *target = fresh;
    return 1;
}

void SysFreeString(BSTR text) {
    if (text) ::operator delete(text - prefix);
}

UINT SysStringByteLen(BSTR text) { return text ? read_word(text - length_size) : 0; }

UINT SysStringLen(BSTR text) { return SysStringByteLen(text); }
