#include "tk/tk_atomic_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include "tk/tk_log.hpp"

namespace {

[[noreturn]] void fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

std::string folder_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void sync_folder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail(errno, folder);
    int result = ::fsync(fd);
    int error = errno;
    ::close(fd);
    // Some file systems cannot sync a folder; the rename itself has happened.
    if (result != 0 && error != EINVAL && error != EROFS) fail(error, folder);
}

// The process id of a temporary file's name ".NAME.PID.N.tmp", or 0 when the name is not one.
pid_t temp_file_owner(const std::string& name) {
    constexpr std::string_view suffix = ".tmp";
    if (name.size() < 8 || name[0] != '.' || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return 0;
    std::size_t end = name.size() - suffix.size();
    std::size_t dot = name.rfind('.', end - 1);  // before N
    if (dot == std::string::npos || dot + 1 == end) return 0;
    for (std::size_t i = dot + 1; i < end; ++i)
        if (name[i] < '0' || name[i] > '9') return 0;
    std::size_t pid_dot = name.rfind('.', dot - 1);  // before PID
    if (pid_dot == std::string::npos || pid_dot == 0 || pid_dot + 1 == dot || dot - pid_dot > 11) return 0;
    long long pid = 0;
    for (std::size_t i = pid_dot + 1; i < dot; ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    return pid > 0 && pid <= 0x7fffffff ? static_cast<pid_t>(pid) : 0;
}

std::string proc_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// An unnamed file in the folder holding its writer's lock, or -1 where the file system has no
// unnamed files. Other failures (a full disk, no right to write) raise.
int open_locked_unnamed(const std::string& folder, mode_t mode) {
#ifdef O_TMPFILE
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return -1;
        fail(errno, folder);
    }
    // umask applies to O_TMPFILE as to O_CREAT; the lock is on the open file, kept until close.
    ::flock(fd, LOCK_EX | LOCK_NB);
    return fd;
#else
    (void)folder;
    (void)mode;
    return -1;
#endif
}

// Whether a temporary file's writer still holds it: its lock is taken.
bool held_by_a_writer(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return true;  // not ours to judge
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

}  // namespace

tk_atomic_file::tk_atomic_file(const std::string& destination, mode_t mode) : destination_(destination) {
    const std::string folder = folder_of(destination);
    const std::string prefix = folder + "/." + name_of(destination) + "." + std::to_string(::getpid()) + ".";
    // Made unnamed and locked first, then given its name, so no other process ever sees it
    // unlocked and takes it for the file of a dead writer.
    int unnamed = open_locked_unnamed(folder, mode);
    for (int attempt = 0;; ++attempt) {
        temp_path_ = prefix + std::to_string(attempt) + ".tmp";
        if (unnamed >= 0) {
            if (::linkat(AT_FDCWD, proc_path(unnamed).c_str(), AT_FDCWD, temp_path_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                fd_ = unnamed;
                break;
            }
            if (errno == EEXIST && attempt < 1000) continue;
            // No /proc to name it through: the named way below.
            if (errno != ENOENT && errno != EPERM) {
                int error = errno;
                ::close(unnamed);
                temp_path_.clear();
                fail(error, prefix + "N.tmp");
            }
            ::close(unnamed);
            unnamed = -1;
        }
        fd_ = ::open(temp_path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_EX | LOCK_NB);
            break;
        }
        if (errno != EEXIST || attempt >= 1000) {
            int error = errno;
            std::string path = temp_path_;
            temp_path_.clear();
            fail(error, path);
        }
    }
}

tk_atomic_file::~tk_atomic_file() { discard(); }

void tk_atomic_file::write_all(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(n < 0 ? errno : EIO, temp_path_);
        done += static_cast<std::size_t>(n);
    }
}

void tk_atomic_file::commit() {
    if (fd_ < 0) fail(EBADF, temp_path_);
    if (::fsync(fd_) != 0) fail(errno, temp_path_);
    // Renamed while still open and locked, so no cleaner takes it for a dead writer's file.
    if (::rename(temp_path_.c_str(), destination_.c_str()) != 0) fail(errno, destination_);
    committed_ = true;
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail(errno, destination_);
    sync_folder(folder_of(destination_));
}

void tk_atomic_file::discard() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!committed_ && !temp_path_.empty()) {
        ::unlink(temp_path_.c_str());
        temp_path_.clear();
    }
}

void tk_write_file_atomically(const std::string& path, const std::string& text, mode_t mode) {
    tk_atomic_file file(path, mode);
    file.write_all(text);
    file.commit();
}

void tk_rename_durably(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) fail(errno, to);
    sync_folder(folder_of(to));
}

int tk_remove_stale_temp_files(const std::string& folder) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (temp_file_owner(name) == 0) continue;
        const std::string path = (folder.empty() ? std::string(".") : folder) + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // The writer's lock, not its process id: a writer in another PID namespace (a
        // container) keeps its file, and a reused process id does not keep a dead one's.
        if (held_by_a_writer(path)) continue;
        if (::unlink(path.c_str()) == 0) {
            ++removed;
            TK_LOG(3, "Removed the temporary file %s of a process that no longer runs", path.c_str());
        }
    }
    return removed;
}
