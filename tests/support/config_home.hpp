// Points the per-user configuration folder (XDG_CONFIG_HOME) at a scratch folder for one test
// and puts the variable back as it was afterwards; reads and writes the registry file there.
#pragma once

#include <filesystem>
#include <string>

#include "support/test_env.hpp"

namespace vkp::test {

class config_home {
public:
    config_home();
    ~config_home();
    config_home(const config_home&) = delete;
    config_home& operator=(const config_home&) = delete;

    std::filesystem::path folder() const { return dir_.path(); }
    // The registry file the settings are kept in.
    std::filesystem::path file() const { return dir_ / "quenlor/registry.reg"; }
    void write(const std::string& text) const;
    std::string read() const;

private:
    scratch_dir dir_;
    std::string saved_;
    bool had_ = false;
};

}  // namespace vkp::test
