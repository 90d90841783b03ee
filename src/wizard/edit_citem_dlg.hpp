// The "Conversion Item Properties" dialog (108): for one database of the conversion list, the
// Access file it goes to, its file format, its two switches, how its views are converted and
// which of its tables. OK checks, in this order, everything that would otherwise stop that
// database's conversion later, and changes the item only when every check passed; Cancel
// leaves it as it was.
//
// The tables are listed from the server on a thread of their own when the dialog opens, so a
// slow or unreachable server never freezes it; a line under the list says what is going on.
// Until the list is there (or when it cannot be read) the item's tables= and exclude= stay as
// they are; OK pressed meanwhile waits for the list first.
#pragma once

#include <QDialog>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dao/dao_file_format.hpp"

struct citem;
struct source_tables;
class plain_check_box;
class QComboBox;
class QEventLoop;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

class edit_citem_dlg : public QDialog {
public:
    static constexpr int dialog_id = 108;
    static constexpr int id_src = 1333;
    static constexpr int id_dest = 1004;
    static constexpr int id_browse = 1104;
    static constexpr int id_tabdef_only = 1228;
    static constexpr int id_skip_idx = 1226;
    static constexpr int id_ok = 1;
    static constexpr int id_cancel = 2;
    static constexpr int id_help = 9;
    static constexpr int help_topic = 1013;

    // The item stays owned by the conversion list of the conversion driver.
    explicit edit_citem_dlg(citem& item, QWidget* owner = nullptr);
    ~edit_citem_dlg() override;

    // Shows the dialog modally: id_ok (1) or id_cancel (2). A failure of a check that the dialog
    // does not handle (the deletion of an existing destination) ends it and is raised here.
    int run();

private:
    void on_initialize();
    void on_ok();
    // The OK checks; false keeps the dialog open with the user's input.
    bool check_and_store();

    // The table list: read on a thread of its own, shown when it arrives.
    void start_listing();
    void show_tables(const source_tables& tables);
    void grow_to_fit();
    void show_listing_failure(const std::string& message);
    void finish_listing();
    // Returns when no listing runs any more, processing events meanwhile.
    void wait_for_listing();
    void apply_filter();
    // Checks or unchecks the rows the filter shows.
    void check_shown(bool checked);
    void show_count();
    std::vector<bool> checked_tables() const;

    // The format and the destination's extension kept in step.
    void on_format_chosen();
    void on_dest_edited();
    dao_file_format chosen_format() const;
    void show_format(dao_file_format format);

    citem& item_;
    QLabel* src_;
    QLineEdit* dest_;
    QPushButton* browse_;
    QComboBox* format_;
    plain_check_box* tabdef_only_;
    plain_check_box* skip_idx_;
    QRadioButton* views_as_tables_;
    QRadioButton* views_as_queries_;
    QLineEdit* filter_;
    QPushButton* select_all_;
    QPushButton* select_none_;
    QListWidget* tables_;
    QLabel* table_status_;

    // The later format (2007 on) an .accdb typed by hand gets: the one chosen last.
    dao_file_format later_format_ = dao_file_format::access2010;

    std::thread lister_;
    std::atomic<bool> cancel_listing_{false};
    bool listing_ = false;
    std::vector<QEventLoop*> listing_waiters_;  // OK pressed (and the end of run) waiting for the list
    // Once listed: the tables in server order, how the server compares their names, and which
    // of them the item took when the dialog opened.
    bool listed_ = false;
    std::vector<std::string> table_names_;
    bool ignore_case_ = false;
    std::vector<bool> taken_before_;
};
