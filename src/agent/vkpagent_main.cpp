// VKPAGENT: converts the databases of a saved session profile without a user.
//   VKPAGENT --profile=FILE [--logfile=FILE] [--silent] [--verbose] [--jobs=N] [--database=NAME]
// With --jobs=N above 1 and more than one database, each database is converted by a job of
// its own, up to N at once (agent_jobs.hpp).
// Prints a line per database and per table, every error and a closing summary on the standard
// output; fatal messages go to the standard error stream. Exit codes: 0 every database
// converted; 2 the run ended but a database failed, or the log or the settings file could not be
// written (said once on the standard error stream); 255 (-1) after a fatal message; 128 + n
// after signal n (SIGINT, SIGTERM, SIGHUP stop the run after the current row, the file being
// written is closed and kept as NAME.partial.mdb, also when the signal comes while a database
// is being finished; a second signal ends the process at once). A signal ignored when the agent
// starts (nohup, a service manager's setting) stays ignored.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <unistd.h>

#include "agent/agent_cmdline.hpp"
#include "agent/agent_jobs.hpp"
#include "converter/console_progress_host.hpp"
#include "converter/mordel_convertor.hpp"
#include "converter/summary_text.hpp"
#include "sql/sql_exception.hpp"
#include "tk/tk_exception.hpp"
#include "tk/tk_log.hpp"
#include "tk/tk_write_failure.hpp"

namespace {

constexpr int exit_some_failed = 2;
constexpr int exit_fatal = 255;

volatile std::sig_atomic_t stop_signal = 0;

// The first signal asks the run to stop (an atomic store, safe here); the second ends the
// process at once.
extern "C" void on_stop_signal(int signal_number) {
    // The jobs of a run with --jobs get every signal this process gets, once.
    agent_jobs_forward_signal(signal_number);
    if (stop_signal != 0) ::_exit(128 + signal_number);
    stop_signal = signal_number;
    if (mordel_convertor* driver = mordel_convertor::instance_if_any()) driver->request_stop();
}

void install_stop_signals() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction inherited {};
        if (::sigaction(signal_number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
        ::sigaction(signal_number, &action, nullptr);
    }
}

// The fatal message of a failed connection: the client library's text, then the server.
std::string connection_failure(const mordel_convertor& driver, const std::string& text) {
    return text + "\nServer: " + (driver.host.empty() ? std::string("localhost") : driver.host) + ":" + driver.port;
}

// Logs the message, prints it unless silent, and ends the process at once: the driver is not
// destroyed, so nothing of this run is saved as settings.
[[noreturn]] void fatal_exit(const std::string& message) {
    tk_log_text(3, message);
    mordel_convertor* driver = mordel_convertor::instance_if_any();
    if (!driver || !driver->silent()) {
        std::fputs(message.c_str(), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
    std::fflush(stdout);
    std::_Exit(exit_fatal);
}

// The databases of the list converted by jobs of their own: prints their lines as they come,
// then "Conversion interrupted" after a stop, then the summary of them all. True when a
// database failed.
bool run_as_jobs(mordel_convertor& driver, unsigned jobs, int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();
    agent_jobs_plan plan;
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    plan.program = length > 0 ? std::string(self, static_cast<std::size_t>(length)) : std::string(argv[0]);
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (!arg.starts_with("--jobs=") && !arg.starts_with("--database=")) plan.common_args.push_back(arg);
    }
    for (const auto& [src, item] : driver.list()) plan.databases.push_back(src);
    plan.jobs = jobs;
    // Written before any job starts, so that the log is emptied once, by this process.
    tk_log(3, "Conversion started: %zu databases, up to %u at once\n", plan.databases.size(), jobs);
    agent_jobs_outcome outcome = run_agent_jobs(plan, stop_signal, stdout, stderr);
    auto report = [&](const std::string& line) {
        tk_log_text(3, line);
        if (!driver.silent()) {
            std::fputs((line + "\n").c_str(), stdout);
            std::fflush(stdout);
        }
    };
    if (stop_signal != 0) report("Conversion interrupted");
    tk_logger* log = tk_logger::instance_if_any();
    const std::string log_file = log && log->enabled() ? log->file_name() : std::string();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    for (const std::string& line : summary_text(outcome.totals, seconds, log_file)) report(line);
    return outcome.any_failed;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    tk_logger log(std::nullopt, false, 3, false);
    console_progress_host console(stdout, stderr, ::isatty(STDERR_FILENO) == 1);
    std::optional<mordel_convertor> driver;
    agent_run_options run_options;
    bool jobs_failed = false;
    try {
        driver.emplace(&console);
        driver->settings().silent = false;
        driver->settings().verbose = false;  // the command line decides, as for silent
        if (argc == 1 || !parse_cmd_line(argc, argv, run_options)) {
            driver->settings().silent = false;
            fatal_exit(agent_usage_text);
        }
        if (!driver->settings().profile || driver->settings().profile_path.empty()) {
            driver->settings().silent = false;
            fatal_exit("You should specify profile to load conversion settings from");
        }
        // A profile read in this run that lists nothing would end with nothing done.
        if (driver->list().loaded() && driver->list().empty())
            fatal_exit("The profile names no database to convert: it has no [database N] section.\nProfile: " +
                       driver->settings().profile_path);
        install_stop_signals();
        if (stop_signal != 0) driver->request_stop();
        try {
            driver->connect_mysql_server();
        } catch (const sql_exception& e) {
            fatal_exit(connection_failure(*driver, e.what()));
        }
        if (run_options.jobs > 1 && driver->list().size() > 1)
            jobs_failed = run_as_jobs(*driver, run_options.jobs, argc, argv);
        else driver->run();
        // A job of a parent running several databases gives its figures even when silent: the
        // parent adds them up (and prints nothing of them when it is silent itself).
        if (driver->silent() && std::getenv(agent_job_variable) != nullptr)
            for (const std::string& line : summary_text(totals_of(driver->summary()), 0, std::string()))
                std::fputs((line + "\n").c_str(), stdout);
    } catch (const tk_exception& e) {
        fatal_exit(e.what());
    } catch (const std::exception& e) {
        // Not one of the system's own failures (memory, a library error): still a clear message
        // and the fatal exit code rather than an abort.
        fatal_exit(e.what());
    }
    const bool failed = jobs_failed || !driver->errors().empty();
    driver.reset();  // saves the settings
    if (stop_signal != 0) return 128 + stop_signal;
    // A log or settings file that lost what was written to it makes the run no clean success.
    return failed || tk_any_write_failed() ? exit_some_failed : 0;
}
