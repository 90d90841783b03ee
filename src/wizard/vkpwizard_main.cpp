// vkpwizard: the conversion wizard.
//   vkpwizard            the wizard's pages, from the welcome page on
//   vkpwizard PROFILE    converts the session profile's databases at once
// Exit code: 0 after Finish with every database converted, 2 after Finish when some database
// failed (the finish page lists them), 1 after Cancel, 255 (-1) when the wizard could not start.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <QApplication>

#include "gui/gui_runtime_check.hpp"
#include "gui/message_boxes.hpp"
#include "tk/tk_exception.hpp"
#include "tk/tk_log.hpp"
#include "wizard/stall_meter.hpp"
#include "wizard/wizard_program.hpp"
#include "wizard/wizard_test_hook.hpp"

namespace {

// The command line after the program's name as one text: the arguments joined by blanks.
std::string command_line(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    // Without a usable Qt or display no window can show the message: it goes to the error stream.
    if (auto old = gui_runtime_too_old(qVersion(), QT_VERSION_STR)) {
        std::fprintf(stderr, "%s\n", old->c_str());
        return wizard_exit_fatal;
    }
    auto start_guard = std::make_unique<gui_start_guard>(wizard_exit_fatal);
    QApplication application(argc, argv);
    start_guard.reset();
    // What is left once Qt has taken its own options out.
    std::string profile = command_line(argc, argv);
    tk_logger log(std::nullopt, false, 3, false);
    wizard_test_hook test_hook;
    stall_meter stalls;
    std::optional<wizard_program> program;
    try {
        program.emplace(profile);
    } catch (const tk_exception& e) {
        error_box(e.what());
        return wizard_exit_fatal;
    }
    int code = program->run();
    program.reset();
    return code;
}
