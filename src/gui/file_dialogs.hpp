// The open and save dialogs behind every "Browse..." button and the profile to store. The
// initial path gives the folder the dialog opens in and the name (without extension) put in its
// name box; an empty path stands for the program's own folder. While a dialog is open the
// process's current directory is its initial folder.
#pragma once

#include <string>
#include <vector>

class QWidget;

// One entry of a dialog's type list: the description shown and the pattern it stands for.
struct file_filter {
    std::string description;
    std::string pattern;
};

// The dialogs' lists and titles as the wizard uses them.
inline const std::vector<file_filter> filters_logfile = {{"Logfile (.log)", "*.log"}, {"All Files (*.*)", "*.*"}};
inline const std::vector<file_filter> filters_profile = {{"Session Profile (.vkp)", "*.vkp"},
                                                         {"All Files (*.*)", "*.*"}};
inline const std::vector<file_filter> filters_mdb = {{"MS Access Databases (.mdb)", "*.mdb"},
                                                     {"All Files (*.*)", "*.*"}};
// The item dialog's destination: either Access file format.
inline const std::vector<file_filter> filters_access = {{"Access 2000 database (.mdb)", "*.mdb"},
                                                        {"Access 2007-2019 database (.accdb)", "*.accdb"},
                                                        {"All Files (*.*)", "*.*"}};
inline constexpr const char* title_select_logfile = "Select Logfile";
inline constexpr const char* title_select_profile = "Select Session Profile";
inline constexpr const char* title_select_mdb = "Select MS Access database to convert";

class file_open_dialog {
public:
    file_open_dialog(QWidget* owner, std::vector<file_filter> filters, std::string title,
                     const std::string& initial_path);
    virtual ~file_open_dialog() = default;

    // Shows the dialog; true when the user chose a file, whose path is then path().
    bool run();
    const std::string& path() const { return path_; }

    const std::string& initial_dir() const { return initial_dir_; }
    const std::string& initial_name() const { return initial_name_; }
    // The pattern of the type the user had chosen when confirming ("*.accdb").
    const std::string& chosen_pattern() const { return chosen_pattern_; }

protected:
    // The chosen path as the caller gets it; false refuses it (the dialog's result is then false).
    virtual bool accept_path(std::string& path);
    bool run_dialog(bool save);

    QWidget* owner_;
    std::vector<file_filter> filters_;
    std::string title_;
    std::string initial_dir_;
    std::string initial_name_;
    std::string initial_ext_;  // the dialog opens with the type of this extension chosen
    std::string chosen_pattern_;
    std::string path_;
};

class file_save_dialog : public file_open_dialog {
public:
    // The default extension gets a leading dot when it has none; an empty one is the g_f_dlg
    // line 62 assertion. The file need not exist, and an existing one is not questioned here.
    file_save_dialog(QWidget* owner, std::vector<file_filter> filters, std::string title,
                     const std::string& initial_path, const std::string& default_ext);

    bool run();
    const std::string& default_ext() const { return default_ext_; }

    // The extension appended is the default one, or that of the type chosen in the dialog when
    // it names one ("*.accdb"); a name holding any extension of the list gets nothing.
    // The rule for the chosen name: the default extension is appended when the file name does not
    // contain it anywhere (case-sensitive: "a.mdb.bak" stays, "A.MDB" becomes "A.MDB.mdb").
    static std::string with_default_ext(const std::string& path, const std::string& ext);

protected:
    bool accept_path(std::string& path) override;

private:
    std::string default_ext_;
};
