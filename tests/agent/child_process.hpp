// Runs a program as a child process with its standard output and error captured apart, extra
// environment variables, optionally as an unprivileged user (root ignores file permission bits,
// so "read-only" cases run the program as nobody), and a time limit.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vkp::test {

struct child_options {
    std::map<std::string, std::string> env;  // set (or replaced) in the child's environment
    std::optional<unsigned> run_as_uid;      // switch to this user (and its group) before exec
    std::chrono::seconds time_limit{600};    // the child is killed after this
    bool stdin_null = true;
};

struct child_result {
    int exit_code = -1;  // 0..255; -1 when killed by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

child_result run_child(const std::vector<std::string>& argv, const child_options& options = {});

// A child that runs while the test does other things (e.g. stops a server under it).
class background_child {
public:
    background_child(const std::vector<std::string>& argv, const child_options& options = {});
    ~background_child();
    background_child(const background_child&) = delete;
    background_child& operator=(const background_child&) = delete;
    // Waits for the end and collects everything printed.
    child_result wait();
    // Sends a signal to the running child.
    void send_signal(int signal_number);

private:
    struct impl;
    impl* impl_;
};

// The uid of the user nobody, for the cases that need a process without root's rights.
unsigned nobody_uid();

}  // namespace vkp::test
