// Creation of the Jet object model's objects and the holder the model keeps its own
// references in (no traces: the model's inner references are not the caller's).
#pragma once

#include <utility>

#include "ole/ole_unknown.hpp"

namespace jet::model {

// Holds one reference to an object.
template <class T>
class ref_ptr {
public:
    ref_ptr() = default;
    // Takes over a reference the caller owns.
    static ref_ptr adopt(T* p) {
        ref_ptr r;
        r.p_ = p;
        return r;
    }
    // Adds a reference of its own.
    static ref_ptr share(T* p) {
        if (p) p->AddRef();
        return adopt(p);
    }
    ref_ptr(const ref_ptr& o) : p_(o.p_) {
        if (p_) p_->AddRef();
    }
    ref_ptr(ref_ptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ref_ptr& operator=(ref_ptr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ref_ptr() {
        if (p_) p_->Release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // A new reference for an output argument.
    template <class I = T>
    I* out() const {
        if (p_) p_->AddRef();
        return p_;
    }

private:
    T* p_ = nullptr;
};

// A new object (an ole_object, created with no reference) held by one reference.
template <class T, class... Args>
ref_ptr<T> make_object(Args&&... args) {
    T* p = new T(std::forward<Args>(args)...);
    p->AddRef();
    return ref_ptr<T>::adopt(p);
}

}  // namespace jet::model
