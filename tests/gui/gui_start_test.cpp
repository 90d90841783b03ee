// The wizard's start-up check: without a display it says why on the standard error stream and
// ends with -1 before any window; a Qt runtime older than the build's is refused.
#include <gtest/gtest.h>

#include "gui/gui_runtime_check.hpp"
#include "support/test_env.hpp"

namespace {

using namespace vkp::test;

TEST(GuiStart, NoDisplay) {
    const std::string program = (binary_dir() / "vkpwizard").string();
    struct display_case {
        const char* environment;
        const char* said;
    };
    const display_case cases[] = {
        {"-u DISPLAY -u WAYLAND_DISPLAY", "The wizard cannot open a window: no graphical session was found"},
        {"-u WAYLAND_DISPLAY DISPLAY=:64999",
         "The wizard cannot open a window: the display :64999 could not be opened"},
    };
    for (const display_case& c : cases) {
        const command_result run =
            run_command(std::string("env ") + c.environment + " QT_QPA_PLATFORM=xcb " + shell_quote(program) + " 2>&1");
        EXPECT_EQ(run.status, 255) << c.environment << ": " << run.out;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << c.environment << ": " << run.out;
        EXPECT_EQ(run.out.find("qt.qpa"), std::string::npos) << "Qt's own complaint reached the user: " << run.out;
        EXPECT_EQ(run.out.find("platform plugin"), std::string::npos) << "Qt's own complaint: " << run.out;
    }
}

TEST(GuiStart, RuntimeVersion) {
    EXPECT_FALSE(gui_runtime_too_old("6.4.2", "6.4.2"));
    EXPECT_FALSE(gui_runtime_too_old("6.5.0", "6.4.2"));
    EXPECT_FALSE(gui_runtime_too_old("6.10.0", "6.9.1"));  // compared as numbers, not texts
    const auto old = gui_runtime_too_old("6.4.1", "6.4.2");
    ASSERT_TRUE(old);
    EXPECT_NE(old->find("(6.4.1) are older than the 6.4.2"), std::string::npos) << *old;
    EXPECT_TRUE(gui_runtime_too_old("", "6.4.2"));
}

}  // namespace
