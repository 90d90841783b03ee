// Failures raised by handlers that Qt's event loop calls (a button's click, a page's Next, a
// timer tick). An exception must not cross Qt's event loop, so the handler's failure is kept,
// the modal window running that loop is closed, and the failure is raised again where the
// window's run returns (gui_rethrow_pending), on its way to the handler of whoever showed it:
// the wizard's top-level handler for the sheet, the page's caller for a dialog.
#pragma once

#include <exception>
#include <utility>

class QWidget;

namespace gui_detail {
void keep_failure(QWidget* context, std::exception_ptr failure);
}

// Runs handler; a failure is kept and the modal dialog that holds context is closed.
template <class F>
void gui_guarded(QWidget* context, F&& handler) {
    try {
        std::forward<F>(handler)();
    } catch (...) {
        gui_detail::keep_failure(context, std::current_exception());
    }
}

// Raises the failure a guarded handler kept, if any, and forgets it.
void gui_rethrow_pending();
// True while a failure waits to be raised again (its window is closing).
bool gui_failure_pending();
