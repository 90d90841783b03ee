// Advanced settings (dialog 103): the trace log file, the session profile to load, silent
// operation and a verbose log. Leaving the page, in either direction, checks and takes over what was entered.
#pragma once

#include <string>

#include "gui/wizard_page.hpp"

class QLineEdit;
class QPushButton;
class mordel_convertor;
class plain_check_box;

class advanced_page : public wizard_page {
public:
    static constexpr int dialog_id = 103;

    explicit advanced_page(mordel_convertor& driver);

    bool page_init() override;
    int on_wizard_next() override;
    int on_wizard_back() override;
    void on_help() override;

private:
    void on_logfile_clicked();
    void on_profile_clicked();
    void on_silent_clicked();
    void on_verbose_clicked();
    void on_browse_logfile();
    void on_browse_profile();
    // 0 to go on in the requested direction, -1 to stay.
    int leave_check();
    int take_over();

    // "debug.log" in the current directory.
    static std::string default_logfile();
    // The program's own path with ".vkp" when that file can be read, else empty.
    static std::string default_profile();

    mordel_convertor& driver_;
    plain_check_box* logfile_;
    QLineEdit* logfile_path_;
    QPushButton* logfile_browse_;
    plain_check_box* profile_;
    QLineEdit* profile_path_;
    QPushButton* profile_browse_;
    plain_check_box* silent_;
    plain_check_box* verbose_;
};
