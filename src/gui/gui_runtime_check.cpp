#include "gui/gui_runtime_check.hpp"

#include <QGuiApplication>
#include <QVersionNumber>
#include <QtGlobal>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tk/tk_log.hpp"

std::optional<std::string> gui_runtime_too_old(const char* runtime_version, const char* built_version) {
    const QVersionNumber runtime = QVersionNumber::fromString(QString::fromLatin1(runtime_version));
    const QVersionNumber built = QVersionNumber::fromString(QString::fromLatin1(built_version));
    if (runtime.isNull() || runtime < built)
        return std::string("The Qt libraries installed (") + runtime_version + ") are older than the " + built_version +
               " this program needs. Please update the Qt 6 packages.";
    return std::nullopt;
}

namespace {

constexpr int probe_limit_ms = 15000;

// In a child: start Qt's GUI on the platform this process would use; Qt ends the child with a
// failure when it cannot.
[[noreturn]] void try_display() {
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
        dup2(null_fd, STDERR_FILENO);
        dup2(null_fd, STDOUT_FILENO);
    }
    static int argc = 1;
    static char name[] = "vkpwizard";
    static char* argv[] = {name, nullptr};
    // Reaching the next line is the answer; the child leaves without tearing anything down.
    new QGuiApplication(argc, argv);
    _exit(0);
}

}  // namespace

std::optional<std::string> gui_start_problem() {
    if (auto old = gui_runtime_too_old(qVersion(), QT_VERSION_STR)) return old;
    TK_LOG(1, "Qt runtime version=%s", qVersion());

    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return std::nullopt;  // cannot test: the real start will tell
    if (child == 0) try_display();
    // A display that neither answers nor refuses within the limit is left to the real start.
    int status = 0;
    for (int waited_ms = 0;; waited_ms += 20) {
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child) break;
        if ((ended < 0 && errno != EINTR) || waited_ms >= probe_limit_ms) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return std::nullopt;
        }
        usleep(20 * 1000);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;

    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string where;
    if ((!display || !*display) && (!wayland || !*wayland))
        where = "no graphical session was found (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    else where = std::string("the display ") + (wayland && *wayland ? wayland : display) + " could not be opened";
    return "The wizard cannot open a window: " + where +
           ".\nStart it inside a desktop session, or convert with a saved profile using VKPAGENT.";
}
