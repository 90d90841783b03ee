// Posts work from any thread to run later on the thread of a Qt object, through that thread's
// event loop; the work is dropped when the object is destroyed before its turn.
//
// Qt hands the posted call from one thread to the other under its own locks, inside libQt6Core,
// which the thread sanitizer's build does not instrument: the sanitizer would take the call's
// first read of what the posting thread wrote for a race. So the posting thread releases a
// token before it posts (what it wrote so far, the work's captures included, happens before the
// work runs), and the writes Qt's templates make while building the call object are not
// recorded; the work acquires the token first. In any other build these are no-ops.
#pragma once

#include <QMetaObject>
#include <QObject>

#include <utility>

namespace gui_detail {
void hand_over_begin();
void hand_over_end();
void hand_over_received();
}  // namespace gui_detail

// True when the call was queued.
template <class F>
bool gui_post(QObject* context, F&& work) {
    struct hand_over {
        hand_over() { gui_detail::hand_over_begin(); }
        ~hand_over() { gui_detail::hand_over_end(); }
    } posting;
    return QMetaObject::invokeMethod(
        context,
        [work = std::forward<F>(work)]() mutable {
            gui_detail::hand_over_received();
            work();
        },
        Qt::QueuedConnection);
}
