#include "tk/tk_temp_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

std::string tk_temp_folder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? std::string(folder) : std::string("/tmp");
}

int tk_open_unnamed_temp(const std::string& folder) {
#ifdef O_TMPFILE
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // Only a file system without unnamed files is worth a second way; any other failure is
    // the folder's (missing, full, not writable).
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        throw std::system_error(errno, std::generic_category(), folder);
#endif
    std::string pattern = folder + "/vkp-sort-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named < 0) throw std::system_error(errno, std::generic_category(), folder);
    ::unlink(name.data());
    return named;
}
