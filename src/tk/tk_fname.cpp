/*
 * Turns a path into an absolute, lexically normalised form and splits it at the last '/' and the
 * last dot into directory, name and extension; the drive is never set here. A relative path is
 * anchored at the current directory, and an empty one stands for the running program with its name
 * cleared.
 */
#include "tk/tk_fname.hpp"

#include <limits.h>
#include <unistd.h>

#include <vector>

#include "tk/tk_module.hpp"
#include "tk/tk_sites.hpp"

namespace {

// The absolute, lexically normalised form of a path ("." and ".." resolved, repeated slashes
// merged). A path that names a directory ends with '/'.
std::string absolute_path(const std::string& path) {
    std::string full;
    // Only a relative path gets the current directory in front. The constructor never passes an
    // empty path, which front() needs.
    if (path.front() != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd)) tk_assert_fail(tk_site::tk_fname_36);
        full = cwd;
        full += '/';
    }
    full += path;

    std::vector<std::string> parts;
    bool names_directory = false;
    size_t pos = 0;
    while (pos <= full.size()) {
        size_t end = full.find('/', pos);
        if (end == std::string::npos) end = full.size();
        const std::string part = full.substr(pos, end - pos);
        // names_directory describes only the last part, so a trailing '/', "." or ".." keeps the
        // final slash: with current directory "/c", "a/b/" gives "/c/a/b/" and "a/." gives
        // "/c/a/".
        names_directory = part.empty() || part == "." || part == "..";
        if (part == "..") {
            // A ".." above the root is dropped, so "/../x" becomes "/x".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = end + 1;
    }
    std::string result = "/";
    for (size_t i = 0; i < parts.size(); ++i) {
        result += parts[i];
        if (i + 1 < parts.size() || names_directory) result += '/';
    }
    if (result.size() >= PATH_MAX) tk_assert_fail(tk_site::tk_fname_36);
    return result;
}

}  // namespace

tk_fname::tk_fname(const char* path) {
    TK_ASSERT(path != nullptr, tk_fname_28);
    if (*path == '\0') {
        split(tk_get_module_name());
        name_.clear();
    } else {
        split(absolute_path(path));
    }
}

tk_fname::tk_fname(const std::string& path) : tk_fname(path.c_str()) {}

void tk_fname::split(const std::string& path) {
    // When there is no '/', npos + 1 wraps to 0 and dir_ is empty. Otherwise "/d/a.tar.gz" gives
    // dir "/d/", name "a.tar" and ext ".gz", and "/d/.rc" gives an empty name with ext ".rc".
    const size_t slash = path.rfind('/');
    dir_ = path.substr(0, slash + 1);
    const std::string file = path.substr(slash + 1);
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos) {
        name_ = file;
        ext_.clear();
    } else {
        name_ = file.substr(0, dot);
        ext_ = file.substr(dot);
    }
}

void tk_fname::set_ext(const std::string& ext) {
    if (ext.empty() || ext.front() == '.') ext_ = ext;
    else ext_ = "." + ext;
}
