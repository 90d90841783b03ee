// The conversion item dialog against a real MySQL server: every OK check in its order with its
// message, the overwrite question deleting the file at once, the unchanged destination skipping
// the duplicate question, Cancel leaving the item as it was, the switches, Help and Browse.
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <mysql.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "converter/mordel_convertor.hpp"
#include "gui/help_window.hpp"
#include "gui_fixture.hpp"
#include "gui_support/gui_test_support.hpp"
#include "tk/tk_exception.hpp"
#include "tk/tk_files.hpp"
#include "wizard/edit_citem_dlg.hpp"

namespace {

using namespace vkp::test;
namespace fs = std::filesystem;

void run_sql(const mysql_settings& s, const std::string& statement) {
    MYSQL* h = mysql_init(nullptr);
    ASSERT_TRUE(mysql_real_connect(h, s.host.c_str(), s.user.c_str(), s.password.c_str(), nullptr, s.port, nullptr, 0))
        << mysql_error(h);
    EXPECT_EQ(mysql_query(h, statement.c_str()), 0) << mysql_error(h);
    mysql_close(h);
}

// One step of the user's: what the dialog shows in answer (a box, or nothing when it closes).
struct box_seen {
    bool shown = false;
    box_view view;
};

class ItemDialog : public gui_test {
protected:
    void SetUp() override {
        gui_test::SetUp();
        server_ = test_server();
        if (!server_) GTEST_SKIP() << "no test server (scripts/test-server)";
        run_sql(*server_, "CREATE DATABASE IF NOT EXISTS " + db_);
        driver_.emplace();
        driver_->host = server_->host;
        driver_->port = std::to_string(server_->port);
        driver_->user = server_->user;
        driver_->password = server_->password;
        driver_->connect_mysql_server();
        shell_.emplace("Varnook Pro 1.5 ", 501, 311, 312);
        fs::create_directories(out_);
        driver_->list().insert({db_, (out_ / "mine.mdb").string(), false, false});
        driver_->list().insert({"other_db", (out_ / "Other.mdb").string(), true, false});
        driver_->was_changed = false;
    }
    void TearDown() override {
        if (server_) run_sql(*server_, "DROP DATABASE IF EXISTS " + db_);
        shell_.reset();
        driver_.reset();
        gui_test::TearDown();
    }
    citem& item() { return *driver_->list().get_item(db_); }

    // Opens the dialog on the item, types the destination (unless empty) and presses OK; each box
    // that follows is read and answered with the next key of answers. Returns the boxes seen
    // and leaves the dialog's result in result_ (0 while the dialog stays open, then Cancel).
    std::vector<box_view> press_ok(citem& edited, const std::string& dest, std::vector<int> answers = {}) {
        std::vector<box_view> boxes;
        result_ = -1;
        when_modal_shows([&, dest, answers](QWidget& window) {
            auto& dialog = dynamic_cast<edit_citem_dlg&>(window);
            save_shot(dialog, "edit_citem_dlg");
            if (!dest.empty()) {
                auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("1004"));
                edit->setFocus();
                edit->selectAll();
                QTest::keyClicks(edit, QString::fromStdString(dest));
            }
            for (int key : answers)
                when_modal_shows(
                    [&boxes, key](QWidget& box) {
                        boxes.push_back(read_box(box));
                        if (key == Qt::Key_Y) answer_yes(box);
                        else press_key(box, key);
                    },
                    &dialog);
            click(*dialog.findChild<QPushButton*>(QStringLiteral("1")));
            // Still open after the checks: leave it with Cancel.
            if (dialog.isVisible()) {
                still_open_ = true;
                click(*dialog.findChild<QPushButton*>(QStringLiteral("2")));
            }
        });
        still_open_ = false;
        edit_citem_dlg dialog(edited);
        result_ = dialog.run();
        return boxes;
    }

    std::optional<mysql_settings> server_;
    std::optional<mordel_convertor> driver_;
    std::optional<wizard_shell> shell_;
    const std::string db_ = "vkp_gui_item_" + std::to_string(::getpid());
    const fs::path out_ = dir_.path() / "out";
    int result_ = -1;
    bool still_open_ = false;
};

// A box as the test expects it: caption kind and text.
void expect_box(const box_view& seen, const char* kind, const std::string& text) {
    EXPECT_EQ(seen.caption, QStringLiteral("Varnook Pro 1.5  ") + kind);
    EXPECT_EQ(seen.text, QString::fromStdString(text));
}

// Every refusal of OK, in the order the checks run, each keeping the dialog open with the item
// unchanged.
TEST_F(ItemDialog, OkChecksInOrder) {
    const citem before = item();

    citem nameless{"", (out_ / "n.mdb").string()};
    auto boxes = press_ok(nameless, "", {Qt::Key_Return});
    ASSERT_EQ(boxes.size(), 1u);
    expect_box(boxes[0], "Message", "You should enter MySQL database database name");
    EXPECT_TRUE(still_open_);

    // An emptied destination (every character deleted).
    when_modal_shows([&](QWidget& window) {
        auto* edit = window.findChild<QLineEdit*>(QStringLiteral("1004"));
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        when_modal_shows(
            [&](QWidget& box) {
                boxes = {read_box(box)};
                press_key(box, Qt::Key_Return);
            },
            &window);
        click(*window.findChild<QPushButton*>(QStringLiteral("1")));
        EXPECT_TRUE(window.isVisible());
        click(*window.findChild<QPushButton*>(QStringLiteral("2")));
    });
    EXPECT_EQ(edit_citem_dlg(item()).run(), edit_citem_dlg::id_cancel);
    expect_box(boxes[0], "Message", "You should enter MS Access destination database name");

    // The destination of another item in other letter case: Enter answers No.
    boxes = press_ok(item(), (out_ / "OTHER.MDB").string(), {Qt::Key_Return});
    ASSERT_EQ(boxes.size(), 1u);
    expect_box(boxes[0], "Question", "Destination database is in the conversion list already.\nContinue anyway?");
    EXPECT_TRUE(still_open_);

    // Yes goes on to the next check: the folder does not exist, named below the message.
    boxes = press_ok(item(), (out_ / "missing" / "OTHER.MDB").string(), {Qt::Key_Return});
    ASSERT_EQ(boxes.size(), 1u);
    expect_box(boxes[0], "Error",
               "Destination path does not exist.\nPlease verify the correct path was given.\n\n" +
                   (out_ / "missing").string() + "/");

    // A source database the server does not have.
    citem gone{"vkp_gui_no_such_db", (out_ / "gone.mdb").string()};
    boxes = press_ok(gone, "", {Qt::Key_Return});
    ASSERT_EQ(boxes.size(), 1u);
    expect_box(boxes[0], "Error", "MySQL dotabase does not exist.\nPlease verify the correct file name was given.");
    EXPECT_NE(log_text().find("mysql_converter_impl::is_mysql_base_exist( vkp_gui_no_such_db )"), std::string::npos);

    // An existing destination answered No stays, the file kept.
    std::ofstream(out_ / "exists.mdb") << "old";
    boxes = press_ok(item(), (out_ / "exists.mdb").string(), {Qt::Key_Return});
    ASSERT_EQ(boxes.size(), 1u);
    expect_box(boxes[0], "Question",
               "Destination database already exists. Overwrite?\n\n" + (out_ / "exists.mdb").string());
    EXPECT_TRUE(fs::exists(out_ / "exists.mdb"));

    EXPECT_EQ(item(), before);
    EXPECT_FALSE(driver_->was_changed);
}

// Yes to the overwrite question deletes the file at once; the item takes the input and the list
// counts as changed.
TEST_F(ItemDialog, OverwriteDeletesAtOnce) {
    std::ofstream(out_ / "exists.mdb") << "old";
    std::vector<box_view> boxes;
    when_modal_shows([&](QWidget& window) {
        click(*window.findChild<QCheckBox*>(QStringLiteral("1226")), QPoint(6, 8));
        click(*window.findChild<QCheckBox*>(QStringLiteral("1228")), QPoint(6, 8));
        auto* edit = window.findChild<QLineEdit*>(QStringLiteral("1004"));
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromStdString((out_ / "exists.mdb").string()));
        when_modal_shows(
            [&](QWidget& box) {
                boxes.push_back(read_box(box));
                EXPECT_TRUE(fs::exists(out_ / "exists.mdb"));
                answer_yes(box);
            },
            &window);
        press_key(window, Qt::Key_Return);  // OK is the default button
    });
    EXPECT_EQ(edit_citem_dlg(item()).run(), edit_citem_dlg::id_ok);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(fs::exists(out_ / "exists.mdb"));
    EXPECT_EQ(item(), (citem{db_, (out_ / "exists.mdb").string(), true, true}));
    EXPECT_TRUE(driver_->was_changed);
}

// A deletion that fails (the file went away between the check and the answer) ends the dialog
// and raises the system's error to whoever opened it.
TEST_F(ItemDialog, FailedDeletionRaised) {
    std::ofstream(out_ / "exists.mdb") << "old";
    when_modal_shows([&](QWidget& window) {
        auto* edit = window.findChild<QLineEdit*>(QStringLiteral("1004"));
        edit->setText(QString::fromStdString((out_ / "exists.mdb").string()));
        when_modal_shows(
            [&](QWidget& box) {
                fs::remove(out_ / "exists.mdb");
                answer_yes(box);
            },
            &window);
        click(*window.findChild<QPushButton*>(QStringLiteral("1")));
    });
    try {
        edit_citem_dlg(item()).run();
        ADD_FAILURE() << "the failed deletion was not raised";
    } catch (const tk_exception& e) {
        EXPECT_STREQ(e.what(), std::strerror(ENOENT));
    }
    EXPECT_FALSE(driver_->was_changed);
}

// A destination left as it was skips the duplicate question even when another item has it in
// other letter case; the source and folder checks still run, and OK accepts.
TEST_F(ItemDialog, UnchangedDestinationSkipsDuplicateQuestion) {
    item().dest = (out_ / "OTHER.mdb").string();
    const auto boxes = press_ok(item(), "", {});
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(result_, edit_citem_dlg::id_ok);
    EXPECT_NE(log_text().find("is_mysql_base_exist( " + db_ + " )"), std::string::npos);
}

// A read-only destination is refused before the overwrite question.
TEST_F(ItemDialog, ReadOnlyDestination) {
    const fs::path locked = out_ / "locked.mdb";
    std::ofstream(locked) << "old";
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    bool immutable = false;
    if (tk_is_file_exist(locked.string(), tk_file_mode_read_write)) {
        // The superuser writes any file whatever its permissions: make it immutable instead.
        immutable = run_command("chattr +i " + shell_quote(locked.string()) + " 2>/dev/null").status == 0;
        if (!immutable || tk_is_file_exist(locked.string(), tk_file_mode_read_write))
            GTEST_SKIP() << "no way to make a file read-only for this process";
    }
    const auto boxes = press_ok(item(), locked.string(), {Qt::Key_Return});
    if (immutable) run_command("chattr -i " + shell_quote(locked.string()));
    ASSERT_EQ(boxes.size(), 1u);
    expect_box(boxes[0], "Error", "Destination name specifies an existing read-only file.");
    EXPECT_TRUE(still_open_);
}

// Cancel after changing everything leaves the item as it was.
TEST_F(ItemDialog, CancelLeavesItem) {
    const citem before = item();
    when_modal_shows([&](QWidget& window) {
        auto* src = window.findChild<QLabel*>(QStringLiteral("1333"));
        auto* edit = window.findChild<QLineEdit*>(QStringLiteral("1004"));
        EXPECT_EQ(src->text().toStdString(), db_);
        EXPECT_EQ(edit->text().toStdString(), before.dest);
        EXPECT_TRUE(window.findChild<QPushButton*>(QStringLiteral("1104"))->isVisible());
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Conversion Item Properties"));
        click(*window.findChild<QCheckBox*>(QStringLiteral("1226")), QPoint(6, 8));
        EXPECT_TRUE(window.findChild<QCheckBox*>(QStringLiteral("1226"))->isChecked());
        edit->setText(QStringLiteral("/elsewhere.mdb"));
        press_key(window, Qt::Key_Escape);
    });
    EXPECT_EQ(edit_citem_dlg(item()).run(), edit_citem_dlg::id_cancel);
    EXPECT_EQ(item(), before);
    EXPECT_FALSE(driver_->was_changed);
}

// Help opens topic 1013 and the dialog stays; Browse starts in the destination's folder with its
// name and puts the chosen path (with .mdb) into the field.
TEST_F(ItemDialog, HelpAndBrowse) {
    QString browsed_dir, browsed_name, field;
    when_modal_shows([&](QWidget& window) {
        click(*window.findChild<QPushButton*>(QStringLiteral("9")));
        EXPECT_TRUE(window.isVisible());
        ASSERT_NE(shell_->help(), nullptr);
        EXPECT_EQ(shell_->help()->topic(), 1013);
        EXPECT_TRUE(shell_->help()->isVisible());
        when_modal_shows(
            [&](QWidget& files) {
                auto& dialog = dynamic_cast<QFileDialog&>(files);
                browsed_dir = dialog.directory().absolutePath();
                auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                browsed_name = name->text();
                name->setText(QStringLiteral("copy"));
                QTest::keyClick(name, Qt::Key_Return);
            },
            &window);
        click(*window.findChild<QPushButton*>(QStringLiteral("1104")));
        field = window.findChild<QLineEdit*>(QStringLiteral("1004"))->text();
        click(*window.findChild<QPushButton*>(QStringLiteral("2")));
    });
    edit_citem_dlg(item()).run();
    EXPECT_EQ(browsed_dir.toStdString(), out_.string());
    EXPECT_EQ(browsed_name, QStringLiteral("mine"));
    EXPECT_EQ(field.toStdString(), (out_ / "copy.mdb").string());
}

}  // namespace
