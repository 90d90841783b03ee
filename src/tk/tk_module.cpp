#include "tk/tk_module.hpp"

#include <limits.h>
#include <unistd.h>

#include "tk/tk_fname.hpp"
#include "tk/tk_sites.hpp"

std::string tk_get_module_name() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // A result that fills the buffer may have been cut: treat it as a failure, never use it.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) tk_assert_fail(tk_site::tk_utils_73);
    return std::string(buffer, static_cast<size_t>(n));
}

std::string tk_get_module_dir() { return tk_fname(tk_get_module_name()).get_dir(); }
