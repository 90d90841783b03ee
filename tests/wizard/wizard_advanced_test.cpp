// Advanced mode: the trace log switched on and written, a session profile loaded into the list
// and the connection page, the list kept or emptied as the advanced page is left, and the
// edited list stored as a profile when the wizard closes.
#include <QPushButton>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <sys/stat.h>

#include "gui/wizard_shell.hpp"
#include "wizard/wizard_program.hpp"
#include "tk/tk_files.hpp"
#include "wizard_fixture.hpp"

namespace vkp::test {
namespace {

const char* const small_script =
    "CREATE TABLE t (id INT NOT NULL PRIMARY KEY, v VARCHAR(10));\n"
    "INSERT INTO t VALUES (1, 'a'), (2, 'b');";

class WizardAdvanced : public wizard_test {
protected:
    // From the welcome page, with Advanced mode on, to the advanced page.
    void open_advanced_page(wizard_shell& shell) {
        ASSERT_TRUE(wait_for_page(shell, 102));
        auto& advanced = dynamic_cast<QCheckBox&>(control(shell, 102, 1201));
        if (!advanced.isChecked()) click(advanced);
        ASSERT_TRUE(advanced.isChecked());
        press_next(shell);
        ASSERT_TRUE(wait_for_page(shell, 103));
    }

    void load_profile(wizard_shell& shell, const std::filesystem::path& profile) {
        auto& box = dynamic_cast<QCheckBox&>(control(shell, 103, 1224));
        if (!box.isChecked()) click(box);
        type_into(control(shell, 103, 1018), profile.string());
    }

    static std::string edit_text(wizard_shell& shell, int dialog_id, int control_id) {
        return dynamic_cast<QLineEdit&>(control(shell, dialog_id, control_id)).text().toStdString();
    }
};

TEST_F(WizardAdvanced, LogProfileAndStoringTheEditedList) {
    REQUIRE_SERVER();
    std::string first = create_database("first", small_script);
    std::string second = create_database("second", small_script);
    auto profile = write_profile("session.vkp", {{first, (dir() / "first.mdb").string()}});
    auto log_path = dir() / "wizard.log";
    auto stored = dir() / "stored.vkp";

    std::optional<wizard_program> program(std::in_place, "");
    wizard_shell& shell = program->shell();
    int code = run_wizard(*program, [&] {
        open_advanced_page(shell);
        keep_screenshot(shell, "interactive-103-advanced");
        EXPECT_FALSE(control(shell, 103, 1017).isEnabled());
        // The log box proposes debug.log in the current directory.
        click_control(shell, 103, 1230);
        EXPECT_TRUE(control(shell, 103, 1017).isEnabled());
        EXPECT_EQ(edit_text(shell, 103, 1017), (dir() / "debug.log").string());
        type_into(control(shell, 103, 1017), log_path.string());
        load_profile(shell, profile);
        // The verbose log: level-2 lines too.
        click_control(shell, 103, 1231);
        keep_screenshot(shell, "interactive-103-advanced-filled");
        press_next(shell);
        ASSERT_TRUE(wait_for_page(shell, 119));
        // The connection settings came from the profile.
        EXPECT_TRUE(dynamic_cast<QRadioButton&>(control(shell, 119, 1330)).isChecked());
        EXPECT_EQ(edit_text(shell, 119, 1014), server().host);
        EXPECT_EQ(edit_text(shell, 119, 1015), std::to_string(server().port));
        EXPECT_EQ(edit_text(shell, 119, 1012), server().user);
        press_next(shell);
        ASSERT_TRUE(wait_for_page(shell, 105));
        auto& selected = control(shell, 105, 1318);
        EXPECT_EQ(list_texts(selected), std::vector<std::string>{first});
        double_click_row(control(shell, 105, 1317), second);
        EXPECT_EQ(list_texts(selected), (std::vector<std::string>{first, second}));

        // Back to the advanced page and forward with the same profile: the edits stay.
        press_back(shell);
        ASSERT_TRUE(wait_for_page(shell, 119));
        press_back(shell);
        ASSERT_TRUE(wait_for_page(shell, 103));
        press_next(shell);
        ASSERT_TRUE(wait_for_page(shell, 119));
        press_next(shell);
        ASSERT_TRUE(wait_for_page(shell, 105));
        EXPECT_EQ(list_texts(control(shell, 105, 1318)), (std::vector<std::string>{first, second}));

        press_next(shell);
        ASSERT_TRUE(wait_for_page(shell, 107, 120000));
        EXPECT_TRUE(robot.boxes().empty());
        // The store question answers Yes with Enter; the save dialog gets the new name.
        robot.plan_dialog([&](QWidget& window) {
            auto& dialog = dynamic_cast<QFileDialog&>(window);
            EXPECT_EQ(dialog.windowTitle().toStdString(), "Select Session Profile");
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            ASSERT_TRUE(name && buttons);
            name->setText(QString::fromStdString(stored.string()));
            QPushButton* save = buttons->button(QDialogButtonBox::Save);
            ASSERT_NE(save, nullptr);
            click(*save);
        });
        press_finish(shell);
    });
    EXPECT_EQ(code, wizard_exit_finished);
    ASSERT_EQ(robot.boxes().size(), 1u);
    EXPECT_EQ(robot.boxes()[0].text, "Would you like to store changes into profile?");
    EXPECT_FALSE(robot.dialogs_pending());
    program.reset();  // saves the settings

    struct stat info {};
    ASSERT_EQ(::stat(stored.c_str(), &info), 0) << "the profile was not stored";
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::string text = read_file(stored);
    EXPECT_NE(text.find("src=" + first + "\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("src=" + second + "\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("dest=" + (dir() / (second + ".mdb")).string() + "\r\n"), std::string::npos) << text;

    std::string log = read_file(log_path);
    EXPECT_NE(log.find("Conversion started on "), std::string::npos) << log;
    // One run: the wizard's end starts no second one that would be reported interrupted.
    EXPECT_EQ(log.find("Conversion started on "), log.rfind("Conversion started on ")) << log;
    EXPECT_EQ(log.find("Conversion interrupted"), std::string::npos) << log;
    EXPECT_NE(log.find("dao_schema_initializer::ctor"), std::string::npos) << log;
    EXPECT_EQ(log.find(server().password), std::string::npos) << "the password reached the log";

    std::string settings = settings_store().read();
    EXPECT_NE(settings.find("\"logfile path\"=\"" + log_path.string() + "\""), std::string::npos) << settings;
    EXPECT_NE(settings.find("\"profile path\"=\"" + stored.string() + "\""), std::string::npos) << settings;
    EXPECT_NE(settings.find("\"logfile\"=dword:00000001"), std::string::npos) << settings;
    EXPECT_NE(settings.find("\"verbose\"=dword:00000001"), std::string::npos) << settings;
    EXPECT_EQ(mdb_table_rows(dir() / (second + ".mdb")), (std::map<std::string, std::size_t>{{"t", 2}}));
}

TEST_F(WizardAdvanced, LeavingWithoutTheProfileBoxEmptiesTheListAndBadInputStays) {
    REQUIRE_SERVER();
    std::string first = create_database("first", small_script);
    auto profile = write_profile("session.vkp", {{first, (dir() / "first.mdb").string()}});

    wizard_program program("");
    wizard_shell& shell = program.shell();
    int code = run_wizard(program, [&] {
        open_advanced_page(shell);
        // The profile box with an empty path: the format message, and the page stays.
        load_profile(shell, "");
        press_next(shell);
        ASSERT_EQ(robot.boxes().size(), 1u);
        // The box shows the message's CR LF as a line end.
        EXPECT_EQ(
            robot.boxes()[0].text,
            "The specified profile does not comply with Varnook Pro format.\nPlease select another one.\nThe file "
            "cannot be read.");
        EXPECT_EQ(current_page(shell), 103);
        robot.clear_boxes();

        // A log folder that does not exist is refused by Back as by Next.
        click_control(shell, 103, 1230);
        type_into(control(shell, 103, 1017), (dir() / "no-such-folder" / "x.log").string());
        press_back(shell);
        ASSERT_EQ(robot.boxes().size(), 1u);
        EXPECT_EQ(robot.boxes()[0].text, "Logfile path does not exist.\nPlease verify the correct path was given.");
        EXPECT_EQ(current_page(shell), 103);
        robot.clear_boxes();
        // A folder that takes no new file (not even from root) is refused with the path; nothing
        // is left behind by the look.
        type_into(control(shell, 103, 1017), "/proc/vkp-test.log");
        press_next(shell);
        ASSERT_EQ(robot.boxes().size(), 1u);
        EXPECT_EQ(robot.boxes()[0].text, "The logfile cannot be written:\n/proc/vkp-test.log");
        EXPECT_EQ(current_page(shell), 103);
        robot.clear_boxes();
        const auto writable = dir() / "fresh.log";
        type_into(control(shell, 103, 1017), writable.string());
        EXPECT_TRUE(tk_can_append(writable.string()));
        EXPECT_FALSE(std::filesystem::exists(writable));
        click_control(shell, 103, 1230);

        load_profile(shell, profile);
        press_next(shell);
        ASSERT_TRUE(wait_for_page(shell, 119));
        EXPECT_EQ(program.driver().list().size(), 1u);
        press_back(shell);
        ASSERT_TRUE(wait_for_page(shell, 103));
        click_control(shell, 103, 1224);  // off
        press_back(shell);
        ASSERT_TRUE(wait_for_page(shell, 102));
        EXPECT_TRUE(program.driver().list().empty());
        EXPECT_TRUE(robot.boxes().empty());
        robot.plan_box(modal_robot::answer::yes);
        press_cancel(shell);
    });
    EXPECT_EQ(code, wizard_exit_cancelled);
    ASSERT_EQ(robot.boxes().size(), 1u);
    EXPECT_EQ(robot.boxes()[0].text, "Are you sure you want to exit the wizard?");
}

}  // namespace
}  // namespace vkp::test
