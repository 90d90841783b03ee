// A worker thread running a functor object. Ending a running thread is cooperative:
// terminate() raises the functor's stop flag and waits; a functor's run() must look at
// stop_requested() (or is_done()) often enough to end within one unit of work (a row, a chunk).
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

class tk_thread_functor {
public:
    virtual ~tk_thread_functor() = default;
    // By default: idle until is_done, then on_exit.
    virtual void run();
    // By default false until a stop is requested.
    virtual bool is_done() { return stop_requested(); }
    // By default a 100 ms sleep.
    virtual void idle();
    virtual void on_exit() {}

    void request_stop() noexcept { stop_.store(true, std::memory_order_release); }
    bool stop_requested() const noexcept { return stop_.load(std::memory_order_acquire); }
    void clear_stop() noexcept { stop_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> stop_{false};
};

class tk_thread {
public:
    tk_thread() = default;
    // Terminates a running thread, else cleans up.
    virtual ~tk_thread();
    tk_thread(const tk_thread&) = delete;
    tk_thread& operator=(const tk_thread&) = delete;

    // A thread exists and has not ended within a 10 ms wait.
    bool is_running();
    // Starts a new thread running create_functor()'s run. Assertions (tk_threa): 92 a thread is
    // running; 100 a functor is still set; 105 create_functor gave none.
    void start();
    // Forgets the ended thread and its functor (deleted when owned). 71: a thread is running.
    void cleanup();
    // Asks the functor to stop, waits for the thread's end, then cleans up. 55: none running.
    void terminate();

    // What escaped the functor's run on the last thread, if anything.
    std::exception_ptr failure() const { return failure_; }

protected:
    // Supplies the functor to run. The default makes a plain tk_thread_functor and owns it;
    // an override that returns an object it keeps should leave owns_functor false.
    virtual tk_thread_functor* create_functor();
    bool owns_functor_ = false;

private:
    void thread_main();
    void stop_and_join();

    std::thread thread_;
    tk_thread_functor* functor_ = nullptr;
    std::exception_ptr failure_;
    std::mutex mutex_;
    std::condition_variable ended_cv_;
    bool ended_ = true;
};
