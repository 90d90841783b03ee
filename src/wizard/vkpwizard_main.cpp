// Placeholder entry of the wizard program, enough to show the shell under a real X server.
#include <QApplication>

#include <cstdio>

#include "gui/gui_runtime_check.hpp"
#include "gui/wizard_page.hpp"
#include "gui/wizard_shell.hpp"
#include "tk/tk_log.hpp"

int main(int argc, char** argv) {
    if (auto problem = gui_start_problem()) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return -1;
    }
    QApplication app(argc, argv);
    tk_logger log(std::nullopt, false, 3, false);
    wizard_shell shell("Varnook Pro 1.5 ", 501, 311, 312);
    wizard_page welcome({102, "", "", true, true, wizb_next});
    wizard_page finish({107, "", "", true, false, wizb_finish});
    shell.add_page(&welcome);
    shell.add_page(&finish);
    return shell.run();
}
