/*
 * Redirects XDG_CONFIG_HOME to the scratch folder while the object lives and restores or unsets it
 * on destruction; write creates the registry file's parent folders first.
 */
#include "support/config_home.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vkp::test {

config_home::config_home() {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    had_ = old != nullptr;
    // Copied now, because a later setenv may invalidate the string getenv returned.
    if (old) saved_ = old;
    ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
}

config_home::~config_home() {
    if (had_) ::setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
}

void config_home::write(const std::string& text) const {
    std::filesystem::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary) << text;
}

std::string config_home::read() const {
    std::ifstream in(file(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace vkp::test
