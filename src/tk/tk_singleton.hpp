// The single-instance rule: while an object of a class deriving from tk_singleton<T> exists,
// one process-wide pointer designates it, so any component can reach it without holding a
// reference. A second concurrent instance, or fetching one that does not exist, is a broken
// contract reported as an assertion.
//
//   class sql_engine : public tk_singleton<sql_engine> { ... };
//   sql_engine& engine = sql_engine::instance();
#pragma once

#include <atomic>

#include "tk/tk_sites.hpp"

template <class T>
class tk_singleton {
public:
    tk_singleton(const tk_singleton&) = delete;
    tk_singleton& operator=(const tk_singleton&) = delete;

    // The instance; none is the tk_singl line 58 assertion.
    static T& instance() {
        T* p = instance_if_any();
        if (!p) tk_assert_fail(tk_site::tk_singl_58);
        return *p;
    }
    // The second accessor (trace log, MySQL exception); none is the tk_singl line 65 assertion.
    static T& get_instance() {
        T* p = instance_if_any();
        if (!p) tk_assert_fail(tk_site::tk_singl_65);
        return *p;
    }
    // The instance or null, for callers to whom "none" is a normal state (the trace log).
    static T* instance_if_any() noexcept { return static_cast<T*>(pointer_.load(std::memory_order_acquire)); }
    static bool exists() noexcept { return instance_if_any() != nullptr; }

protected:
    // A second instance while one exists is the tk_singl line 35 assertion.
    tk_singleton() {
        tk_singleton* expected = nullptr;
        if (!pointer_.compare_exchange_strong(expected, this, std::memory_order_acq_rel))
            tk_assert_fail(tk_site::tk_singl_35);
    }
    // Destroying while the pointer is already clear breaks the tk_singl line 45 contract. A
    // destructor cannot raise (the classes that join this base have non-throwing virtual
    // destructors), so the report goes to the trace log instead.
    ~tk_singleton() {
        tk_singleton* expected = this;
        if (!pointer_.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel))
            tk_site_report(tk_site::tk_singl_45);
    }

private:
    // The base is registered (not T, which is still under construction here); accessors cast.
    static inline std::atomic<tk_singleton*> pointer_{nullptr};
};
