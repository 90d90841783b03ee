// The error dialog of an assertion report: its caption, icon, text and three buttons, Escape
// and the close box ignored, the clipboard and the bug report mail.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "gui/dlg_error_ex.hpp"
#include "gui/tk_bug_report.hpp"
#include "gui/tk_clipboard.hpp"
#include "gui_fixture.hpp"
#include "gui_support/gui_test_support.hpp"
#include "tk/tk_exception.hpp"

namespace {

using namespace vkp::test;

// PATH with a stand-in for the desktop's opener that records the link it was given.
class fake_opener {
public:
    explicit fake_opener(const std::filesystem::path& dir) : dir_(dir), saved_(std::getenv("PATH")) {
        std::filesystem::create_directories(dir_);
        const auto script = dir_ / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << (dir_ / "opened.txt").string() << ".tmp\"\n"
                              << "mv \"" << (dir_ / "opened.txt").string() << ".tmp\" \""
                              << (dir_ / "opened.txt").string() << "\"\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        ::setenv("PATH", (dir_.string() + ":" + saved_).c_str(), 1);
    }
    ~fake_opener() { ::setenv("PATH", saved_.c_str(), 1); }
    std::filesystem::path opened() const { return dir_ / "opened.txt"; }

private:
    std::filesystem::path dir_;
    std::string saved_;
};

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ErrorDialog : public gui_test {
protected:
    const std::string report = tk_mail_assertion("g_wiz_sh", 152).what();

    // Runs the dialog and lets act answer it; returns the dialog's result.
    int run_dialog(const std::function<void(dlg_error_ex&)>& act) {
        when_modal_shows([&](QWidget& window) {
            auto& dialog = dynamic_cast<dlg_error_ex&>(window);
            seen_caption = dialog.windowTitle();
            seen_text = dialog.findChild<QLabel*>(QStringLiteral("1320"))->text();
            act(dialog);
        });
        return show_error_ex(report);
    }
    static QPushButton& button(QWidget& dialog, int id) { return *dialog.findChild<QPushButton*>(QString::number(id)); }

    QString seen_caption, seen_text;
};

// Caption without and with a shell; the text; "Send bug" is the default; OK closes with 1.
TEST_F(ErrorDialog, CaptionTextAndButtons) {
    EXPECT_EQ(run_dialog([](dlg_error_ex& d) { click(button(d, dlg_error_ex::id_ok)); }), dlg_error_ex::id_ok);
    EXPECT_EQ(seen_caption, QStringLiteral("Error"));

    wizard_shell shell("Varnook Pro 1.5 ", 0, 0, 0);
    const int result = run_dialog([](dlg_error_ex& d) {
        EXPECT_TRUE(button(d, dlg_error_ex::id_send_bug).isDefault());
        EXPECT_EQ(button(d, dlg_error_ex::id_send_bug).text(), QStringLiteral("Send bug"));
        EXPECT_EQ(button(d, dlg_error_ex::id_ok).text(), QStringLiteral("OK"));
        EXPECT_EQ(button(d, dlg_error_ex::id_copy).text(), QStringLiteral("Copy to clipboard"));
        EXPECT_FALSE(d.findChild<QLabel*>(QStringLiteral("error_icon"))->pixmap().isNull());
        save_shot(d, "dlg_error_ex");
        click(button(d, dlg_error_ex::id_ok));
    });
    EXPECT_EQ(result, dlg_error_ex::id_ok);
    EXPECT_EQ(seen_caption, QStringLiteral("Varnook Pro 1.5  Error"));
    EXPECT_EQ(seen_text, QString::fromStdString(report));
    EXPECT_NE(log_text().find("dlg_error_ex::on_init"), std::string::npos);
}

// Escape and the close box leave the dialog open; only its buttons close it.
TEST_F(ErrorDialog, EscapeAndCloseBoxIgnored) {
    const int result = run_dialog([](dlg_error_ex& d) {
        press_key(d, Qt::Key_Escape);
        d.close();
        QApplication::processEvents();
        EXPECT_TRUE(d.isVisible());
        click(button(d, dlg_error_ex::id_ok));
    });
    EXPECT_EQ(result, dlg_error_ex::id_ok);
}

// "Copy to clipboard" leaves exactly the report on the clipboard, after the dialog has gone.
TEST_F(ErrorDialog, CopyToClipboard) {
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    const int result = run_dialog([](dlg_error_ex& d) { click(button(d, dlg_error_ex::id_copy)); });
    EXPECT_EQ(result, dlg_error_ex::id_copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(report));
    QApplication::processEvents();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(report));

    // From a worker thread too, and text with line ends and non-ASCII letters exactly.
    const std::string text = "Zeile 1\r\nÄnderung – 100%";
    std::thread worker([&] { tk_copy_to_clipboard(text); });
    while (!wait_until([&] { return QGuiApplication::clipboard()->text() != QString::fromStdString(report); }, 50)) {}
    worker.join();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), text);
}

// Enter sends the report: the mail program gets a mailto: link to the support address with the
// subject "Bug report on " + title and the report and date in the body.
TEST_F(ErrorDialog, EnterSendsBugReport) {
    fake_opener opener(dir_.path() / "bin");
    wizard_shell shell("Varnook Pro 1.5 ", 0, 0, 0);
    const int result = run_dialog([](dlg_error_ex& d) { press_key(d, Qt::Key_Return); });
    EXPECT_EQ(result, dlg_error_ex::id_send_bug);
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(opener.opened()); }));
    const std::string url = read_file(opener.opened());
    EXPECT_EQ(url.rfind("mailto:support@quenlor.com?subject=Bug%20report%20on%20Varnook%20Pro%201.5%20&body=", 0), 0u)
        << url;
    EXPECT_NE(url.find("Internal%20error%3A%20%0Acode%3D"), std::string::npos) << url;
}

// Without an opener the report is traced as not sent and nothing else happens.
TEST_F(ErrorDialog, NoMailProgram) {
    const std::string saved = std::getenv("PATH");
    ::setenv("PATH", (dir_.path() / "empty").c_str(), 1);
    tk_send_bug_report("Varnook Pro 1.5 ", report);
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_NE(log_text().find("Failed to locate xdg-open"), std::string::npos) << log_text();
}

// The link: every part percent-encoded, so no text of the report can end or extend a part.
TEST(BugReportLink, EveryPartEncoded) {
    struct link_case {
        std::string suffix, message, date, expected;
    };
    const link_case cases[] = {
        {"", "x", "2026/1/2 3:4",
         "mailto:a@b.c?subject=Bug%20report%20on%20&body=x%0D%0A%0D%0ADate%3A%202026%2F1%2F2%203%3A4%0D%0A"},
        {"T&cc=evil", "a?b&c=d#e%f\n", "d",
         "mailto:a@b.c?subject=Bug%20report%20on%20T%26cc%3Devil&body=a%3Fb%26c%3Dd%23e%25f%0A%0D%0A%0D%0ADate%3A%20d%"
         "0D%0A"},
        {"Ü", "ü", "d", "mailto:a@b.c?subject=Bug%20report%20on%20%C3%9C&body=%C3%BC%0D%0A%0D%0ADate%3A%20d%0D%0A"},
    };
    for (const link_case& c : cases) EXPECT_EQ(tk_bug_report_url("a@b.c", c.suffix, c.message, c.date), c.expected);

    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 3;
    EXPECT_EQ(tk_bug_report_date_text(t), "2026/1/5 7:3");
}

// The support address is a setting with a default.
TEST_F(ErrorDialog, SupportAddressSetting) {
    EXPECT_EQ(tk_support_address(), tk_default_support_address);
    settings_home_.write(
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Quenlor\\Varnook PRO]\r\n"
        "\"support address\"=\"help@example.org\"\r\n");
    EXPECT_EQ(tk_support_address(), "help@example.org");
}

}  // namespace
