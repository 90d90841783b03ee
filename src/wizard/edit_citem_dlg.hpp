// The "Conversion Item Properties" dialog (108): for one database of the conversion list, the
// Access file it goes to and its two switches. OK checks, in this order, everything that would
// otherwise stop that database's conversion later, and changes the item only when every check
// passed; Cancel leaves it as it was.
#pragma once

#include <QDialog>

#include <string>

struct citem;
class plain_check_box;
class QLabel;
class QLineEdit;
class QPushButton;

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

    // Shows the dialog modally: id_ok (1) or id_cancel (2). A failure of a check that the dialog
    // does not handle (the deletion of an existing destination) ends it and is raised here.
    int run();

private:
    void on_initialize();
    void on_ok();
    // The OK checks; false keeps the dialog open with the user's input.
    bool check_and_store();

    citem& item_;
    QLabel* src_;
    QLineEdit* dest_;
    QPushButton* browse_;
    plain_check_box* tabdef_only_;
    plain_check_box* skip_idx_;
};
