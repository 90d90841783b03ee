// The item dialog's tables, views and format against the real server, worked with real mouse
// and key events: the list arrives checked as the item's tables= and exclude= say, the choice is
// saved as the shorter key, the filter limits Select all/none to the rows it shows, a server
// that cannot be reached leaves the keys alone, and the format and the destination's extension
// follow one another. Each choice is read back from a stored profile.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "converter/ccollection.hpp"
#include "converter/mysql_connection.hpp"
#include "converter/mordel_convertor.hpp"
#include "wizard/destination_choice.hpp"
#include "wizard/edit_citem_dlg.hpp"
#include "wizard/wizard_program.hpp"
#include "wizard_fixture.hpp"

namespace vkp::test {
namespace {

namespace fs = std::filesystem;

const char* const tables_script = R"sql(
CREATE TABLE alpha (id INT NOT NULL PRIMARY KEY);
CREATE TABLE beta (id INT NOT NULL PRIMARY KEY);
CREATE TABLE gamma (id INT NOT NULL PRIMARY KEY);
CREATE TABLE log_2024 (id INT NOT NULL PRIMARY KEY);
CREATE TABLE log_2025 (id INT NOT NULL PRIMARY KEY);
CREATE VIEW v_alpha AS SELECT id FROM alpha;
)sql";

const std::vector<std::string> all_tables = {"alpha", "beta", "gamma", "log_2024", "log_2025", "v_alpha"};

template <class T>
T& child(QWidget& dialog, const char* name) {
    T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    if (!widget) throw std::runtime_error(std::string("no widget ") + name);
    return *widget;
}

QListWidget& table_list(QWidget& dialog) { return child<QListWidget>(dialog, "tables"); }
std::string status_of(QWidget& dialog) { return child<QLabel>(dialog, "table_status").text().toStdString(); }

QListWidgetItem& table_row(QListWidget& list, const std::string& name) {
    for (int i = 0; i < list.count(); ++i)
        if (list.item(i)->data(Qt::UserRole).toString().toStdString() == name) return *list.item(i);
    throw std::runtime_error("no table row " + name);
}

// The names of the checked rows, in list order.
std::vector<std::string> checked_names(QListWidget& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i)
        if (list.item(i)->checkState() == Qt::Checked)
            out.push_back(list.item(i)->data(Qt::UserRole).toString().toStdString());
    return out;
}

// Turns a row's box over the way a user does with the keyboard: click the row, press Space.
void toggle_row(QListWidget& list, const std::string& name) {
    QListWidgetItem& row = table_row(list, name);
    list.scrollToItem(&row);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.visualItemRect(&row).center());
    QTest::keyClick(&list, Qt::Key_Space);
}

// Picks the format at that position of the list with the keyboard.
void pick_format(QWidget& dialog, int index) {
    auto& combo = child<QComboBox>(dialog, "format");
    combo.setFocus();
    QTest::keyClick(&combo, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(&combo, Qt::Key_Down);
}

bool wait_for_list(QWidget& dialog) {
    return QTest::qWaitFor([&] { return table_list(dialog).isEnabled() && table_list(dialog).count() > 0; }, 20000);
}

class WizardItemDialog : public wizard_test {
protected:
    void SetUp() override {
        wizard_test::SetUp();
        if (!have_server()) GTEST_SKIP() << "no test server (scripts/test-server)";
        database_ = create_database("items", tables_script);
        program_ = std::make_unique<wizard_program>("");
        mordel_convertor& driver = program_->driver();
        driver.host = server().host;
        driver.port = std::to_string(server().port);
        driver.user = server().user;
        driver.password = server().password;
    }
    void TearDown() override {
        program_.reset();
        wizard_test::TearDown();
    }

    mordel_convertor& driver() { return program_->driver(); }
    citem& add_item(const citem& item) {
        driver().list().insert(item);
        return *driver().list().get_item(item.src);
    }
    citem fresh_item(const std::string& dest_name = "items.mdb") const {
        citem item;
        item.src = database_;
        item.dest = (dir() / dest_name).string();
        return item;
    }

    // Opens the dialog on the item with the script working it; the dialog's result.
    int edit(citem& item, const std::function<void(QWidget&)>& script) {
        // The script runs outside the robot's tick, so the robot answers the boxes it brings up.
        robot.plan_dialog([script](QWidget& dialog) {
            QTimer::singleShot(0, &dialog, [script, &dialog] {
                try {
                    script(dialog);
                } catch (const std::exception& e) {
                    ADD_FAILURE() << "the script stopped: " << e.what();
                }
                if (dialog.isVisible()) QTest::keyClick(&dialog, Qt::Key_Escape);
            });
        });
        const int result = edit_citem_dlg(item).run();
        EXPECT_FALSE(robot.dialogs_pending()) << "the dialog did not open";
        return result;
    }

    // The item as a stored profile gives it back.
    citem stored_and_loaded(const citem& item) {
        const fs::path path = dir() / "stored.vkp";
        const mordel_convertor& d = driver();
        EXPECT_TRUE(driver().list().store(path.string(), mysql_connection{d.host, d.port, d.user, d.password}));
        ccollection loaded;
        mysql_connection connection;
        loaded.load_from(path.string(), connection);
        const citem* back = loaded.get_item(item.src);
        return back ? *back : citem{};
    }

    std::string database_;
    std::unique_ptr<wizard_program> program_;
};

// The list arrives with every table checked, the view marked, the count under it; what the user
// changes is saved as the shorter of tables= and exclude=, and a list left as it was keeps the
// item's own patterns. Each case starts from the item's keys and works the dialog.
TEST_F(WizardItemDialog, TablesSavedAsTheShorterKey) {
    driver().connect_mysql_server();
    struct table_case {
        const char* what;
        std::string tables, exclude;            // the item's keys before
        std::vector<std::string> checked_then;  // as the list arrives
        std::function<void(QWidget&)> work;
        std::string tables_after, exclude_after;
    };
    const table_case cases[] = {
        {"nothing changed", "", "", all_tables, [](QWidget&) {}, "", ""},
        {"one unchecked", "", "", all_tables, [](QWidget& d) { toggle_row(table_list(d), "beta"); }, "", "beta"},
        {"few checked", "", "", all_tables,
         [](QWidget& d) {
             click(child<QPushButton>(d, "select_none"));
             toggle_row(table_list(d), "gamma");
         },
         "gamma", ""},
        {"filter, then Select none", "", "", all_tables,
         [](QWidget& d) {
             type_into(child<QLineEdit>(d, "table_filter"), "LOG");
             click(child<QPushButton>(d, "select_none"));
         },
         "", "log_2024,log_2025"},
        {"patterns applied and kept", "", "log_*", {"alpha", "beta", "gamma", "v_alpha"}, [](QWidget&) {}, "", "log_*"},
        {"a pattern of tables= widened by Select all",
         "?eta,gam*",
         "",
         {"beta", "gamma"},
         [](QWidget& d) {
             type_into(child<QLineEdit>(d, "table_filter"), "a");
             click(child<QPushButton>(d, "select_all"));
         },
         "",
         "log_2024,log_2025"},
    };
    bool shot = false;
    for (const table_case& c : cases) {
        SCOPED_TRACE(c.what);
        citem before = fresh_item();
        before.tables = c.tables;
        before.exclude = c.exclude;
        citem& item = add_item(before);
        std::vector<std::string> rows, checked;
        std::string status;
        const int result = edit(item, [&](QWidget& dialog) {
            ASSERT_TRUE(wait_for_list(dialog)) << status_of(dialog);
            auto& list = table_list(dialog);
            for (int i = 0; i < list.count(); ++i) rows.push_back(list.item(i)->text().toStdString());
            checked = checked_names(list);
            status = status_of(dialog);
            if (!shot) {
                keep_screenshot(dialog, "108-item-dialog");
                shot = true;
            }
            c.work(dialog);
            click(child<QPushButton>(dialog, "1"));
        });
        EXPECT_EQ(result, edit_citem_dlg::id_ok);
        EXPECT_EQ(rows, (std::vector<std::string>{"alpha", "beta", "gamma", "log_2024", "log_2025", "v_alpha (view)"}));
        EXPECT_EQ(checked, c.checked_then);
        EXPECT_EQ(status, std::to_string(c.checked_then.size()) + " of 6 tables chosen");
        const citem back = stored_and_loaded(item);
        EXPECT_EQ(back.tables, c.tables_after);
        EXPECT_EQ(back.exclude, c.exclude_after);
        driver().list().remove(item.src);
    }
    EXPECT_TRUE(robot.boxes().empty()) << robot.boxes()[0].text;
}

// A table with a row condition says so in its row; unchecking every table is refused with a
// message and the dialog stays.
TEST_F(WizardItemDialog, ConditionShownAndEmptyChoiceRefused) {
    driver().connect_mysql_server();
    citem before = fresh_item();
    before.where["beta"] = "id > 10";
    citem& item = add_item(before);
    std::string beta_row;
    bool stayed = false;
    const int result = edit(item, [&](QWidget& dialog) {
        ASSERT_TRUE(wait_for_list(dialog));
        beta_row = table_row(table_list(dialog), "beta").text().toStdString();
        click(child<QPushButton>(dialog, "select_none"));
        EXPECT_EQ(status_of(dialog), "0 of 6 tables chosen");
        click(child<QPushButton>(dialog, "1"));
        stayed = dialog.isVisible();
    });
    EXPECT_EQ(result, edit_citem_dlg::id_cancel);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(beta_row, "beta (rows where id > 10)");
    ASSERT_EQ(robot.boxes().size(), 1u);
    EXPECT_EQ(robot.boxes()[0].text, "Choose at least one table to convert.");
    EXPECT_EQ(item, before);
}

// A server that refuses the connection: the dialog says so under the list and stays usable; OK
// (once the server is back for the other checks) keeps tables= and exclude= and saves the rest.
TEST_F(WizardItemDialog, UnreachableServerKeepsTheKeys) {
    driver().host = "127.0.0.1";
    driver().port = std::to_string(closed_port());
    citem before = fresh_item();
    before.tables = "alpha,beta";
    before.exclude = "beta";
    citem& item = add_item(before);
    std::string status;
    bool list_off = false;
    const int result = edit(item, [&](QWidget& dialog) {
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return status_of(dialog).find("could not be listed") != std::string::npos; }, 20000));
        status = status_of(dialog);
        list_off = !table_list(dialog).isEnabled() && table_list(dialog).count() == 0;
        keep_screenshot(dialog, "108-item-dialog-unreachable");
        click(child<QRadioButton>(dialog, "views_as_queries"));
        driver().port = std::to_string(server().port);
        driver().connect_mysql_server();
        click(child<QPushButton>(dialog, "1"));
    });
    EXPECT_EQ(result, edit_citem_dlg::id_ok);
    EXPECT_EQ(status.rfind("The tables of " + database_ + " could not be listed: ", 0), 0u) << status;
    EXPECT_NE(status.find("\nThe tables to convert stay as they were chosen before."), std::string::npos) << status;
    EXPECT_TRUE(list_off);
    const citem back = stored_and_loaded(item);
    EXPECT_EQ(back.tables, "alpha,beta");
    EXPECT_EQ(back.exclude, "beta");
    EXPECT_TRUE(back.views_as_queries);
}

// A server that never answers: the list waits with its busy line while the dialog goes on
// working (its choices can be made), and Escape closes it, giving the listing up, with the item
// unchanged.
TEST_F(WizardItemDialog, SilentServerDoesNotFreezeTheDialog) {
    silent_listener listener;
    driver().host = "127.0.0.1";
    driver().port = std::to_string(listener.port());
    citem& item = add_item(fresh_item());
    const citem before = item;
    std::string status;
    bool chosen = false;
    const int result = edit(item, [&](QWidget& dialog) {
        QTest::qWait(300);
        status = status_of(dialog);
        auto& queries = child<QRadioButton>(dialog, "views_as_queries");
        click(queries);
        chosen = queries.isChecked();
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(result, edit_citem_dlg::id_cancel);
    EXPECT_EQ(status, "Listing the tables of " + database_ + "...");
    EXPECT_TRUE(chosen);
    EXPECT_EQ(item, before);
}

// The views choice and the format choice come back from the stored profile; format= is left out
// when the name implies the format.
TEST_F(WizardItemDialog, ViewsAndFormatRoundTrip) {
    driver().connect_mysql_server();
    struct format_case {
        int index;  // in the list: 2000, 2007, 2010, 2016, 2019
        const char* views;
        const char* dest_after;
        const char* format_after;
        bool queries_after;
    };
    const format_case cases[] = {
        {3, "views_as_queries", "items.accdb", "2016", true},
        {2, "views_as_queries", "items.accdb", "", true},
        {0, "views_as_tables", "items.mdb", "", false},
        {1, "views_as_tables", "items.accdb", "2007", false},
    };
    for (const format_case& c : cases) {
        SCOPED_TRACE(c.format_after);
        citem& item = add_item(fresh_item());
        item.views_as_queries = !c.queries_after;
        const int result = edit(item, [&](QWidget& dialog) {
            ASSERT_TRUE(wait_for_list(dialog));
            click(child<QRadioButton>(dialog, c.views));
            pick_format(dialog, c.index);
            click(child<QPushButton>(dialog, "1"));
        });
        EXPECT_EQ(result, edit_citem_dlg::id_ok);
        const citem back = stored_and_loaded(item);
        EXPECT_EQ(back.dest, (dir() / c.dest_after).string());
        EXPECT_EQ(back.format, c.format_after);
        EXPECT_EQ(back.views_as_queries, c.queries_after);
        driver().list().remove(item.src);
    }
    EXPECT_TRUE(robot.boxes().empty()) << robot.boxes()[0].text;
}

// The format and the destination's extension follow one another, in the dialog: each step either
// picks a format or types a path, and the other one follows.
TEST_F(WizardItemDialog, FormatAndExtensionFollowEachOther) {
    driver().connect_mysql_server();
    struct step {
        int pick;           // a format's position in the list, or -1
        const char* typed;  // a path typed over the field (with pick -1)
        const char* dest_after;
        const char* format_after;  // the list's text
    };
    const step steps[] = {
        {-1, "a.mdb", "a.mdb", "Access 2000 (.mdb)"},       {4, nullptr, "a.accdb", "Access 2019 (.accdb)"},
        {-1, "b.accdb", "b.accdb", "Access 2019 (.accdb)"},  // a later format stays
        {0, nullptr, "b.mdb", "Access 2000 (.mdb)"},         // 2000 makes it .mdb
        {-1, "c.accdb", "c.accdb", "Access 2019 (.accdb)"},  // the later format chosen last
        {-1, "c.ACCDB", "c.ACCDB", "Access 2019 (.accdb)"},  // any case
        {-1, "d.db", "d.db", "Access 2000 (.mdb)"},          // any other name is an .mdb
        {1, nullptr, "d.db.accdb", "Access 2007 (.accdb)"},  // gets .accdb
        {2, nullptr, "d.db.accdb", "Access 2010 (.accdb)"},  // fits already
        {-1, "e.MDB", "e.MDB", "Access 2000 (.mdb)"},       {3, nullptr, "e.accdb", "Access 2016 (.accdb)"},
    };
    citem& item = add_item(fresh_item());
    const int result = edit(item, [&](QWidget& dialog) {
        ASSERT_TRUE(wait_for_list(dialog));
        auto& dest = child<QLineEdit>(dialog, "1004");
        auto& format = child<QComboBox>(dialog, "format");
        for (const step& s : steps) {
            SCOPED_TRACE(s.dest_after);
            if (s.pick >= 0) pick_format(dialog, s.pick);
            else type_into(dest, s.typed);
            EXPECT_EQ(dest.text().toStdString(), s.dest_after);
            EXPECT_EQ(format.currentText().toStdString(), s.format_after);
        }
        // The last step saved: the file in the scratch folder, its format stated.
        type_into(dest, (dir() / "e.accdb").string());
        click(child<QPushButton>(dialog, "1"));
    });
    EXPECT_EQ(result, edit_citem_dlg::id_ok);
    EXPECT_EQ(item.dest, (dir() / "e.accdb").string());
    EXPECT_EQ(item.format, "2016");
}

// The rules themselves, where the dialog cannot reach them: a folder path is left alone, and the
// format key is left out only for the format the name implies.
TEST(DestinationChoice, Rules) {
    EXPECT_EQ(destination_path_for("", dao_file_format::access2010), "");
    EXPECT_EQ(destination_path_for("/d/", dao_file_format::access2010), "/d/");
    EXPECT_EQ(destination_path_for("/d.mdb/x", dao_file_format::access2000), "/d.mdb/x");
    EXPECT_EQ(destination_format_for("x.accdb", dao_file_format::access2000, dao_file_format::access2000),
              dao_file_format::access2010);
    EXPECT_EQ(destination_format_key(dao_file_format::access2010, "x.accdb"), "");
    EXPECT_EQ(destination_format_key(dao_file_format::access2000, "x.mdb"), "");
    EXPECT_EQ(destination_format_key(dao_file_format::access2000, "x.db"), "");
    EXPECT_EQ(destination_format_key(dao_file_format::access2019, "x.accdb"), "2019");
}

}  // namespace
}  // namespace vkp::test
