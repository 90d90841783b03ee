#include "tk/tk_write_failure.hpp"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>

#include "tk/tk_system_text.hpp"

namespace {

std::atomic<bool> any_failed{false};
std::mutex reported_mutex;

}  // namespace

void tk_report_write_failure(const char* what, const std::string& path, int error_number) noexcept {
    any_failed.store(true, std::memory_order_relaxed);
    try {
        std::lock_guard lock(reported_mutex);
        static std::set<std::string> reported;
        if (!reported.insert(path).second) return;
        const std::string line =
            "The " + std::string(what) + " " + path + " cannot be written: " + tk_get_error_text(error_number) + "\n";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    } catch (...) {
        // Out of memory while saying so: the exit code still tells.
    }
}

bool tk_any_write_failed() noexcept { return any_failed.load(std::memory_order_relaxed); }
