// VKPAGENT: converts the databases of a saved session profile without a user.
//   VKPAGENT --profile=FILE [--logfile=FILE] [--silent]
// Prints a line per database and per table and every error on the standard output; fatal
// messages go to the standard error stream. Exit code 0 after a run (whatever failed inside
// it), 255 (-1) after a fatal message.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <unistd.h>

#include "agent/agent_cmdline.hpp"
#include "converter/console_progress_host.hpp"
#include "converter/mordel_convertor.hpp"
#include "tk/tk_exception.hpp"
#include "tk/tk_log.hpp"

namespace {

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
    std::_Exit(255);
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
        if (argc == 1 || !parse_cmd_line(argc, argv)) {
            driver->settings().silent = false;
            fatal_exit(agent_usage_text);
        }
        if (!driver->settings().profile || driver->settings().profile_path.empty()) {
            driver->settings().silent = false;
            fatal_exit("You should specify profile to load conversion settings from");
        }
        driver->connect_mysql_server();
        driver->run();
    } catch (const tk_exception& e) {
        fatal_exit(e.what());
    } catch (const std::exception& e) {
        // Not one of the system's own failures (memory, a library error): still a clear message
        // and the fatal exit code rather than an abort.
        fatal_exit(e.what());
    }
    driver.reset();  // saves the settings
    return 0;
}
