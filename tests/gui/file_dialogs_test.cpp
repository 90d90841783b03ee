// The open and save dialogs as a user meets them: the folder and name they open with, the
// current directory while open, the name typed and the extension rule, Cancel, and a path too
// long for the system refused with a message.
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <climits>
#include <filesystem>
#include <fstream>

#include "gui/file_dialogs.hpp"
#include "gui_fixture.hpp"
#include "gui_support/gui_test_support.hpp"
#include "support/assertion_text.hpp"
#include "tk/tk_exception.hpp"
#include "tk/tk_module.hpp"

namespace {

using namespace vkp::test;
namespace fs = std::filesystem;

struct dialog_view {
    QString title;
    QString directory;
    QString name;
    QStringList filters;
    std::string cwd;
};

class FileDialogs : public gui_test {
protected:
    void SetUp() override {
        gui_test::SetUp();
        fs::create_directories(data_);
    }
    // When the dialog shows: notes what it shows, then types the name and presses Enter (or
    // Escape for an empty name).
    void answer_with(const std::string& typed) {
        when_modal_shows([this, typed](QWidget& window) {
            auto& dialog = dynamic_cast<QFileDialog&>(window);
            auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            seen_ = {dialog.windowTitle(), dialog.directory().absolutePath(), edit->text(), dialog.nameFilters(),
                     fs::current_path().string()};
            if (typed.empty()) {
                press_key(dialog, Qt::Key_Escape);
                return;
            }
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromStdString(typed));
            QTest::keyClick(edit, Qt::Key_Return);
        });
    }

    const fs::path data_ = dir_.path() / "data";
    dialog_view seen_;
};

// From data/shop.mdb the save dialog opens in data with "shop" in the name box, the current
// directory being data while it is open; the name typed gets the extension by the rule.
TEST_F(FileDialogs, SaveDialogNameAndExtension) {
    const fs::path before = fs::current_path();
    struct typed_case {
        std::string typed, chosen;
    };
    const typed_case cases[] = {
        {"copy", "copy.mdb"},
        {"a.mdb.bak", "a.mdb.bak"},  // contains the extension: nothing appended
        {"A.MDB", "A.MDB.mdb"},      // the search is case-sensitive
        {"x.mdb", "x.mdb"},
    };
    for (const typed_case& c : cases) {
        SCOPED_TRACE(c.typed);
        file_save_dialog dialog(nullptr, filters_mdb, title_select_mdb, (data_ / "shop.mdb").string(), "mdb");
        answer_with(c.typed);
        ASSERT_TRUE(dialog.run());
        EXPECT_EQ(dialog.path(), (data_ / c.chosen).string());
        EXPECT_EQ(seen_.title, QStringLiteral("Select MS Access database to convert"));
        EXPECT_EQ(seen_.directory, QString::fromStdString(data_.string()));
        EXPECT_EQ(seen_.name, QStringLiteral("shop"));
        EXPECT_EQ(seen_.cwd, data_.string());
        EXPECT_EQ(fs::current_path(), before);
    }
    EXPECT_EQ(seen_.filters, (QStringList{QStringLiteral("MS Access Databases (.mdb) (*.mdb)"),
                                          QStringLiteral("All Files (*.*) (*)")}));
}

// The Access destination's list offers both formats: the dialog opens with the type of the
// initial name's extension chosen, a bare name gets the chosen type's extension, and a name that
// holds either extension keeps it.
TEST_F(FileDialogs, AccessTypesGiveTheirExtension) {
    struct type_case {
        std::string initial;
        int pick;  // the type chosen in the dialog's list, or -1 to keep the one it opens with
        std::string typed, chosen;
        int opened_with;
    };
    const type_case cases[] = {
        {"shop.accdb", -1, "copy", "copy.accdb", 1}, {"shop.mdb", -1, "copy", "copy.mdb", 0},
        {"shop.mdb", -1, "x.accdb", "x.accdb", 0},   {"shop.accdb", -1, "x.mdb", "x.mdb", 1},
        {"shop.accdb", 0, "copy", "copy.mdb", 1},    {"shop.mdb", 1, "copy", "copy.accdb", 0},
    };
    for (const type_case& c : cases) {
        SCOPED_TRACE(c.initial + " " + c.typed);
        int opened_with = -1;
        when_modal_shows([&](QWidget& window) {
            auto& dialog = dynamic_cast<QFileDialog&>(window);
            auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            opened_with = types->currentIndex();
            if (c.pick >= 0) {
                types->setFocus();
                QTest::keyClick(types, Qt::Key_Home);
                for (int i = 0; i < c.pick; ++i) QTest::keyClick(types, Qt::Key_Down);
            }
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromStdString(c.typed));
            QTest::keyClick(edit, Qt::Key_Return);
        });
        file_save_dialog dialog(nullptr, filters_access, title_select_mdb, (data_ / c.initial).string(), "mdb");
        ASSERT_TRUE(dialog.run());
        EXPECT_EQ(opened_with, c.opened_with);
        EXPECT_EQ(dialog.path(), (data_ / c.chosen).string());
    }
}

// Cancel (Escape) gives false and no path; an empty initial path opens the program's folder with
// an empty name; "log" and ".log" are the same default extension; none is an assertion.
TEST_F(FileDialogs, CancelDefaultsAndExtensionForms) {
    file_save_dialog dialog(nullptr, filters_logfile, title_select_logfile, "", "log");
    EXPECT_EQ(dialog.default_ext(), ".log");
    answer_with("");
    EXPECT_FALSE(dialog.run());
    EXPECT_EQ(dialog.path(), "");
    EXPECT_EQ(seen_.title, QStringLiteral("Select Logfile"));
    EXPECT_EQ(seen_.name, QString());
    EXPECT_EQ(seen_.directory.toStdString() + "/", tk_get_module_dir());

    EXPECT_EQ(file_save_dialog(nullptr, filters_logfile, "t", "", ".log").default_ext(), ".log");
    EXPECT_EQ(assertion_text([] { file_save_dialog(nullptr, filters_logfile, "t", "", ""); }),
              tk_mail_assertion("g_f_dlg", 62).what());
}

// The rule looks at the file name only: a folder whose name holds the extension does not count.
TEST(FileDialogExtension, NameOnly) {
    EXPECT_EQ(file_save_dialog::with_default_ext("/d/copy", ".mdb"), "/d/copy.mdb");
    EXPECT_EQ(file_save_dialog::with_default_ext("/d.mdb/copy", ".mdb"), "/d.mdb/copy.mdb");
    EXPECT_EQ(file_save_dialog::with_default_ext("/d/a.mdb.bak", ".mdb"), "/d/a.mdb.bak");
    EXPECT_EQ(file_save_dialog::with_default_ext("/d/A.MDB", ".mdb"), "/d/A.MDB.mdb");
}

// The open dialog takes an existing file; its title and list are the profile's.
TEST_F(FileDialogs, OpenDialog) {
    std::ofstream(data_ / "session.vkp") << "[MySQL settings]\n";
    file_open_dialog dialog(nullptr, filters_profile, title_select_profile, (data_ / "session.vkp").string());
    answer_with("session.vkp");
    ASSERT_TRUE(dialog.run());
    EXPECT_EQ(dialog.path(), (data_ / "session.vkp").string());
    EXPECT_EQ(seen_.title, QStringLiteral("Select Session Profile"));
    EXPECT_EQ(seen_.name, QStringLiteral("session"));
}

// A name that would make the path longer than the system allows is refused with a message, not
// cut: the dialog's result is false.
TEST_F(FileDialogs, TooLongPathRefused) {
    fs::path deep = data_;
    while (deep.string().size() < PATH_MAX - 300) deep /= std::string(200, 'd');
    fs::create_directories(deep);
    const std::string name(PATH_MAX - deep.string().size() - 3, 'n');  // fits, but not with ".mdb"
    file_save_dialog dialog(nullptr, filters_mdb, title_select_mdb, (deep / "x.mdb").string(), "mdb");
    box_view refused;
    when_modal_shows([&](QWidget& window) {
        auto* edit = window.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        edit->setText(QString::fromStdString(name));
        QTest::keyClick(edit, Qt::Key_Return);
        // The dialog has closed; the message comes next.
        when_modal_shows([&](QWidget& box) {
            refused = read_box(box);
            press_key(box, Qt::Key_Return);
        });
    });
    EXPECT_FALSE(dialog.run());
    EXPECT_EQ(dialog.path(), "");
    EXPECT_EQ(refused.caption, QStringLiteral("Error"));
    EXPECT_TRUE(refused.text.contains(QStringLiteral("too long"))) << refused.text.toStdString();
}

}  // namespace
