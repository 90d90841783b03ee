/*
 * Runs a functor's run() on a std::thread and tracks the thread's end through ended_, which
 * thread_main sets under mutex_ and announces on ended_cv_. start resets the state and creates the
 * functor, and terminate stops, joins and cleans up.
 */
#include "tk/tk_thread.hpp"

#include <chrono>

#include "tk/tk_log.hpp"
#include "tk/tk_sites.hpp"

void tk_thread_functor::run() {
    while (!is_done()) idle();
    on_exit();
}

void tk_thread_functor::idle() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

tk_thread::~tk_thread() {
    if (thread_.joinable()) stop_and_join();
    if (owns_functor_) delete functor_;
}

bool tk_thread::is_running() {
    if (!thread_.joinable()) return false;
    std::unique_lock lock(mutex_);
    // Waits at most 10 ms for ended_, so a thread that is just finishing may still count as
    // running.
    return !ended_cv_.wait_for(lock, std::chrono::milliseconds(10), [this] { return ended_; });
}

tk_thread_functor* tk_thread::create_functor() {
    owns_functor_ = true;
    return new tk_thread_functor;
}

void tk_thread::start() {
    TK_ASSERT(!is_running(), tk_threa_92);
    cleanup();
    TK_ASSERT(functor_ == nullptr, tk_threa_100);
    // Cleared before create_functor, so the functor counts as owned only when the default or an
    // override sets the flag.
    owns_functor_ = false;
    functor_ = create_functor();
    TK_ASSERT(functor_ != nullptr, tk_threa_105);
    functor_->clear_stop();
    failure_ = nullptr;
    {
        std::lock_guard lock(mutex_);
        // Cleared before the thread exists, so is_running cannot mistake the previous thread's end
        // for this one's.
        ended_ = false;
    }
    thread_ = std::thread([this] { thread_main(); });
}

void tk_thread::thread_main() {
    try {
        TK_ASSERT(functor_ != nullptr, tk_threa_149);
        functor_->run();
    } catch (...) {
        // Nothing may escape a thread; the owner can look at what happened through failure().
        failure_ = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    ended_ = true;
    ended_cv_.notify_all();
}

void tk_thread::cleanup() {
    TK_ASSERT(!is_running(), tk_threa_71);
    if (thread_.joinable()) thread_.join();
    if (owns_functor_) delete functor_;
    functor_ = nullptr;
    owns_functor_ = false;
}

void tk_thread::terminate() {
    TK_ASSERT(is_running(), tk_threa_55);
    stop_and_join();
    cleanup();
}

void tk_thread::stop_and_join() {
    if (functor_) functor_->request_stop();
    thread_.join();
}
