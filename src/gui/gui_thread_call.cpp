#include "gui/gui_thread_call.hpp"
#include "gui/gui_post.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>

namespace {

enum class call_state { pending, running, done, abandoned };

struct call_request {
    std::function<void()> work;
    call_state state = call_state::pending;
};

std::mutex calls_mutex;
std::condition_variable calls_changed;
std::list<std::shared_ptr<call_request>> pending_calls;
std::atomic<bool> calls_closed{false};

void forget(const std::shared_ptr<call_request>& request) { pending_calls.remove(request); }

}  // namespace

bool gui_on_gui_thread() {
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void gui_calls_close() {
    std::lock_guard lock(calls_mutex);
    calls_closed.store(true);
    for (auto& request : pending_calls)
        if (request->state == call_state::pending) request->state = call_state::abandoned;
    calls_changed.notify_all();
}

void gui_calls_open() { calls_closed.store(false); }

bool gui_calls_closed() { return calls_closed.load(); }

namespace gui_detail {

bool run_blocking(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || calls_closed.load()) return false;
    auto request = std::make_shared<call_request>();
    request->work = std::move(work);
    {
        std::lock_guard lock(calls_mutex);
        if (calls_closed.load()) return false;
        pending_calls.push_back(request);
    }
    const bool posted = gui_post(app, [request] {
        {
            std::lock_guard lock(calls_mutex);
            if (request->state != call_state::pending) return;
            request->state = call_state::running;
        }
        try {
            request->work();
        } catch (...) {
            // The caller gets its fallback; the failure stays on the GUI thread's side.
        }
        std::lock_guard lock(calls_mutex);
        request->state = call_state::done;
        calls_changed.notify_all();
    });
    std::unique_lock lock(calls_mutex);
    if (!posted) {
        forget(request);
        return false;
    }
    // A running request is waited for even after closing: its work refers to the caller's frame.
    calls_changed.wait(lock,
                       [&] { return request->state == call_state::done || request->state == call_state::abandoned; });
    const bool completed = request->state == call_state::done;
    forget(request);
    return completed;
}

}  // namespace gui_detail
