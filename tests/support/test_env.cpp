#include "support/test_env.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sys/wait.h>

namespace vkp::test {

namespace {
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}
}  // namespace

std::optional<std::filesystem::path> shared_dir() {
    std::filesystem::path dir = env("VKP_SHARED_DIR").empty() ? VKP_SHARED_DIR : env("VKP_SHARED_DIR");
    if (std::filesystem::is_directory(dir / "fixtures" / "access")) return std::filesystem::canonical(dir);
    return std::nullopt;
}

std::filesystem::path source_dir() { return VKP_SOURCE_DIR; }
std::filesystem::path binary_dir() { return VKP_BINARY_DIR; }

scratch_dir::scratch_dir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / ("vkp-test-" + std::to_string(rd()));
        if (std::filesystem::create_directory(path_)) break;
    }
}

scratch_dir::~scratch_dir() {
    std::error_code ec;
    if (env("VKP_KEEP_SCRATCH").empty()) std::filesystem::remove_all(path_, ec);
}

std::optional<mysql_settings> test_server() {
    if (env("VKP_TEST_MYSQL_PORT").empty()) return std::nullopt;
    mysql_settings s;
    s.host = env("VKP_TEST_MYSQL_HOST");
    s.port = static_cast<unsigned>(std::stoul(env("VKP_TEST_MYSQL_PORT")));
    s.socket = env("VKP_TEST_MYSQL_SOCKET");
    s.user = env("VKP_TEST_MYSQL_USER");
    s.password = env("VKP_TEST_MYSQL_PASSWORD");
    s.limited_user = env("VKP_TEST_MYSQL_LIMITED_USER");
    s.limited_password = env("VKP_TEST_MYSQL_LIMITED_PASSWORD");
    s.tls_ca = env("VKP_TEST_MYSQL_TLS_CA");
    return s;
}

command_result run_command(const std::string& command) {
    command_result result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return result;
    std::array<char, 65536> buffer;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.out.append(buffer.data(), n);
    int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string shell_quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

}  // namespace vkp::test
