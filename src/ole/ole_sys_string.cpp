#include "ole/ole_sys_string.hpp"

#include <cstdint>
#include <cstring>
#include <new>

// Allocated with the global operator new, so that allocations can be counted like any other.
namespace {
constexpr std::size_t prefix = sizeof(std::uint32_t);
constexpr std::size_t terminator = 2;

std::uint32_t* length_of(BSTR text) { return reinterpret_cast<std::uint32_t*>(text - prefix); }
}  // namespace

BSTR SysAllocStringByteLen(const char* text, UINT len) {
    if (len > UINT32_MAX - prefix - terminator) return nullptr;
    auto* block = static_cast<char*>(::operator new(prefix + len + terminator, std::nothrow));
    if (!block) return nullptr;
    std::uint32_t length = len;
    std::memcpy(block, &length, prefix);
    BSTR result = block + prefix;
    if (text) std::memcpy(result, text, len);
    else std::memset(result, 0, len);
    result[len] = 0;
    result[len + 1] = 0;
    return result;
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT len) { return SysAllocStringByteLen(text, len); }

BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    return SysAllocStringByteLen(text, static_cast<UINT>(std::strlen(text)));
}

BOOL SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT len) {
    if (!target) return 0;
    BSTR fresh = SysAllocStringByteLen(text, len);
    if (!fresh) return 0;
    SysFreeString(*target);
    *target = fresh;
    return 1;
}

void SysFreeString(BSTR text) {
    if (text) ::operator delete(text - prefix);
}

UINT SysStringByteLen(BSTR text) { return text ? *length_of(text) : 0; }

UINT SysStringLen(BSTR text) { return SysStringByteLen(text); }
