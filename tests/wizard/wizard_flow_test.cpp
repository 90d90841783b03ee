// The whole wizard worked with the mouse and the keyboard against the real server: connect
// (a wrong password first), choose databases, edit one in the item dialog, convert, and read
// the Access files back with our reader and mdb-reader.
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QWizard>

#include "gui/wizard_shell.hpp"
#include "wizard/wizard_program.hpp"
#include "wizard_fixture.hpp"

namespace vkp::test {
namespace {

const char* const shop_script = R"sql(
CREATE TABLE customers (id INT NOT NULL PRIMARY KEY, name VARCHAR(40) NOT NULL);
INSERT INTO customers VALUES (1, 'Zoë'), (2, 'Łukasz'), (3, '山田');
CREATE TABLE orders (id INT NOT NULL PRIMARY KEY, customer INT NOT NULL, total DECIMAL(10,2));
INSERT INTO orders VALUES (1, 1, 9.99), (2, 1, 0.01), (3, 2, 100), (4, 3, 5);
)sql";

const char* const notes_script = R"sql(
CREATE TABLE notes (id INT NOT NULL PRIMARY KEY, body TEXT);
INSERT INTO notes VALUES (1, 'first'), (2, NULL);
CREATE TABLE tags (name VARCHAR(20) NOT NULL PRIMARY KEY);
INSERT INTO tags VALUES ('a'), ('b'), ('c'), ('d'), ('e');
)sql";

const std::string duplicate_advice =
    "Duplicate field values being used for an unique index were found\nin the source database. You can edit the "
    "database in order to\nresolve the conflict manually or restart the program using\n\"Skip converting indexes\" "
    "option for this database.\n";

class WizardFlow : public wizard_test {
protected:
    // Welcome page to the database page, connecting with the given password.
    void connect_with(wizard_shell& shell, const std::string& password) {
        type_into(control(shell, 119, 1012), server().user);
        type_into(control(shell, 119, 1013), password);
        press_next(shell);
    }

    void pass_connection(wizard_shell& shell) {
        ASSERT_TRUE(wait_for_page(shell, 119));
        click_control(shell, 119, 1330);
        type_into(control(shell, 119, 1014), server().host);
        type_into(control(shell, 119, 1015), std::to_string(server().port));
        connect_with(shell, server().password);
        ASSERT_TRUE(wait_for_page(shell, 105)) << "connecting failed";
    }

    std::map<std::string, std::size_t> source_rows(const std::string& database) {
        std::map<std::string, std::size_t> out;
        auto tables = sql().query("SHOW TABLES FROM " + quote_name(database));
        for (const auto& row : tables.rows) {
            const std::string& table = *row[0].value;
            auto count = sql().query("SELECT COUNT(*) FROM " + quote_name(database) + "." + quote_name(table));
            out[table] = std::stoul(*count.rows[0][0].value);
        }
        return out;
    }
};

TEST_F(WizardFlow, ConvertsChosenDatabasesWithTheMouseAndKeyboardAlone) {
    REQUIRE_SERVER();
    std::string shop = create_database("shop", shop_script);
    std::string notes = create_database("notes", notes_script);
    std::string extra = create_database("extra", "CREATE TABLE t (id INT PRIMARY KEY);");
    auto edited_dest = dir() / "out" / "notes-copy.mdb";
    std::filesystem::create_directories(edited_dest.parent_path());

    wizard_program program("");
    wizard_shell& shell = program.shell();
    ASSERT_FALSE(program.profile_mode());
    int code = run_wizard(program, [&] {
        ASSERT_TRUE(wait_for_page(shell, 102));
        keep_screenshot(shell, "interactive-102-welcome");
        auto& advanced = dynamic_cast<QCheckBox&>(control(shell, 102, 1201));
        if (advanced.isChecked()) click(advanced);
        EXPECT_FALSE(program.driver().settings().advanced);
        // Enter presses Next; with Advanced mode off the advanced page is skipped.
        QTest::keyClick(&shell.sheet(), Qt::Key_Return);
        ASSERT_TRUE(wait_for_page(shell, 119));
        keep_screenshot(shell, "interactive-119-connection");
        // Back returns to the welcome page without connecting, then forward again.
        press_back(shell);
        ASSERT_TRUE(wait_for_page(shell, 102));
        press_next(shell);
        ASSERT_TRUE(wait_for_page(shell, 119));

        // A wrong password: the translated refusal, and the page stays.
        click_control(shell, 119, 1330);
        type_into(control(shell, 119, 1014), server().host);
        type_into(control(shell, 119, 1015), std::to_string(server().port));
        connect_with(shell, "not-the-password");
        ASSERT_EQ(robot.boxes().size(), 1u);
        EXPECT_EQ(robot.boxes()[0].kind, "error_box");
        EXPECT_EQ(robot.boxes()[0].caption, "Varnook Pro 1.5  Error");
        EXPECT_NE(robot.boxes()[0].text.find("Access denied"), std::string::npos) << robot.boxes()[0].text;
        EXPECT_EQ(current_page(shell), 119);
        EXPECT_EQ(dynamic_cast<QLineEdit&>(control(shell, 119, 1013)).echoMode(), QLineEdit::Password);
        robot.clear_boxes();

        connect_with(shell, server().password);
        ASSERT_TRUE(wait_for_page(shell, 105));
        EXPECT_TRUE(robot.boxes().empty());
        auto& available = control(shell, 105, 1317);
        auto& selected = control(shell, 105, 1318);
        auto names = list_texts(available);
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
        EXPECT_NE(std::find(names.begin(), names.end(), shop), names.end());
        keep_screenshot(shell, "interactive-105-databases");

        // Next with nothing chosen is refused.
        press_next(shell);
        ASSERT_EQ(robot.boxes().size(), 1u);
        EXPECT_EQ(robot.boxes()[0].text, "There are no databases selected");
        EXPECT_EQ(current_page(shell), 105);
        robot.clear_boxes();

        // The filter narrows the list, case ignored.
        auto& filter = named_widget(shell, 105, "filter");
        type_into(filter, "SHOP");
        std::vector<std::string> visible;
        auto& available_list = dynamic_cast<QListWidget&>(available);
        for (int i = 0; i < available_list.count(); ++i)
            if (!available_list.item(i)->isHidden()) visible.push_back(available_list.item(i)->text().toStdString());
        EXPECT_NE(std::find(visible.begin(), visible.end(), shop), visible.end());
        EXPECT_EQ(std::find(visible.begin(), visible.end(), notes), visible.end());
        type_into(filter, "");

        // Add two by double click and by the button, one more, then remove that one again.
        double_click_row(available, shop);
        select_row(available, notes);
        click_control(shell, 105, 1101);
        select_row(available, extra);
        click_control(shell, 105, 1101);
        EXPECT_EQ(list_texts(selected), (std::vector<std::string>{extra, notes, shop}));
        select_row(selected, extra);
        click_control(shell, 105, 1111);
        EXPECT_EQ(list_texts(selected), (std::vector<std::string>{notes, shop}));
        names = list_texts(available);
        EXPECT_NE(std::find(names.begin(), names.end(), extra), names.end());
        EXPECT_EQ(program.driver().list().size(), 2u);
        EXPECT_EQ(program.driver().list().get_item(shop)->dest, (dir() / (shop + ".mdb")).string());
        EXPECT_TRUE(program.driver().was_changed);

        // The item dialog: another destination, table definitions only.
        robot.plan_dialog([&](QWidget& dialog) {
            auto* dest = dialog.findChild<QLineEdit*>("1004");
            auto* tabdef = dialog.findChild<QCheckBox*>("1228");
            auto* ok = dialog.findChild<QWidget*>("1");
            ASSERT_TRUE(dest && tabdef && ok)
                << dialog.metaObject()->className() << " " << dialog.objectName().toStdString() << " "
                << (dest != nullptr) << (tabdef != nullptr) << (ok != nullptr);
            type_into(*dest, edited_dest.string());
            click(*tabdef);
            click(*ok);
        });
        double_click_row(selected, notes);
        EXPECT_FALSE(robot.dialogs_pending());
        const citem* edited = program.driver().list().get_item(notes);
        ASSERT_NE(edited, nullptr);
        EXPECT_EQ(edited->dest, edited_dest.string());
        EXPECT_TRUE(edited->tabdef_only);
        EXPECT_FALSE(edited->skip_idx);
        keep_screenshot(shell, "interactive-105-databases-chosen");

        press_next(shell);
        ASSERT_TRUE(wait_for_page(shell, 106));
        // Only Cancel while converting (the request that clears the others is queued).
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return current_page(shell) != 106 || (!sheet_button(shell, QWizard::BackButton).isEnabled() &&
                                                  !sheet_button(shell, QWizard::NextButton).isEnabled());
        }));
        EXPECT_TRUE(sheet_button(shell, QWizard::CancelButton).isEnabled());
        keep_screenshot(shell, "interactive-106-progress");
        ASSERT_TRUE(wait_for_page(shell, 107, 120000));
        keep_screenshot(shell, "interactive-107-finish");
        EXPECT_EQ(label_text(shell, 107, 1314),
                  "Wizard has converted your MySQL databases into\nMS Access format successfully.\n\nClick 'Finish' "
                  "to exit the wizard.");
        EXPECT_FALSE(control(shell, 107, 1016).isVisible());
        EXPECT_FALSE(sheet_button(shell, QWizard::CancelButton).isEnabled());
        EXPECT_TRUE(robot.boxes().empty());
        // The list was edited: Finish asks whether to store it; No.
        robot.plan_box(modal_robot::answer::no);
        press_finish(shell);
    });
    EXPECT_EQ(code, wizard_exit_finished);
    ASSERT_EQ(robot.boxes().size(), 1u);
    EXPECT_EQ(robot.boxes()[0].text, "Would you like to store changes into profile?");

    EXPECT_EQ(mdb_table_rows(dir() / (shop + ".mdb")), source_rows(shop));
    auto definitions = mdb_table_rows(edited_dest);
    EXPECT_EQ(definitions, (std::map<std::string, std::size_t>{{"notes", 0}, {"tags", 0}}));
    EXPECT_FALSE(std::filesystem::exists(dir() / (extra + ".mdb")));
}

// One database fails (a duplicate in a unique index): its error box during the run, the finish
// page listing it with the advice, and the other database converted.
TEST_F(WizardFlow, FinishPageListsTheDatabaseThatFailed) {
    REQUIRE_SERVER();
    std::string good = create_database("good", shop_script);
    std::string dup = create_database("dup", duplicate_script);

    wizard_program program("");
    wizard_shell& shell = program.shell();
    int code = run_wizard(program, [&] {
        ASSERT_TRUE(wait_for_page(shell, 102));
        auto& advanced = dynamic_cast<QCheckBox&>(control(shell, 102, 1201));
        if (advanced.isChecked()) click(advanced);
        press_next(shell);
        pass_connection(shell);
        auto& available = control(shell, 105, 1317);
        double_click_row(available, good);
        double_click_row(available, dup);
        press_next(shell);
        ASSERT_TRUE(wait_for_page(shell, 107, 120000));
        keep_screenshot(shell, "interactive-107-finish-errors");
        EXPECT_EQ(label_text(shell, 107, 1314),
                  "There were some errors while converting databases.\nClick 'Finish' to exit the wizard.");
        auto& errors = dynamic_cast<QPlainTextEdit&>(control(shell, 107, 1016));
        EXPECT_TRUE(errors.isVisible());
        // The advice flows as one paragraph of its own.
        std::string shown = duplicate_advice;
        std::replace(shown.begin(), shown.end(), '\n', ' ');
        shown = "\n" + shown.substr(0, shown.size() - 1) + "\n";
        // The database, then where it failed (table and row), Jet's text, the advice, and what
        // was kept of it.
        const std::string listed = errors.toPlainText().toStdString();
        EXPECT_EQ(listed.rfind(dup + ":\nTable codes, row id=2: ", 0), 0u) << listed;
        EXPECT_NE(listed.find(shown), std::string::npos) << listed;
        EXPECT_NE(listed.find("What was converted is kept as " + (dir() / (dup + ".partial.mdb")).string()),
                  std::string::npos)
            << listed;
        // The store question answers Yes by default; the save dialog is then cancelled.
        robot.plan_dialog([](QWidget& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
        press_finish(shell);
    });
    EXPECT_EQ(code, wizard_exit_database_failed);
    // One error box of the run (where, Jet's text, the advice; where the partial file was kept
    // is told on the finish page), then the store question.
    ASSERT_EQ(robot.boxes().size(), 2u);
    EXPECT_EQ(robot.boxes()[0].text.rfind("Table codes, row id=2: ", 0), 0u) << robot.boxes()[0].text;
    EXPECT_NE(robot.boxes()[0].text.find(duplicate_advice), std::string::npos) << robot.boxes()[0].text;
    EXPECT_EQ(robot.boxes()[1].text, "Would you like to store changes into profile?");
    EXPECT_FALSE(robot.dialogs_pending());
    EXPECT_EQ(mdb_table_rows(dir() / (good + ".mdb")), source_rows(good));
}

// Profile mode: only the progress and finish pages, the run starting at once, and the finish
// page after a clean run and after one with a failed database.
TEST_F(WizardFlow, ProfileModeShowsOnlyProgressAndFinish) {
    REQUIRE_SERVER();
    std::string good = create_database("good", shop_script);
    std::string dup = create_database("dup", duplicate_script);
    struct run_case {
        std::string name;
        std::vector<profile_item> items;
        int code;
    };
    const std::vector<run_case> cases{
        {"clean", {{good, (dir() / "clean.mdb").string()}}, wizard_exit_finished},
        {"errors",
         {{good, (dir() / "good.mdb").string()}, {dup, (dir() / "dup.mdb").string()}},
         wizard_exit_database_failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wizard_program program(write_profile(c.name + ".vkp", c.items).string());
        wizard_shell& shell = program.shell();
        EXPECT_EQ(shell.page_order(), (std::vector<int>{106, 107}));
        int code = run_wizard(program, [&] {
            ASSERT_TRUE(wait_for_page(shell, 106));
            if (c.name == "clean") keep_screenshot(shell, "profile-106-progress-start");
            ASSERT_TRUE(wait_for_page(shell, 107, 120000));
            keep_screenshot(shell, c.name == "clean" ? "profile-107-finish" : "profile-107-finish-errors");
            EXPECT_EQ(control(shell, 107, 1016).isVisible(), c.name == "errors");
            EXPECT_FALSE(sheet_button(shell, QWizard::BackButton).isVisible() &&
                         sheet_button(shell, QWizard::BackButton).isEnabled());
            press_finish(shell);
        });
        EXPECT_EQ(code, c.code);
        // A profile run changes no list: nothing to store.
        for (const auto& box : robot.boxes()) EXPECT_NE(box.text, "Would you like to store changes into profile?");
        robot.clear_boxes();
    }
}

}  // namespace
}  // namespace vkp::test
