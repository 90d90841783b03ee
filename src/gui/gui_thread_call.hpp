// Runs a piece of GUI work on the GUI thread on behalf of any thread. The worker thread of a
// conversion shows boxes and starts the progress timer this way: the work is posted to the GUI
// thread and the worker waits for its result, while the GUI thread keeps processing events
// (a box runs its own event loop, so the window behind it keeps repainting).
//
// A worker must never wait for a GUI thread that itself waits for the worker (the wizard joins
// its worker at teardown). So once the wizard's window has closed, gui_calls_close() answers
// every waiting and every later call from another thread at once with its fallback value.
#pragma once

#include <functional>
#include <memory>
#include <utility>

// True on the thread that owns the application object (or when there is none yet).
bool gui_on_gui_thread();

// From now on calls from other threads return their fallback without waiting; the waiting ones
// are released with it. gui_calls_open() undoes it (tests).
void gui_calls_close();
void gui_calls_open();
bool gui_calls_closed();

namespace gui_detail {
// Runs work on the GUI thread and waits for its end; false when the call was refused or
// released by gui_calls_close() before it ran to its end.
bool run_blocking(std::function<void()> work);
}  // namespace gui_detail

// Runs f on the GUI thread and returns its result; on the GUI thread itself f runs directly.
// From another thread, after gui_calls_close() (or without an application object), the
// fallback is returned instead.
template <class R, class F>
R gui_call(F&& f, R fallback) {
    if (gui_on_gui_thread()) return std::forward<F>(f)();
    auto result = std::make_shared<R>(fallback);
    if (!gui_detail::run_blocking([result, &f] { *result = f(); })) return fallback;
    return *result;
}

template <class F>
void gui_call_void(F&& f) {
    if (gui_on_gui_thread()) {
        std::forward<F>(f)();
        return;
    }
    gui_detail::run_blocking([&f] { f(); });
}
