// The wizard as one object: the conversion driver, the shell and the six pages, created in
// that order and destroyed in the reverse order. Interactive, it shows every page; given a
// session profile (profile mode), it connects at once and shows only the progress and finish
// pages, so the profile's databases are converted as soon as the window opens.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "converter/mordel_convertor.hpp"
#include "wizard/wizard_host.hpp"

class wizard_shell;
class welcome_page;
class advanced_page;
class sel_file_page;
class progress_page;
class finish_page;
template <class t_converter>
class sql_settings_page2;

// Exit codes of the program besides the sheet's own.
inline constexpr int wizard_exit_finished = 0;         // Finish, every database converted
inline constexpr int wizard_exit_cancelled = 1;        // the user closed the wizard with Cancel
inline constexpr int wizard_exit_database_failed = 2;  // Finish, some database failed (listed)
inline constexpr int wizard_exit_fatal = -1;           // could not start

class wizard_program {
public:
    // The sheet's title: "Varnook Pro 1.5 " (the pattern's third part is empty).
    static std::string title();

    // Creates the driver (reading the saved settings), the shell and the pages. A non-empty
    // profile path is profile mode: the profile is loaded, the log path checked and the server
    // connected before any window shows; their failures raise tk_exception.
    explicit wizard_program(const std::string& profile_path);
    ~wizard_program();
    wizard_program(const wizard_program&) = delete;
    wizard_program& operator=(const wizard_program&) = delete;

    // Shows the sheet modally and closes the session; the exit code. A failure that reaches
    // this level is shown (an assertion in the error dialog with its bug report) and the
    // session ends without offering to store the profile; the exit code is then 0.
    int run();
    // The end of a session once the sheet has returned with its result (1 Finish, 0 Cancel):
    // stops a conversion still running and offers to store an edited list as a profile.
    int close_session(int sheet_result);

    bool profile_mode() const { return profile_mode_; }
    mordel_convertor& driver() { return driver_; }
    wizard_shell& shell() { return *shell_; }
    progress_page& progress() { return *progress_; }

private:
    wizard_host host_;
    mordel_convertor driver_;
    bool profile_mode_;
    std::unique_ptr<wizard_shell> shell_;
    std::unique_ptr<welcome_page> welcome_;
    std::unique_ptr<advanced_page> advanced_;
    std::unique_ptr<sql_settings_page2<mordel_convertor>> connection_;
    std::unique_ptr<sel_file_page> databases_;
    std::unique_ptr<progress_page> progress_;
    std::unique_ptr<finish_page> finish_;
};
