#include "tk/tk_files.hpp"

#include <fcntl.h>
#include <cerrno>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tk/tk_log.hpp"
#include "tk/tk_module.hpp"

bool tk_is_file_exist(const std::string& path, int mode) {
    TK_LOG(1, "tk_is_file_exist(%s)", path.c_str());
    const int access = mode == tk_file_mode_read_write ? O_RDWR : O_RDONLY;
    // O_NONBLOCK: a FIFO must not hang the test; directories and other non-files do not count.
    const int fd = ::open(path.c_str(), access | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}

// Tested with stat and access rather than by changing directory: the conversion worker calls
// this while the window thread may rely on the process-wide current directory.
bool tk_is_path_exist(const std::string& directory) {
    TK_LOG(1, "tk_is_path_exist(%s)", directory.c_str());
    const std::string dir = directory.empty() ? tk_get_module_dir() : directory;
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(dir.c_str(), X_OK) == 0;
}

bool tk_can_append(const std::string& path) {
    struct stat before {};
    const bool existed = ::stat(path.c_str(), &before) == 0;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) return errno == ENXIO;
    ::close(fd);
    if (!existed) ::unlink(path.c_str());
    return true;
}

tk_cwd_guard::tk_cwd_guard(const std::string& directory) {
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return;
    saved_ = cwd;
    const std::string target = directory.empty() ? tk_get_module_dir() : directory;
    changed_ = ::chdir(target.c_str()) == 0;
}

tk_cwd_guard::~tk_cwd_guard() {
    if (changed_ && ::chdir(saved_.c_str()) != 0) {
        TK_LOG(3, "Cannot return to the directory %s", saved_.c_str());
    }
}
