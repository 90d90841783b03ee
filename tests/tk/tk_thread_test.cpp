/*
 * Tests tk_thread, which runs on a worker thread the functor a subclass returns from
 * create_functor. start launches it, and is_running reports whether run has not yet returned.
 * terminate asks the functor to stop and returns only after run has ended. cleanup after a
 * finished run allows a new start and exposes any exception run threw. Calls made in the wrong
 * state raise the assertion of their own site.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "support/assertion_text.hpp"
#include "tk/tk_exception.hpp"
#include "tk/tk_sites.hpp"
#include "tk/tk_thread.hpp"

namespace {

using vkp::test::assertion_text;

// Works in small steps, looking at the stop flag between them, as the conversion does per row.
struct stepping_functor : tk_thread_functor {
    // Atomic because the test thread reads these while the worker writes them.
    std::atomic<int> steps{0};
    std::atomic<bool> exited{false};
    // Large enough that, in practice, only a stop request ends the loop.
    int limit = 1 << 30;
    void run() override {
        while (!stop_requested() && steps < limit) {
            ++steps;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        exited = true;
    }
};

struct thread_with_functor : tk_thread {
    stepping_functor functor;
    bool supply = true;
    // With supply false, create_functor returns null, which start must refuse.
    tk_thread_functor* create_functor() override { return supply ? &functor : nullptr; }
};

std::string site_text(tk_site site) {
    return tk_mail_assertion(tk_site_info(site).source, tk_site_info(site).line).what();
}

}  // namespace

TEST(tk_thread, runs_functor_to_its_end) {
    thread_with_functor t;
    t.functor.limit = 3;
    t.start();
    // Busy-waits with no timeout, so a functor that never ends would hang the test.
    while (t.is_running()) {}
    EXPECT_EQ(t.functor.steps, 3);
    EXPECT_TRUE(t.functor.exited);
    t.cleanup();
    t.functor.steps = 0;
    t.start();  // a finished thread can be started again
    while (t.is_running()) {}
    EXPECT_EQ(t.functor.steps, 3);
}

// Once terminate returns, the worker has left run, so exited is already true.
TEST(tk_thread, terminate_stops_a_running_functor) {
    thread_with_functor t;
    t.start();
    EXPECT_TRUE(t.is_running());
    t.terminate();
    EXPECT_FALSE(t.is_running());
    EXPECT_TRUE(t.functor.exited);
}

// The base class's own functor only waits for the stop request, and terminate must end it within
// two seconds.
TEST(tk_thread, default_functor_idles_until_terminated) {
    tk_thread t;
    t.start();
    EXPECT_TRUE(t.is_running());
    const auto begin = std::chrono::steady_clock::now();
    t.terminate();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
}

// Each misuse raises its own site's assertion: terminating a thread never started, starting it
// twice, cleaning up while it runs, and starting when create_functor gives null.
TEST(tk_thread, contract_breaks_are_assertions) {
    thread_with_functor t;
    EXPECT_EQ(assertion_text([&] { t.terminate(); }), site_text(tk_site::tk_threa_55));
    t.start();
    EXPECT_EQ(assertion_text([&] { t.start(); }), site_text(tk_site::tk_threa_92));
    EXPECT_EQ(assertion_text([&] { t.cleanup(); }), site_text(tk_site::tk_threa_71));
    t.terminate();
    t.supply = false;
    EXPECT_EQ(assertion_text([&] { t.start(); }), site_text(tk_site::tk_threa_105));
}

TEST(tk_thread, destructor_ends_a_running_thread) {
    auto t = std::make_unique<thread_with_functor>();
    t->start();
    t.reset();  // must not hang or crash
    SUCCEED();
}

// An exception thrown by run is caught on the worker instead of ending the process. After cleanup,
// failure() holds it as an exception_ptr that rethrows the original type.
TEST(tk_thread, exception_in_run_is_kept_not_fatal) {
    struct throwing : tk_thread_functor {
        void run() override { throw tk_exception("failed"); }
    };
    struct owner : tk_thread {
        throwing f;
        tk_thread_functor* create_functor() override { return &f; }
    } t;
    t.start();
    while (t.is_running()) {}
    t.cleanup();
    ASSERT_TRUE(t.failure());
    EXPECT_THROW(std::rethrow_exception(t.failure()), tk_exception);
}
