#include "gui/gui_background.hpp"
#include "gui/gui_post.hpp"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMetaObject>

#include <exception>
#include <thread>

namespace {

// The busy cursor for a scope.
class busy_cursor {
public:
    busy_cursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor)); }
    ~busy_cursor() { QGuiApplication::restoreOverrideCursor(); }
    busy_cursor(const busy_cursor&) = delete;
    busy_cursor& operator=(const busy_cursor&) = delete;
};

}  // namespace

void gui_run_in_background(const std::function<void()>& work) {
    busy_cursor busy;
    QEventLoop loop;
    std::exception_ptr failure;
    // The end is posted to the loop, so an end that comes before exec() starts is not lost.
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        gui_post(&loop, [&loop] { loop.quit(); });
    });
    loop.exec();
    worker.join();
    if (failure) std::rethrow_exception(failure);
}
