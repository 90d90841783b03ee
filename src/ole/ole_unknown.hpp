// Reference-counted interfaces. Every interface derives from IUnknown and names its own
// identifier as `static constexpr IID iid`; an interface that extends another one besides
// IUnknown names it as `using ole_base_interface = ...;` so that QueryInterface also answers
// for the base. AddRef and Release return the count that remains, as COM's do.
//
// An implementation derives from ole_object<Interfaces...>, which supplies QueryInterface,
// AddRef and Release; it is created with a count of 0 and destroyed by the Release that takes
// the count back to 0:
//
//   class engine final : public ole_object<IEngine> { ... };
//   ole_com_ptr<IEngine> p(new engine);   // count 1
#pragma once

#include <atomic>
#include <type_traits>

#include "ole/ole_base.hpp"

struct IUnknown {
    static constexpr IID iid = ole_guid("{00000000-0000-0000-C000-000000000046}");
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;  // objects go away through Release only
};

// Late-bound access is not provided; the interface exists so that collections can hand out
// their items as dispatch pointers inside VARIANTs (VT_DISPATCH), to be asked for the real
// interface with QueryInterface.
struct IDispatch : IUnknown {
    static constexpr IID iid = ole_guid("{00020400-0000-0000-C000-000000000046}");

protected:
    ~IDispatch() = default;
};

struct IClassFactory : IUnknown {
    static constexpr IID iid = ole_guid("{00000001-0000-0000-C000-000000000046}");
    // Makes a new object and returns it through the interface asked for. Aggregation (a
    // non-null outer) is refused with CLASS_E_NOAGGREGATION.
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

inline constexpr IID IID_IUnknown = IUnknown::iid;
inline constexpr IID IID_IDispatch = IDispatch::iid;
inline constexpr IID IID_IClassFactory = IClassFactory::iid;

namespace ole_detail {
template <class I>
constexpr bool answers_for(REFIID iid) {
    if (iid == I::iid) return true;
    if constexpr (requires { typename I::ole_base_interface; }) return answers_for<typename I::ole_base_interface>(iid);
    else return false;
}

template <class First, class...>
struct first_of {
    using type = First;
};
}  // namespace ole_detail

template <class... Interfaces>
class ole_object : public Interfaces... {
    static_assert(sizeof...(Interfaces) > 0, "an object implements at least one interface");
    static_assert((std::is_base_of_v<IUnknown, Interfaces> && ...), "interfaces derive from IUnknown");

public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown) {
            using first = typename ole_detail::first_of<Interfaces...>::type;
            *object = static_cast<IUnknown*>(static_cast<first*>(this));
        } else {
            // The first interface that answers for iid (directly or through its base).
            ((!*object && ole_detail::answers_for<Interfaces>(iid) ? (void)(*object = static_cast<Interfaces*>(this))
                                                                   : (void)0),
             ...);
        }
        if (!*object) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override {
        ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

protected:
    ole_object() = default;
    ole_object(const ole_object&) = delete;
    ole_object& operator=(const ole_object&) = delete;
    virtual ~ole_object() = default;

private:
    std::atomic<ULONG> refs_{0};
};
