/*
 * Takes a lock file in a fixed order: open or create it, try a non-waiting exclusive flock,
 * confirm the locked file is still the one at the path, then write this process's id. When the
 * lock is taken, the object stays unheld and records the holder's id instead. The destructor
 * unlinks the file before closing it, so the removal happens under the lock.
 */
#include "tk/tk_file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace {

[[noreturn]] void fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

pid_t read_holder(int fd) {
    char text[24] = {};
    // Reads at most 23 bytes from the start and takes digits up to the first non-digit, so
    // "1234\n" gives 1234. An empty file, a file without leading digits, or a value above
    // 0x7fffffff gives 0.
    ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    long long pid = 0;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
        pid = pid * 10 + (text[i] - '0');
        if (pid > 0x7fffffff) return 0;
    }
    return static_cast<pid_t>(pid);
}

// Whether the descriptor is still the file at the path (not one removed by its last holder).
bool still_at_path(int fd, const std::string& path) {
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &named) != 0) return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

tk_file_lock::tk_file_lock(std::string path) : path_(std::move(path)) {
    // A file unlinked by its previous holder between our open and flock fails the identity check,
    // and the loop opens the path afresh; after a hundred such losses the constructor raises
    // EAGAIN.
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) fail(errno, path_);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int error = errno;
            // Only a lock that is already taken records a holder; any other flock error raises.
            if (error == EWOULDBLOCK) holder_ = read_holder(fd);
            ::close(fd);
            if (error == EWOULDBLOCK) return;
            fail(error, path_);
        }
        if (!still_at_path(fd, path_)) {
            ::close(fd);
            continue;
        }
        const std::string pid = std::to_string(::getpid()) + "\n";
        // Truncating first stops a longer id left by an earlier holder from trailing the new one.
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
            int error = errno;
            ::unlink(path_.c_str());
            ::close(fd);
            fail(error, path_);
        }
        fd_ = fd;
        return;
    }
    fail(EAGAIN, path_);
}

tk_file_lock::~tk_file_lock() {
    if (fd_ < 0) return;
    ::unlink(path_.c_str());
    ::close(fd_);
}
