#include "agent/agent_jobs.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "converter/agent_options.hpp"
#include "tk/tk_exception.hpp"
#include "tk/tk_log.hpp"

namespace {

// The running jobs' process ids, for the signal handler; 0 marks a free place.
std::array<std::atomic<pid_t>, agent_max_jobs> running_pids{};

constexpr std::string_view summary_head = "Summary: ";

struct job {
    std::string database;
    pid_t pid = -1;
    int out_fd = -1;  // its standard output, then -1 at its end
    int err_fd = -1;  // its standard error
    std::string out_pending;
    std::string err_pending;
    bool in_summary = false;
    bool summary_seen = false;
    summary_totals totals;
};

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

struct pipe_pair {
    int read = -1;
    int write = -1;
};

pipe_pair make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw tk_exception(std::string("A job could not be started: ") + strerror(errno));
    return {fds[0], fds[1]};
}

void start(job& j, const agent_jobs_plan& plan) {
    pipe_pair out = make_pipe(), err = make_pipe();
    std::vector<std::string> args;
    args.push_back(plan.program);
    args.insert(args.end(), plan.common_args.begin(), plan.common_args.end());
    args.push_back("--database=" + j.database);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The environment is made before the fork: the child only execs.
    std::string job_setting = std::string(agent_job_variable) + "=1";
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e)
        if (!std::string_view(*e).starts_with(std::string(agent_job_variable) + "=")) envp.push_back(*e);
    envp.push_back(job_setting.data());
    envp.push_back(nullptr);
    // A stop signal waits until the job is listed, so that the handler passes it on to it too.
    sigset_t stops, before;
    sigemptyset(&stops);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, signal_number);
    ::sigprocmask(SIG_BLOCK, &stops, &before);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        for (int fd : {out.read, out.write, err.read, err.write}) ::close(fd);
        throw tk_exception(std::string("A job could not be started: ") + strerror(errno));
    }
    if (pid == 0) {
        // A group of its own: a signal from the terminal reaches the parent alone, which passes
        // it on once (a job stopping on a second signal would give up its partial file).
        ::setpgid(0, 0);
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        ::dup2(out.write, STDOUT_FILENO);
        ::dup2(err.write, STDERR_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out.write);
    ::close(err.write);
    j.pid = pid;
    j.out_fd = out.read;
    j.err_fd = err.read;
    for (auto& slot : running_pids) {
        pid_t free_place = 0;
        if (slot.compare_exchange_strong(free_place, pid)) break;
    }
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void print_line(std::FILE* stream, const job& j, std::string_view line) {
    std::string text = "[" + j.database + "] ";
    text.append(line);
    text += '\n';
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

// One line of the job's standard output: relayed with its database's name, except its closing
// summary, which is added up.
void take_output_line(job& j, std::string_view line, std::FILE* out) {
    if (line.starts_with(summary_head)) j.in_summary = j.summary_seen = true;
    if (j.in_summary) {
        read_summary_line(line, j.totals);
        return;
    }
    print_line(out, j, line);
}

// Reads what the descriptor has; false at its end.
bool drain(int fd, std::string& pending, job& j, bool is_output, std::FILE* out, std::FILE* err) {
    char buffer[8192];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n > 0) pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string_view line(pending.data() + start, end - start);
        if (is_output) take_output_line(j, line, out);
        else print_line(err, j, line);
    }
    pending.erase(0, start);
    if (n > 0) return true;
    if (!pending.empty()) {  // a last line without its line end
        if (is_output) take_output_line(j, pending, out);
        else print_line(err, j, pending);
        pending.clear();
    }
    return false;
}

// Waits for the job's process and adds its outcome.
void finish(job& j, agent_jobs_outcome& outcome, std::FILE* err) {
    int status = 0;
    while (::waitpid(j.pid, &status, 0) < 0 && errno == EINTR) {}
    for (auto& slot : running_pids) {
        pid_t mine = j.pid;
        if (slot.compare_exchange_strong(mine, 0)) break;
    }
    outcome.totals += j.totals;
    const bool exited = WIFEXITED(status);
    const int code = exited ? WEXITSTATUS(status) : 0;
    if (exited && code == 0) return;
    outcome.any_failed = true;
    if (!exited) print_line(err, j, "The conversion ended by signal " + std::to_string(WTERMSIG(status)) + ".");
    else if (code == 127 && !j.summary_seen) print_line(err, j, "The conversion could not be started.");
    // A database whose process ended before its summary (a fatal error, a signal) is failed.
    if (!j.summary_seen) ++outcome.totals.databases_failed;
}

}  // namespace

void agent_jobs_forward_signal(int signal_number) noexcept {
    for (auto& slot : running_pids)
        if (const pid_t pid = slot.load(); pid > 0) ::kill(pid, signal_number);
}

agent_jobs_outcome run_agent_jobs(const agent_jobs_plan& plan, const volatile std::sig_atomic_t& stop_signal,
                                  std::FILE* out, std::FILE* err) {
    agent_jobs_outcome outcome;
    std::deque<std::string> waiting(plan.databases.begin(), plan.databases.end());
    std::vector<job> running;
    while (!running.empty() || (!waiting.empty() && stop_signal == 0)) {
        while (stop_signal == 0 && !waiting.empty() && running.size() < plan.jobs) {
            job j;
            j.database = waiting.front();
            waiting.pop_front();
            TK_LOG(2, "Starting the job of database '%s'", j.database.c_str());
            start(j, plan);
            running.push_back(std::move(j));
        }
        std::vector<pollfd> fds;
        for (const job& j : running) {
            if (j.out_fd >= 0) fds.push_back({j.out_fd, POLLIN, 0});
            if (j.err_fd >= 0) fds.push_back({j.err_fd, POLLIN, 0});
        }
        if (!fds.empty() && ::poll(fds.data(), fds.size(), 200) < 0 && errno != EINTR)
            throw tk_exception(std::string("Waiting for the jobs failed: ") + strerror(errno));
        for (const pollfd& p : fds) {
            if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            for (job& j : running) {
                if (p.fd == j.out_fd && !drain(j.out_fd, j.out_pending, j, true, out, err)) close_fd(j.out_fd);
                else if (p.fd == j.err_fd && !drain(j.err_fd, j.err_pending, j, false, out, err)) close_fd(j.err_fd);
            }
        }
        for (auto it = running.begin(); it != running.end();) {
            if (it->out_fd < 0 && it->err_fd < 0) {
                finish(*it, outcome, err);
                it = running.erase(it);
            } else {
                ++it;
            }
        }
    }
    return outcome;
}
