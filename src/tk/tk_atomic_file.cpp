#include "tk/tk_atomic_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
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

}  // namespace

tk_atomic_file::tk_atomic_file(const std::string& destination, mode_t mode) : destination_(destination) {
    const std::string folder = folder_of(destination);
    const std::string prefix = folder + "/." + name_of(destination) + "." + std::to_string(::getpid()) + ".";
    for (int attempt = 0;; ++attempt) {
        temp_path_ = prefix + std::to_string(attempt) + ".tmp";
        fd_ = ::open(temp_path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd_ >= 0) break;
        if (errno != EEXIST || attempt >= 1000) fail(errno, temp_path_);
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
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail(errno, temp_path_);
    if (::rename(temp_path_.c_str(), destination_.c_str()) != 0) fail(errno, destination_);
    committed_ = true;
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
        pid_t owner = temp_file_owner(name);
        if (owner == 0 || owner == ::getpid()) continue;
        // EPERM: the process runs under another user; only ESRCH says it is gone.
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
        const std::string path = (folder.empty() ? std::string(".") : folder) + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlink(path.c_str()) == 0) {
            ++removed;
            TK_LOG(3, "Removed the temporary file %s of a process that no longer runs", path.c_str());
        }
    }
    return removed;
}
