#include "child_process.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <stdexcept>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vkp::test {

struct background_child::impl {
    pid_t pid = -1;
    int out_fd = -1;
    int err_fd = -1;
    std::chrono::steady_clock::time_point deadline;
    child_result result;
    bool done = false;
};

namespace {

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

background_child::background_child(const std::vector<std::string>& argv, const child_options& options)
    : impl_(new impl) {
    int out_pipe[2], err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> env_texts;
    for (const auto& [name, value] : options.env) env_texts.push_back(name + "=" + value);

    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        if (options.stdin_null) {
            int null_fd = ::open("/dev/null", O_RDONLY);
            ::dup2(null_fd, 0);
        }
        for (auto& text : env_texts) ::putenv(text.data());
        if (options.run_as_uid) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(*options.run_as_uid) != 0 ||
                ::setuid(*options.run_as_uid) != 0)
                ::_exit(126);
        }
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    impl_->pid = pid;
    impl_->out_fd = out_pipe[0];
    impl_->err_fd = err_pipe[0];
    impl_->deadline = std::chrono::steady_clock::now() + options.time_limit;
}

background_child::~background_child() {
    if (!impl_->done && impl_->pid > 0) {
        ::kill(impl_->pid, SIGKILL);
        wait();
    }
    close_fd(impl_->out_fd);
    close_fd(impl_->err_fd);
    delete impl_;
}

child_result background_child::wait() {
    if (impl_->done) return impl_->result;
    char buffer[65536];
    while (impl_->out_fd >= 0 || impl_->err_fd >= 0) {
        pollfd fds[2];
        int n = 0;
        if (impl_->out_fd >= 0) fds[n++] = {impl_->out_fd, POLLIN, 0};
        if (impl_->err_fd >= 0) fds[n++] = {impl_->err_fd, POLLIN, 0};
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(impl_->deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(impl_->pid, SIGKILL);
            close_fd(impl_->out_fd);
            close_fd(impl_->err_fd);
            break;
        }
        int ready = ::poll(fds, n, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        for (int i = 0; i < n; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            bool is_out = fds[i].fd == impl_->out_fd;
            if (got <= 0) {
                close_fd(is_out ? impl_->out_fd : impl_->err_fd);
            } else {
                (is_out ? impl_->result.out : impl_->result.err).append(buffer, static_cast<size_t>(got));
            }
        }
    }
    int status = 0;
    while (::waitpid(impl_->pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status)) {
        impl_->result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        impl_->result.signal = WTERMSIG(status);
    }
    impl_->done = true;
    return impl_->result;
}

void background_child::send_signal(int signal_number) {
    if (!impl_->done && impl_->pid > 0) ::kill(impl_->pid, signal_number);
}

child_result run_child(const std::vector<std::string>& argv, const child_options& options) {
    background_child child(argv, options);
    return child.wait();
}

unsigned nobody_uid() {
    const passwd* pw = ::getpwnam("nobody");
    return pw ? pw->pw_uid : 65534;
}

}  // namespace vkp::test
