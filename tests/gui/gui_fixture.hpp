// What the GUI tests share: a trace log of their own (every level), the help file beside the test
// program (it is the program's path with ".html"), and the settings folder of the test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "gui/gui_thread_call.hpp"
#include "gui/wizard_shell.hpp"
#include "gui_support/gui_test_support.hpp"
#include "support/config_home.hpp"
#include "support/test_env.hpp"
#include "tk/tk_log.hpp"

namespace vkp::test {

class gui_test : public ::testing::Test {
protected:
    void SetUp() override {
        log_.emplace((dir_.path() / "trace.log").string(), true, 1, false);
        install_help_file();
        gui_calls_open();
    }
    void TearDown() override {
        EXPECT_EQ(drop_modal_actions(), 0) << "a window the test waited for never showed";
        // Windows a failed test left open must not answer the next test's questions.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible()) window->close();
        QApplication::processEvents();
        log_.reset();
    }

    static void install_help_file() {
        std::filesystem::copy_file(source_dir() / "docs" / "vkpwizard.html", wizard_shell::help_file_path(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    std::string log_text() const {
        std::ifstream in(dir_.path() / "trace.log", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    scratch_dir dir_;
    config_home settings_home_;
    std::optional<tk_logger> log_;
};

}  // namespace vkp::test
