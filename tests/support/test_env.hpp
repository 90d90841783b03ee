// Where the tests find what lies outside the build: the shared fixtures and sort-order data,
// the throwaway MariaDB server started by scripts/test, scratch folders and external readers.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vkp::test {

// ../shared beside the clone, or nothing when it is absent (tests then skip with a message).
std::optional<std::filesystem::path> shared_dir();
std::filesystem::path source_dir();
std::filesystem::path binary_dir();

// A fresh, empty folder for one test, removed when the holder goes away.
class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Settings of the throwaway server that scripts/test (scripts/test-server) starts.
struct mysql_settings {
    std::string host;
    unsigned port = 0;
    std::string socket;
    std::string user;
    std::string password;
    std::string limited_user;  // a user with grants on test_limited_% databases only
    std::string limited_password;
    std::string tls_ca;  // the CA that signed the server's TLS certificate
};
std::optional<mysql_settings> test_server();

// Runs a shell command; returns its exit status and what it printed on standard output.
struct command_result {
    int status = -1;
    std::string out;
};
command_result run_command(const std::string& command);
// Quotes a text for a POSIX shell command line.
std::string shell_quote(const std::string& text);

}  // namespace vkp::test

// Skips the current test when the shared folder is absent, naming what is missing.
#define VKP_REQUIRE_SHARED(var)                                                  \
    auto var##_opt = ::vkp::test::shared_dir();                                  \
    if (!var##_opt) GTEST_SKIP() << "../shared is absent: fixture test skipped"; \
    const std::filesystem::path var = *var##_opt

// Skips the current test when no test server runs (scripts/test always starts one).
#define VKP_REQUIRE_SERVER(var)                                                 \
    auto var##_opt = ::vkp::test::test_server();                                \
    if (!var##_opt) GTEST_SKIP() << "no test server: run through scripts/test"; \
    const ::vkp::test::mysql_settings var = *var##_opt
