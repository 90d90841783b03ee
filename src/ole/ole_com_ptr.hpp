// ole_com_ptr<T>: the holder of one reference to a COM interface. It takes its own reference
// of a pointer it is built from, takes over the reference a COM call returns through out(),
// and releases its reference when destroyed or reset, tracing the count the release leaves.
// Using an empty holder is an assertion report (ole_ptr 94).
#pragma once

#include <utility>

#include "ole/ole_unknown.hpp"
#include "tk/tk_log.hpp"
#include "tk/tk_sites.hpp"

template <class T>
class ole_com_ptr {
public:
    ole_com_ptr() noexcept = default;
    // Holds p with a reference of its own (AddRef).
    explicit ole_com_ptr(T* p) : p_(p) {
        if (p_) p_->AddRef();
    }
    ole_com_ptr(const ole_com_ptr& other) : ole_com_ptr(other.p_) {}
    ole_com_ptr(ole_com_ptr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ole_com_ptr& operator=(const ole_com_ptr& other) {
        if (other.p_ != p_) ole_com_ptr(other).swap(*this);
        return *this;
    }
    ole_com_ptr& operator=(ole_com_ptr&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    virtual ~ole_com_ptr() { reset(); }

    // The interface; an empty holder is the ole_ptr line 94 assertion report.
    T* operator->() const {
        TK_ASSERT(p_ != nullptr, ole_ptr_94);
        return p_;
    }
    T& operator*() const { return *operator->(); }
    T* get() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    bool empty() const noexcept { return p_ == nullptr; }

    // The output argument of a COM call that returns a new reference, which the holder then
    // owns. A reference still held is released first, so none is lost.
    T** out() {
        reset();
        return &p_;
    }
    // The same for calls whose output argument is void** (QueryInterface, CoGetClassObject).
    void** out_void() { return reinterpret_cast<void**>(out()); }

    // Releases the reference held, if any, tracing the count the release reports.
    void reset() noexcept {
        if (T* p = std::exchange(p_, nullptr)) {
            ULONG left = p->Release();
            TK_LOG(1, "ole_com_ptr<T>::~ole_com_ptr() - %d refs left", static_cast<int>(left));
        }
    }
    // Takes over a reference the caller owns (no AddRef).
    void attach(T* p) noexcept {
        reset();
        p_ = p;
    }
    // Gives up the reference to the caller (no Release).
    T* detach() noexcept { return std::exchange(p_, nullptr); }
    void swap(ole_com_ptr& other) noexcept { std::swap(p_, other.p_); }

    // Asks the held object for interface U (U::iid) into another holder.
    template <class U>
    HRESULT query(ole_com_ptr<U>& result) const {
        return operator->()->QueryInterface(U::iid, result.out_void());
    }

private:
    T* p_ = nullptr;
};
