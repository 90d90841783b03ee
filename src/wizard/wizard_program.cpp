#include "wizard/wizard_program.hpp"

#include <cstdio>

#include "gui/dlg_error_ex.hpp"
#include "gui/gui_thread_call.hpp"
#include "gui/message_boxes.hpp"
#include "gui/wizard_shell.hpp"
#include "tk/tk_exception.hpp"
#include "tk/tk_log.hpp"
#include "wizard/advanced_page.hpp"
#include "wizard/finish_page.hpp"
#include "wizard/progress_page.hpp"
#include "wizard/sel_file_page.hpp"
#include "wizard/sql_settings_page.hpp"
#include "wizard/welcome_page.hpp"

namespace {

constexpr int version_major = 1;
constexpr int version_minor = 5;
constexpr int icon_id = 501;
constexpr int watermark_id = 311;
constexpr int header_id = 312;

}  // namespace

std::string wizard_program::title() {
    char text[64];
    std::snprintf(text, sizeof text, "Varnook Pro %d.%d %s", version_major, version_minor, "");
    return text;
}

wizard_program::wizard_program(const std::string& profile_path)
    : driver_(&host_), profile_mode_(!profile_path.empty()) {
    if (profile_mode_) {
        driver_.settings().profile = true;
        driver_.load_profile(profile_path);
        if (driver_.settings().logfile) driver_.set_logfile_path(driver_.settings().logfile_path);
    }
    shell_ = std::make_unique<wizard_shell>(title(), icon_id, watermark_id, header_id);
    welcome_ = std::make_unique<welcome_page>(driver_);
    advanced_ = std::make_unique<advanced_page>(driver_);
    connection_ = std::make_unique<sql_settings_page2<mordel_convertor>>(driver_);
    databases_ = std::make_unique<sel_file_page>(driver_);
    if (profile_mode_) {
        driver_.connect_mysql_server();
    } else {
        shell_->add_page(welcome_.get());
        shell_->add_page(advanced_.get());
        shell_->add_page(connection_.get());
        shell_->add_page(databases_.get());
    }
    progress_ = std::make_unique<progress_page>(driver_);
    shell_->add_page(progress_.get());
    finish_ = std::make_unique<finish_page>(driver_);
    shell_->add_page(finish_.get());
}

wizard_program::~wizard_program() {
    // The progress page waits for a worker still converting, before the driver goes.
    finish_.reset();
    progress_.reset();
    databases_.reset();
    connection_.reset();
    advanced_.reset();
    welcome_.reset();
    shell_.reset();
}

int wizard_program::run() {
    try {
        return close_session(shell_->run());
    } catch (const tk_mail_assertion& e) {
        progress_->stop_conversion();
        show_error_ex(e.what());
    } catch (const tk_exception& e) {
        progress_->stop_conversion();
        error_box(e.what());
    }
    return 0;
}

int wizard_program::close_session(int sheet_result) {
    // The worker's questions are answered No from now on; a conversion still running (the user
    // cancelled it) stops between two rows while the profile question is asked.
    progress_->stop_conversion();
    driver_.uninitialize();
    if (sheet_result == 0) return wizard_exit_cancelled;
    return driver_.published().errors.empty() ? wizard_exit_finished : wizard_exit_database_failed;
}
