#include "gui/gui_guard.hpp"

#include <QDialog>
#include <QWidget>

namespace {

// Only the GUI thread runs handlers of windows.
std::exception_ptr pending;

}  // namespace

namespace gui_detail {

void keep_failure(QWidget* context, std::exception_ptr failure) {
    if (!pending) pending = std::move(failure);
    // The innermost modal dialog ends; its run raises the failure again.
    for (QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) {
            dialog->done(QDialog::Rejected);
            return;
        }
    }
}

}  // namespace gui_detail

void gui_rethrow_pending() {
    if (!pending) return;
    std::exception_ptr failure = std::move(pending);
    pending = nullptr;
    std::rethrow_exception(failure);
}

bool gui_failure_pending() { return pending != nullptr; }
