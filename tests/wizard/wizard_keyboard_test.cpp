// The wizard with the keyboard alone: on every page Tab visits each usable control once, in
// reading order, then the sheet's buttons; no two mnemonics shown at once share a letter;
// Alt+letter reaches its control; Enter presses Next, and on the last page Finish, except on
// the database lists, where it acts on the row.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <QWizard>

#include <algorithm>
#include <map>

#include "gui/wizard_shell.hpp"
#include "wizard/wizard_program.hpp"
#include "wizard_fixture.hpp"

namespace vkp::test {
namespace {

// A control in the focus chain: its objectName, or a sheet button's text without its '&'.
std::string focus_name(QWidget* widget) {
    if (!widget) return "(none)";
    QString name = widget->objectName();
    if (auto* button = qobject_cast<QAbstractButton*>(widget);
        button && (name.isEmpty() || name.startsWith("qt_") || name.startsWith("__qt__")))
        return button->text().remove('&').toStdString();
    return name.toStdString();
}

// The widgets Tab visits from the one that has the focus until the focus comes back to it.
std::vector<std::string> focus_chain() {
    QWidget* start = QApplication::focusWidget();
    std::vector<std::string> chain{focus_name(start)};
    QWidget* at = start;
    for (int i = 0; i < 40 && at; ++i) {
        QTest::keyClick(at, Qt::Key_Tab);
        at = QApplication::focusWidget();
        if (at == start) return chain;
        chain.push_back(focus_name(at));
    }
    chain.push_back("... (Tab never came back)");
    return chain;
}

// The chain turned so that it starts at the first entry of the expected one.
std::vector<std::string> chain_from(std::vector<std::string> chain, const std::string& first) {
    auto at = std::find(chain.begin(), chain.end(), first);
    if (at != chain.end()) std::rotate(chain.begin(), at, chain.end());
    return chain;
}

// The mnemonic letter of a text ("A&dd >" -> 'd'), or 0.
char mnemonic(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return static_cast<char>(text[i + 1].toLower().toLatin1());
    }
    return 0;
}

// Every letter that more than one visible label or button of the sheet claims, with the texts.
std::string mnemonic_clashes(wizard_shell& shell) {
    std::map<char, std::vector<std::string>> owners;
    for (QWidget* widget : shell.sheet().findChildren<QWidget*>()) {
        if (!widget->isVisible()) continue;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->buddy()) text = label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text();
        if (char letter = mnemonic(text)) owners[letter].push_back(text.toStdString());
    }
    std::string clashes;
    for (const auto& [letter, texts] : owners) {
        if (texts.size() < 2) continue;
        clashes += std::string(1, letter) + ":";
        for (const auto& text : texts) clashes += " '" + text + "'";
        clashes += "; ";
    }
    return clashes;
}

// Alt+letter as the window system delivers it: to the active window, whose shortcut map finds
// the mnemonic's control. A button's mnemonic shows the button pressed for a moment and clicks
// it when it comes up again: wait for that.
void alt(char letter) {
    QWidget* window = QApplication::activeWindow();
    ASSERT_NE(window, nullptr);
    QTest::keyClick(window, static_cast<Qt::Key>(Qt::Key_A + (letter - 'a')), Qt::AltModifier);
    auto buttons = window->findChildren<QAbstractButton*>();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::none_of(buttons.begin(), buttons.end(), [](QAbstractButton* b) { return b->isDown(); }); }));
}

void enter() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }

std::string focused() { return focus_name(QApplication::focusWidget()); }

bool is_checked(wizard_shell& shell, int dialog_id, int control_id) {
    return qobject_cast<QAbstractButton*>(&control(shell, dialog_id, control_id))->isChecked();
}

// Picks a row of the focused list by typing its text, as a keyboard user does.
void type_to_row(const std::string& text) {
    // What was typed before ends the search when the list's pause has passed.
    QTest::qWait(QApplication::keyboardInputInterval() + 100);
    QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(text));
}

using WizardKeyboard = wizard_test;

TEST_F(WizardKeyboard, EveryPageWorksWithTheKeyboardAlone) {
    REQUIRE_SERVER();
    std::string one = create_database("kb_one", "CREATE TABLE t (id INT PRIMARY KEY); INSERT INTO t VALUES (1), (2);");
    std::string two = create_database("kb_two", "CREATE TABLE u (id INT PRIMARY KEY);");

    wizard_program program("");
    program.driver().settings().advanced = true;
    program.driver().settings().logfile = false;
    program.driver().settings().profile = false;
    wizard_shell& shell = program.shell();
    int code = run_wizard(program, [&] {
        ASSERT_TRUE(wait_for_page(shell, 102));
        shell.sheet().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&shell.sheet()));

        // Welcome: Alt+A toggles Advanced mode, Enter goes on (to the advanced page).
        EXPECT_EQ(mnemonic_clashes(shell), "");
        EXPECT_EQ(chain_from(focus_chain(), "1201"), (std::vector<std::string>{"1201", "Next >", "Cancel", "Help"}));
        alt('a');
        EXPECT_FALSE(is_checked(shell, 102, 1201));
        alt('a');
        EXPECT_TRUE(is_checked(shell, 102, 1201));
        enter();
        ASSERT_TRUE(wait_for_page(shell, 103));

        // Advanced: the edits and Browse buttons join the chain when their box is checked.
        EXPECT_EQ(mnemonic_clashes(shell), "");
        EXPECT_EQ(chain_from(focus_chain(), "1230"),
                  (std::vector<std::string>{"1230", "1224", "1223", "1231", "< Back", "Next >", "Cancel", "Help"}));
        alt('w');
        EXPECT_TRUE(is_checked(shell, 103, 1230));
        alt('l');
        EXPECT_TRUE(is_checked(shell, 103, 1224));
        EXPECT_EQ(chain_from(focus_chain(), "1230"),
                  (std::vector<std::string>{"1230", "1017", "1105", "1224", "1018", "1106", "1223", "1231", "< Back",
                                            "Next >", "Cancel", "Help"}));
        alt('w');
        alt('l');
        alt('d');
        EXPECT_TRUE(is_checked(shell, 103, 1223));
        alt('d');
        alt('v');
        EXPECT_TRUE(is_checked(shell, 103, 1231));
        alt('v');
        EXPECT_FALSE(is_checked(shell, 103, 1230) || is_checked(shell, 103, 1224) || is_checked(shell, 103, 1223) ||
                     is_checked(shell, 103, 1231));
        enter();
        ASSERT_TRUE(wait_for_page(shell, 119));

        // Connection: each label's letter moves into its edit; Enter connects.
        EXPECT_EQ(mnemonic_clashes(shell), "");
        alt('r');
        EXPECT_TRUE(is_checked(shell, 119, 1330));
        struct field {
            char letter;
            const char* name;
            std::string text;
        };
        for (const field& f : std::vector<field>{{'o', "1014", server().host},
                                                 {'p', "1015", std::to_string(server().port)},
                                                 {'u', "1012", server().user},
                                                 {'s', "1013", server().password}}) {
            alt(f.letter);
            EXPECT_EQ(focused(), f.name) << "Alt+" << f.letter;
            type_into(*QApplication::focusWidget(), f.text);
        }
        EXPECT_EQ(chain_from(focus_chain(), "1330"), (std::vector<std::string>{"1330", "1012", "1013", "1014", "1015",
                                                                               "< Back", "Next >", "Cancel", "Help"}));
        alt('l');
        EXPECT_TRUE(is_checked(shell, 119, 1329));
        EXPECT_FALSE(control(shell, 119, 1014).isEnabled());
        alt('r');
        alt('u');
        enter();
        ASSERT_TRUE(wait_for_page(shell, 105)) << "connecting failed";

        // Databases: the list labels' letters focus the lists, the buttons' letters press them.
        EXPECT_EQ(mnemonic_clashes(shell), "");
        auto& available = control(shell, 105, 1317);
        auto& selected = control(shell, 105, 1318);
        alt('a');
        EXPECT_EQ(focused(), "1317");
        type_to_row(two);
        alt('d');
        EXPECT_EQ(list_texts(selected), std::vector<std::string>{two});
        alt('l');
        EXPECT_TRUE(list_texts(available).empty());
        alt('m');
        EXPECT_TRUE(list_texts(selected).empty());
        alt('a');
        type_to_row(one);
        alt('d');
        alt('a');
        type_to_row(two);
        alt('d');
        EXPECT_EQ(list_texts(selected), (std::vector<std::string>{one, two}));
        alt('s');
        EXPECT_EQ(focused(), "1318");
        type_to_row(two);
        alt('r');
        EXPECT_EQ(list_texts(selected), std::vector<std::string>{one});
        EXPECT_EQ(chain_from(focus_chain(), "filter"),
                  (std::vector<std::string>{"filter", "1317", "1101", "1102", "1111", "1110", "1318", "< Back",
                                            "Next >", "Cancel", "Help"}));

        // The filter: its letter, its first match selected, the arrow keys through what it lets
        // through (from the filter and in the list), Enter adds.
        auto& available_list = dynamic_cast<QListWidget&>(available);
        auto current = [&] {
            return available_list.currentItem() ? available_list.currentItem()->text().toStdString() : "(none)";
        };
        alt('s');
        type_to_row(one);
        alt('r');
        ASSERT_TRUE(list_texts(selected).empty());
        alt('f');
        EXPECT_EQ(focused(), "filter");
        const std::string both = one.substr(0, one.size() - 3);  // "..._kb_" of kb_one and kb_two
        QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(both));
        EXPECT_EQ(current(), one) << "the first match is selected";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        EXPECT_EQ(current(), two);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        EXPECT_EQ(current(), one);
        alt('a');
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        EXPECT_EQ(current(), two) << "no row skipped after filtering";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        EXPECT_EQ(current(), two) << "the last row the filter shows stays";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        EXPECT_EQ(current(), one);
        enter();
        EXPECT_EQ(list_texts(selected), std::vector<std::string>{one}) << "Enter on the list adds its row";
        EXPECT_EQ(current_page(shell), 105);

        // The chosen list shows where each file goes; Enter and F2 open the item dialog there
        // instead of pressing Next.
        auto& chosen = dynamic_cast<QListWidget&>(selected);
        ASSERT_EQ(chosen.count(), 1);
        EXPECT_EQ(chosen.item(0)->data(Qt::UserRole + 1).toString().toStdString(), (dir() / (one + ".mdb")).string());
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_F2}) {
            std::string opened;
            robot.plan_dialog([&](QWidget& dialog) {
                opened = dialog.objectName().toStdString();
                QTest::keyClick(&dialog, Qt::Key_Escape);
            });
            // The closed dialog leaves no active window behind here: the sheet gets it back.
            shell.sheet().activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&shell.sheet()));
            alt('s');
            QTest::keyClick(QApplication::focusWidget(), key);
            EXPECT_EQ(opened, "108") << "key " << key;
            EXPECT_EQ(current_page(shell), 105);
        }
        shell.sheet().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&shell.sheet()));
        alt('n');
        ASSERT_TRUE(wait_for_page(shell, 107, 120000));
        EXPECT_EQ(mnemonic_clashes(shell), "");
        // The list was edited: Finish asks whether to store it; No.
        robot.plan_box(modal_robot::answer::no);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet_button(shell, QWizard::FinishButton).isEnabled(); }));
        enter();
    });
    EXPECT_EQ(code, wizard_exit_finished);
    EXPECT_EQ(mdb_table_rows(dir() / (one + ".mdb")), (std::map<std::string, std::size_t>{{"t", 2}}));
    EXPECT_FALSE(std::filesystem::exists(dir() / (two + ".mdb")));
}

}  // namespace
}  // namespace vkp::test
