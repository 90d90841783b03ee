#include "tk/tk_log.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "tk/tk_fname.hpp"
#include "tk/tk_module.hpp"
#include "tk/tk_write_failure.hpp"

// O_NONBLOCK throughout: a FIFO given as the log name must not hang the program.
namespace {

std::string default_log_name() {
    tk_fname name(tk_get_module_name());
    name.set_ext("log");
    return name.get_full_path();
}

// 0, or the errno value of the failed write.
int write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

void format_into(std::string& out, const char* pattern, va_list args) {
    va_list copy;
    va_copy(copy, args);
    char small[512];
    const int n = std::vsnprintf(small, sizeof small, pattern, copy);
    va_end(copy);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof small) {
        out.append(small, static_cast<size_t>(n));
        return;
    }
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data() + start, static_cast<size_t>(n) + 1, pattern, args);
    out.resize(start + static_cast<size_t>(n));
}

}  // namespace

tk_logger::tk_logger(std::optional<std::string> file_name, bool enabled, int threshold, bool time_stamps)
    : file_name_(file_name ? std::move(*file_name) : default_log_name()),
      threshold_(threshold),
      enabled_(enabled),
      time_stamps_(time_stamps) {
    if (this->enabled() && !truncated()) truncate_once();
}

tk_logger::~tk_logger() {
    if (shared_lock_fd_ >= 0) ::close(shared_lock_fd_);
}

std::string tk_logger::file_name() const {
    std::lock_guard lock(mutex_);
    return file_name_;
}

void tk_logger::set_file_name(std::string name) {
    std::lock_guard lock(mutex_);
    file_name_ = std::move(name);
}

// Under the lock, so that no thread writes a line that another thread's truncation then loses.
void tk_logger::truncate_once() {
    std::lock_guard lock(mutex_);
    if (truncated_.load(std::memory_order_relaxed)) return;
    const int fd = ::open(file_name_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd >= 0) {
        // Emptied only when no other process writes it; then shared, as every writer holds it.
        // Taking the shared lock after the exclusive one is not atomic, but nothing has been
        // written yet that another run's emptying could lose.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) (void)::ftruncate(fd, 0);  // a FIFO or device has no length
        ::flock(fd, LOCK_SH);
        shared_lock_fd_ = fd;
    } else {
        tk_report_write_failure("log file", file_name_, errno);
    }
    truncated_.store(true, std::memory_order_release);
}

void tk_logger::write_line(std::string_view text) {
    std::string line;
    line.reserve(text.size() + 11);
    if (time_stamps()) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d ", local.tm_hour, local.tm_min, local.tm_sec);
        line += stamp;
    }
    // Every line end of the file is CR LF, also inside a text of several lines.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) line += '\r';
        line += text[i];
    }
    line += "\r\n";
    const std::string name = file_name();
    const int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        tk_report_write_failure("log file", name, errno);
        return;
    }
    // One write per line: lines of two threads stay whole.
    int failure = write_all(fd, line.data(), line.size());
    if (::close(fd) != 0 && failure == 0 && errno != EINTR) failure = errno;
    if (failure != 0) tk_report_write_failure("log file", name, failure);
}

void tk_log(int level, const char* pattern, ...) {
    tk_logger* log = tk_logger::instance_if_any();
    if (!log || !log->will_write(level) || !pattern) return;
    std::string text;
    va_list args;
    va_start(args, pattern);
    format_into(text, pattern, args);
    va_end(args);
    log->write_line(text);
}

void tk_log_write_formatted(const char* pattern, ...) {
    tk_logger* log = tk_logger::instance_if_any();
    if (!log || !pattern) return;
    std::string text;
    va_list args;
    va_start(args, pattern);
    format_into(text, pattern, args);
    va_end(args);
    log->write_line(text);
}

void tk_log_text(int level, std::string_view text) {
    tk_logger* log = tk_logger::instance_if_any();
    if (log && log->will_write(level)) log->write_line(text);
}

bool tk_is_install_log(const std::string& path) {
    static constexpr std::string_view marker = "***  Installation Started ";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    char head[marker.size()];
    size_t got = 0;
    while (got < sizeof head) {
        const ssize_t n = ::read(fd, head + got, sizeof head - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return std::string_view(head, got) == marker;
}
