// The process-wide trace log. Every component reports through TK_LOG (or tk_log / tk_log_text);
// a line is written only while the log is enabled and its level reaches the threshold. Levels:
// 1 function trace, 2 object life and major steps, 3 results and errors.
//
// Each line is appended to the file with its own open-write-close and ends in CR LF (a line feed
// inside the text becomes CR LF too), so it is
// on disk when the call returns even if the process is killed. The first call after the log is
// enabled empties the file named at that moment, whatever its level; later name changes append.
// A log file another process is writing too (two runs given the same --logfile=) is appended to
// instead: each writer holds a shared flock on its log from that first call on, and a file is
// emptied only by whoever can take it exclusively.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "tk/tk_singleton.hpp"

class tk_logger : public tk_singleton<tk_logger> {
public:
    // No file name: the running program's path with its extension replaced by ".log".
    tk_logger(std::optional<std::string> file_name, bool enabled, int threshold, bool time_stamps);
    virtual ~tk_logger();
    tk_logger(const tk_logger&) = delete;
    tk_logger& operator=(const tk_logger&) = delete;

    bool enabled() const noexcept { return enabled_.load(std::memory_order_relaxed); }
    void set_enabled(bool on) noexcept { enabled_.store(on, std::memory_order_relaxed); }
    int threshold() const noexcept { return threshold_.load(std::memory_order_relaxed); }
    void set_threshold(int level) noexcept { threshold_.store(level, std::memory_order_relaxed); }
    bool time_stamps() const noexcept { return time_stamps_.load(std::memory_order_relaxed); }
    void set_time_stamps(bool on) noexcept { time_stamps_.store(on, std::memory_order_relaxed); }
    bool truncated() const noexcept { return truncated_.load(std::memory_order_acquire); }
    std::string file_name() const;
    // Does not clear truncated: the new file is appended to.
    void set_file_name(std::string name);

    // The tests made before anything is formatted: enabled, truncate-once, threshold.
    bool will_write(int level) {
        if (!enabled()) return false;
        if (!truncated()) truncate_once();
        return level >= threshold();
    }
    // Appends one finished line (time stamp and CR LF are added here); failures drop the line.
    void write_line(std::string_view text);

private:
    void truncate_once();

    mutable std::mutex mutex_;  // guards file_name_ and the truncate-once step
    std::string file_name_;
    int shared_lock_fd_ = -1;  // the log file as emptied or found in use, held for the shared lock
    std::atomic<int> threshold_;
    std::atomic<bool> enabled_;
    std::atomic<bool> truncated_{false};
    std::atomic<bool> time_stamps_;
};

// True when a line of this level would be written now (runs the truncate-once step).
inline bool tk_log_is_on(int level) {
    tk_logger* log = tk_logger::instance_if_any();
    return log && log->will_write(level);
}

// printf-style trace line.
void tk_log(int level, const char* pattern, ...) __attribute__((format(printf, 2, 3)));
// A ready-made text, written verbatim ("%" stays "%").
void tk_log_text(int level, std::string_view text);
// Formats and writes without the tests; for TK_LOG, which has made them already.
void tk_log_write_formatted(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// The form to use for traces: the arguments are evaluated only when the line is written, so a
// call below the threshold costs only the tests.
#define TK_LOG(level, ...)                                                \
    do {                                                                  \
        if (::tk_log_is_on(level)) ::tk_log_write_formatted(__VA_ARGS__); \
    } while (0)

// True when the file's first line begins with "***  Installation Started " (an installer's
// log, which the wizard does not overwrite without asking); false when it cannot be read.
bool tk_is_install_log(const std::string& path);
