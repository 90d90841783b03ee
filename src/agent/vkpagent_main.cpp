// VKPAGENT: converts the databases of a saved session profile without a user.
//   VKPAGENT --profile=FILE [--logfile=FILE] [--silent] [--verbose]
// Prints a line per database and per table, every error and a closing summary on the standard
// output; fatal messages go to the standard error stream. Exit codes: 0 every database
// converted; 2 the run ended but a database failed; 255 (-1) after a fatal message; 128 + n
// after signal n (SIGINT, SIGTERM, SIGHUP stop the run after the current row, the file being
// written is closed and kept as NAME.partial.mdb, also when the signal comes while a database
// is being finished; a second signal ends the process at once). A signal ignored when the agent
// starts (nohup, a service manager's setting) stays ignored.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <unistd.h>

#include "agent/agent_cmdline.hpp"
#include "converter/console_progress_host.hpp"
#include "converter/mordel_convertor.hpp"
#include "sql/sql_exception.hpp"
#include "tk/tk_exception.hpp"
#include "tk/tk_log.hpp"

namespace {

constexpr int exit_some_failed = 2;
constexpr int exit_fatal = 255;

volatile std::sig_atomic_t stop_signal = 0;

// The first signal asks the run to stop (an atomic store, safe here); the second ends the
// process at once.
extern "C" void on_stop_signal(int signal_number) {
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

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    tk_logger log(std::nullopt, false, 3, false);
    console_progress_host console(stdout, stderr, ::isatty(STDERR_FILENO) == 1);
    std::optional<mordel_convertor> driver;
    try {
        driver.emplace(&console);
        driver->settings().silent = false;
        driver->settings().verbose = false;  // the command line decides, as for silent
        if (argc == 1 || !parse_cmd_line(argc, argv)) {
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
        driver->run();
    } catch (const tk_exception& e) {
        fatal_exit(e.what());
    } catch (const std::exception& e) {
        // Not one of the system's own failures (memory, a library error): still a clear message
        // and the fatal exit code rather than an abort.
        fatal_exit(e.what());
    }
    const bool failed = !driver->errors().empty();
    driver.reset();  // saves the settings
    if (stop_signal != 0) return 128 + stop_signal;
    return failed ? exit_some_failed : 0;
}
