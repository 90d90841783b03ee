// What the wizard's tests share: a scratch folder that is the current directory (new
// destinations land there) with its own settings store, the trace log, source databases with
// unique names on the throwaway server, and a robot that works the real widgets with Qt Test
// mouse and key events while the wizard's modal loop runs.
#pragma once

#include <QPointer>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../agent/agent_fixture.hpp"
#include "support/config_home.hpp"
#include "support/test_env.hpp"
#include "tk/tk_log.hpp"

class QAbstractButton;
class QTimer;
class QMessageBox;
class QWidget;
class wizard_program;
class wizard_shell;

namespace vkp::test {

// A database that fails: table codes holds two values a binary collation keeps apart but
// Access's case-insensitive unique index does not (rows 1 and 2).
extern const char* const duplicate_script;

// A message box as the user saw it.
struct seen_box {
    std::string kind;  // objectName: "error_box", "message_box", "question_box"
    std::string caption;
    std::string text;
};

// Answers message boxes and other modal dialogs as they appear, from a timer that also runs
// inside their modal loops. A box is answered with the next planned answer, or its default
// button (Enter) when none is planned; another dialog goes to the next planned handler.
class modal_robot {
public:
    enum class answer { enter, yes, no };

    modal_robot();
    ~modal_robot();

    void plan_box(answer a) { answers_.push_back(a); }
    void plan_dialog(std::function<void(QWidget&)> handler) { dialogs_.push_back(std::move(handler)); }
    const std::vector<seen_box>& boxes() const { return boxes_; }
    void clear_boxes() { boxes_.clear(); }
    bool dialogs_pending() const { return !dialogs_.empty(); }

private:
    void tick();

    std::unique_ptr<QTimer> timer_;
    std::vector<answer> answers_;
    std::vector<std::function<void(QWidget&)>> dialogs_;
    std::vector<seen_box> boxes_;
    QPointer<QWidget> handled_;
};

// A server that takes connections and never says a word: a socket that listens on a free port
// of the loopback address and accepts nobody (the system completes the handshake itself).
class silent_listener {
public:
    silent_listener();
    ~silent_listener();
    silent_listener(const silent_listener&) = delete;
    silent_listener& operator=(const silent_listener&) = delete;

    unsigned port() const { return port_; }

private:
    int fd_ = -1;
    unsigned port_ = 0;
};

// A port of the loopback address where nothing listens: connections are refused at once.
unsigned closed_port();

class wizard_test : public source_database_test {
protected:
    wizard_test() : source_database_test("wiz") {}
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path write_profile(const std::string& name, const std::vector<profile_item>& items);

    std::filesystem::path dir() const { return scratch_.path(); }
    const config_home& settings_store() const { return config_; }

    // Runs the wizard's modal loop with the script working it from inside; returns the exit
    // code of run(). When the script ends (also by a failed assertion) with the sheet still
    // open, the sheet is closed so the test goes on.
    int run_wizard(wizard_program& program, const std::function<void()>& script);

    modal_robot robot;

private:
    config_home config_;
    scratch_dir scratch_;
    std::filesystem::path saved_cwd_;
    std::optional<tk_logger> log_;
};

// Working the sheet and its pages.
int current_page(wizard_shell& shell);
// Waits (processing events) until the current page is that dialog; false after the time limit.
bool wait_for_page(wizard_shell& shell, int dialog_id, int timeout_ms = 20000);
QWidget& control(wizard_shell& shell, int dialog_id, int control_id);
// A control without an identifier, by its objectName ("filter", "rate").
QWidget& named_widget(wizard_shell& shell, int dialog_id, const char* name);
void click(QWidget& widget);
void click_control(wizard_shell& shell, int dialog_id, int control_id);
// Selects the edit's text and types over it.
void type_into(QWidget& edit, const std::string& text);
void press_next(wizard_shell& shell);
void press_back(wizard_shell& shell);
void press_finish(wizard_shell& shell);
void press_cancel(wizard_shell& shell);
QAbstractButton& sheet_button(wizard_shell& shell, int which);
// The texts of a list widget's rows, in order.
std::vector<std::string> list_texts(QWidget& list);
// Double-clicks the row with that text.
void double_click_row(QWidget& list, const std::string& text);
void select_row(QWidget& list, const std::string& text);
std::string label_text(wizard_shell& shell, int dialog_id, int control_id);

// Saves the sheet's picture under the build folder (screenshots/<name>.png) for people to look at.
void keep_screenshot(wizard_shell& shell, const std::string& name);
// The same for another window (a dialog over the sheet).
void keep_screenshot(QWidget& window, const std::string& name);

// Tables (name -> row count) of an .mdb, read by our reader and by mdb-reader; both must agree.
std::map<std::string, std::size_t> mdb_table_rows(const std::filesystem::path& file);

}  // namespace vkp::test
