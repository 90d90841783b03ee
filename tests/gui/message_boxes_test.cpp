// The three boxes as a user meets them: caption, icon, buttons and the answer Enter gives, from
// the GUI thread and from a worker thread while the GUI thread goes on.
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

#include "gui/message_boxes.hpp"
#include "gui_fixture.hpp"
#include "gui_support/gui_test_support.hpp"

namespace {

using namespace vkp::test;

class MessageBoxes : public gui_test {};

struct box_case {
    const char* name;
    std::function<bool()> ask;  // shows the box; the answer (true for boxes without one)
    const char* caption_kind;
    QMessageBox::Icon icon;
    QStringList buttons;
    bool enter_answer;
};

std::vector<box_case> box_cases() {
    return {
        {"error",
         [] {
             error_box("Disk full");
             return true;
         },
         "Error",
         QMessageBox::Critical,
         {"OK"},
         true},
        {"message",
         [] {
             message_box("Done");
             return true;
         },
         "Message",
         QMessageBox::Information,
         {"OK"},
         true},
        {"question, No default",
         [] { return question_box("Overwrite?", mb_defbutton2); },
         "Question",
         QMessageBox::Question,
         {"Yes", "No"},
         false},
        {"store-changes question, Yes default",
         [] { return question_box("Would you like to store changes into profile?"); },
         "Question",
         QMessageBox::Question,
         {"Yes", "No"},
         true},
    };
}

QStringList plain(const QStringList& texts) {
    QStringList out;
    for (QString t : texts) out << t.remove(QLatin1Char('&'));
    out.sort();
    return out;
}

// Each box with and without a shell: caption, icon, buttons, and Enter pressed at once.
TEST_F(MessageBoxes, CaptionIconButtonsAndEnter) {
    for (bool with_shell : {false, true}) {
        std::optional<wizard_shell> shell;
        if (with_shell) shell.emplace("Varnook Pro 1.5 ", 501, 311, 312);
        for (const box_case& c : box_cases()) {
            SCOPED_TRACE(std::string(c.name) + (with_shell ? " with shell" : " without shell"));
            box_view seen;
            when_modal_shows([&](QWidget& box) {
                seen = read_box(box);
                save_shot(box, std::string("box-") + c.caption_kind);
                press_key(box, Qt::Key_Return);
            });
            const bool answer = c.ask();
            const QString caption =
                with_shell ? QStringLiteral("Varnook Pro 1.5  ") + c.caption_kind : QString(c.caption_kind);
            EXPECT_EQ(seen.caption, caption);
            EXPECT_EQ(seen.icon, c.icon);
            EXPECT_EQ(plain(seen.buttons), plain(c.buttons));
            EXPECT_EQ(answer, c.enter_answer);
        }
    }
}

// Escape answers a question with No; the texts of error and information boxes reach the trace
// log verbatim once the box has closed, "%" included; a question's text is not traced.
TEST_F(MessageBoxes, EscapeAndTrace) {
    when_modal_shows([](QWidget& box) { press_key(box, Qt::Key_Escape); });
    EXPECT_FALSE(question_box("Store?"));

    when_modal_shows([&](QWidget& box) {
        EXPECT_EQ(log_text().find("100% of %s done"), std::string::npos) << "traced before the box closed";
        press_key(box, Qt::Key_Return);
    });
    error_box("100% of %s done");
    when_modal_shows([](QWidget& box) { press_key(box, Qt::Key_Return); });
    message_box("50% <b>bold</b>");
    when_modal_shows([](QWidget& box) { press_key(box, Qt::Key_Return); });
    question_box("Secret question?", mb_defbutton2);

    const std::string log = log_text();
    EXPECT_NE(log.find("100% of %s done\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("50% <b>bold</b>\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Secret question?"), std::string::npos) << log;
}

// Texts are shown as plain text with CR LF line ends made line feeds; markup stays visible.
TEST_F(MessageBoxes, TextShownAsWritten) {
    box_view seen;
    when_modal_shows([&](QWidget& box) {
        seen = read_box(box);
        press_key(box, Qt::Key_Return);
    });
    message_box("Line one\r\nLine <two>");
    EXPECT_EQ(seen.text, QStringLiteral("Line one\nLine <two>"));
}

// A worker thread asks; the GUI thread shows the box and keeps processing its own events (a
// timer keeps ticking) until the user answers; the worker gets the answer.
TEST_F(MessageBoxes, AskedFromWorkerThread) {
    wizard_shell shell("Varnook Pro 1.5 ", 0, 0, 0);
    std::atomic<int> answer{-1};
    int ticks = 0;
    int ticks_when_answered = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    box_view seen;
    when_modal_shows([&](QWidget& box) {
        seen = read_box(box);
        const int ticks_at_show = ticks;
        QTimer::singleShot(150, &box, [&, ticks_at_show, target = &box] {
            ticks_when_answered = ticks - ticks_at_show;
            answer_yes(*target);
        });
    });
    std::thread worker(
        [&] { answer = question_box("Destination database already exists. Overwrite?", mb_defbutton2); });
    EXPECT_TRUE(wait_until([&] { return answer.load() != -1; }));
    worker.join();
    EXPECT_EQ(answer.load(), 1);
    EXPECT_EQ(seen.caption, QStringLiteral("Varnook Pro 1.5  Question"));
    EXPECT_EQ(seen.text, QStringLiteral("Destination database already exists. Overwrite?"));
    EXPECT_GT(ticks_when_answered, 5) << "the GUI thread stopped processing events while the box was up";
}

// Once the window has closed, a worker's box is not shown: a question answers No at once and an
// error goes to the trace log (and the standard error stream), so a worker never waits for a
// GUI thread that is joining it.
TEST_F(MessageBoxes, WorkerAfterWindowClosed) {
    gui_calls_close();
    std::atomic<bool> done{false};
    bool answer = true;
    std::thread worker([&] {
        answer = question_box("Overwrite?", mb_defbutton2);
        error_box("Table failed");
        done = true;
    });
    worker.join();  // no event processing here: the worker must not need the GUI thread
    EXPECT_TRUE(done);
    EXPECT_FALSE(answer);
    EXPECT_NE(log_text().find("Table failed"), std::string::npos);
    gui_calls_open();
}

}  // namespace
