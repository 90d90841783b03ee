/*
 * Implements the helpers the wizard tests share. Loopback sockets provide a port that accepts
 * connections but never answers and a port where nothing listens. A 15 ms timer in modal_robot
 * answers message boxes and planned dialogs even inside nested modal loops. run_wizard queues the
 * test script to run inside the wizard's own loop, and the page helpers find controls by dialog
 * and control id and drive them with Qt Test mouse and key events. mdb_table_rows compares the
 * table row counts that two readers give for an .mdb file.
 */
#include "wizard_fixture.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWizard>

#include <cstdlib>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../agent/our_reader.hpp"
#include "gui/gui_thread_call.hpp"
#include "gui/wizard_page.hpp"
#include "gui/wizard_shell.hpp"
#include "wizard/wizard_program.hpp"

namespace vkp::test {

const char* const duplicate_script = R"sql(
CREATE TABLE codes (id INT NOT NULL PRIMARY KEY, code VARCHAR(20) COLLATE utf8mb4_bin NOT NULL,
                    UNIQUE KEY uq_code (code));
INSERT INTO codes VALUES (1, 'abc'), (2, 'ABC');
)sql";

namespace {

// A socket bound to a free port of the loopback address; the port it got.
int bound_socket(unsigned& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zero-initialised, so sin_port is 0: bind lets the system pick a free port, and getsockname
    // writes the chosen one back into address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        // The socket may exist even when bind or getsockname failed, so it is closed before
        // throwing.
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("no socket on the loopback address");
    }
    // getsockname gives the port in network byte order.
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

silent_listener::silent_listener() {
    fd_ = bound_socket(port_);
    // The system queues up to 8 finished handshakes; nothing ever accepts them, so a client
    // connects and then waits for bytes that never come.
    if (::listen(fd_, 8) != 0) {
        ::close(fd_);
        throw std::runtime_error("no listening socket");
    }
}

silent_listener::~silent_listener() { ::close(fd_); }

unsigned closed_port() {
    unsigned port = 0;
    ::close(bound_socket(port));
    return port;
}

// Qt timers fire in any event loop of their thread, so ticks go on inside the wizard's and each
// box's modal loop.
modal_robot::modal_robot() : timer_(std::make_unique<QTimer>()) {
    timer_->setInterval(15);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { tick(); });
    timer_->start();
}

modal_robot::~modal_robot() = default;

// At most one modal widget is answered per tick; later ticks see it again until it closes, which
// is why it is remembered.
void modal_robot::tick() {
    QWidget* modal = QApplication::activeModalWidget();
    // The wizard's sheet is itself modal; only what opens over it is answered here.
    if (!modal || !modal->isVisible() || modal == handled_ || qobject_cast<QWizard*>(modal)) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        handled_ = modal;
        boxes_.push_back(
            {box->objectName().toStdString(), box->windowTitle().toStdString(), box->text().toStdString()});
        // Planned answers are used first in, first out; with none left, Enter presses the box's
        // default button.
        answer a = answer::enter;
        if (!answers_.empty()) {
            a = answers_.front();
            answers_.erase(answers_.begin());
        }
        // Yes or No clicks that button only if the box has it.
        if (a == answer::enter) QTest::keyClick(box, Qt::Key_Return);
        else if (QAbstractButton* button = box->button(a == answer::yes ? QMessageBox::Yes : QMessageBox::No))
            QTest::mouseClick(button, Qt::LeftButton);
        return;
    }
    // An unplanned dialog is neither answered nor marked, so a handler planned later still gets it
    // on a later tick.
    if (dialogs_.empty()) return;
    // Marked before the handler runs, because the handler's clicks can spin event loops in which
    // further ticks fire.
    handled_ = modal;
    auto handler = std::move(dialogs_.front());
    dialogs_.erase(dialogs_.begin());
    handler(*modal);
}

void wizard_test::SetUp() {
    // The previous directory is saved before switching into the scratch folder so TearDown can go
    // back to it.
    saved_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(scratch_.path());
    log_.emplace(std::nullopt, false, 3, false);
    gui_calls_open();
}

void wizard_test::TearDown() {
    // The logger is dropped before the directory is restored.
    log_.reset();
    std::filesystem::current_path(saved_cwd_);
}

std::filesystem::path wizard_test::write_profile(const std::string& name, const std::vector<profile_item>& items) {
    auto path = dir() / name;
    write_file(path, profile_text(connection(), items));
    return path;
}

int wizard_test::run_wizard(wizard_program& program, const std::function<void()>& script) {
    wizard_shell& shell = program.shell();
    // The script runs only once program.run() has started the sheet's event loop; capturing by
    // reference is sound because run() blocks until the sheet closes.
    QTimer::singleShot(0, [&] {
        // A failed ASSERT inside the script returns only from script(), so the visibility check
        // below still runs.
        try {
            script();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the script stopped: " << e.what();
        }
        if (shell.sheet().isVisible()) {
            ADD_FAILURE() << "the script ended with the wizard still open on page " << current_page(shell);
            // done(0) ends the modal loop, so run() returns and the test can report its failures.
            static_cast<QDialog&>(shell.sheet()).done(0);
        }
    });
    return program.run();
}

int current_page(wizard_shell& shell) {
    wizard_page* page = shell.current_page();
    // 0 stands for no current page.
    return page ? page->dialog_id() : 0;
}

bool wait_for_page(wizard_shell& shell, int dialog_id, int timeout_ms) {
    return QTest::qWaitFor([&] { return current_page(shell) == dialog_id; }, timeout_ms);
}

QWidget& control(wizard_shell& shell, int dialog_id, int control_id) {
    wizard_page* page = shell.page(dialog_id);
    if (!page) throw std::runtime_error("no page " + std::to_string(dialog_id));
    QWidget* widget = page->control(control_id);
    if (!widget) throw std::runtime_error("no control " + std::to_string(control_id));
    return *widget;
}

QWidget& named_widget(wizard_shell& shell, int dialog_id, const char* name) {
    wizard_page* page = shell.page(dialog_id);
    QWidget* widget = page ? page->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
    if (!widget) throw std::runtime_error(std::string("no widget ") + name);
    return *widget;
}

void click(QWidget& widget) {
    // A check box or radio button answers only on its indicator and text, at its left end.
    QPoint at = widget.rect().center();
    // At the centre, a wide check box or radio button would be clicked on empty space; 6 px from
    // the left lands on the indicator.
    if (qobject_cast<QCheckBox*>(&widget) || qobject_cast<QRadioButton*>(&widget)) at = QPoint(6, widget.height() / 2);
    QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, at);
}

void click_control(wizard_shell& shell, int dialog_id, int control_id) { click(control(shell, dialog_id, control_id)); }

void type_into(QWidget& edit, const std::string& text) {
    edit.setFocus();
    // Ctrl+A then Delete clears whatever the field held, so an empty text leaves the field empty.
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&edit, Qt::Key_Delete);
    QTest::keyClicks(&edit, QString::fromStdString(text));
}

QAbstractButton& sheet_button(wizard_shell& shell, int which) {
    QAbstractButton* button = shell.sheet().button(static_cast<QWizard::WizardButton>(which));
    if (!button) throw std::runtime_error("no sheet button");
    return *button;
}

void press_next(wizard_shell& shell) { click(sheet_button(shell, QWizard::NextButton)); }
void press_back(wizard_shell& shell) { click(sheet_button(shell, QWizard::BackButton)); }
void press_finish(wizard_shell& shell) {
    // The page asks for its buttons with a queued request.
    QAbstractButton& finish = sheet_button(shell, QWizard::FinishButton);
    // EXPECT rather than ASSERT, so Finish is still clicked after a timeout and the script does
    // not end with the sheet open.
    EXPECT_TRUE(QTest::qWaitFor([&] { return finish.isVisible() && finish.isEnabled(); }, 5000));
    click(finish);
}
void press_cancel(wizard_shell& shell) { click(sheet_button(shell, QWizard::CancelButton)); }

std::vector<std::string> list_texts(QWidget& list) {
    auto& widget = dynamic_cast<QListWidget&>(list);
    std::vector<std::string> out;
    for (int i = 0; i < widget.count(); ++i) out.push_back(widget.item(i)->text().toStdString());
    return out;
}

namespace {

QListWidgetItem& row_of(QListWidget& list, const std::string& text) {
    auto found = list.findItems(QString::fromStdString(text), Qt::MatchExactly);
    if (found.isEmpty()) throw std::runtime_error("no row " + text);
    // The first of the matching rows is used.
    return *found.front();
}

}  // namespace

void select_row(QWidget& list, const std::string& text) {
    auto& widget = dynamic_cast<QListWidget&>(list);
    QListWidgetItem& row = row_of(widget, text);
    // The row is scrolled into view first, because visualItemRect is in viewport coordinates and a
    // hidden row would be clicked outside the viewport.
    widget.scrollToItem(&row);
    QTest::mouseClick(widget.viewport(), Qt::LeftButton, Qt::NoModifier, widget.visualItemRect(&row).center());
}

void double_click_row(QWidget& list, const std::string& text) {
    auto& widget = dynamic_cast<QListWidget&>(list);
    QListWidgetItem& row = row_of(widget, text);
    widget.scrollToItem(&row);
    QPoint at = widget.visualItemRect(&row).center();
    // A single click selects the row before the double click, as with a real mouse.
    QTest::mouseClick(widget.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(widget.viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

std::string label_text(wizard_shell& shell, int dialog_id, int control_id) {
    auto* label = qobject_cast<QLabel*>(&control(shell, dialog_id, control_id));
    // Gives an empty string when the control is not a QLabel.
    return label ? label->text().toStdString() : std::string();
}

void keep_screenshot(wizard_shell& shell, const std::string& name) { keep_screenshot(shell.sheet(), name); }

void keep_screenshot(QWidget& window, const std::string& name) {
    // The screenshot run (tests/gui/xvfb_screenshots.sh) names a folder per scale.
    const char* chosen = std::getenv("VKP_SCREENSHOT_DIR");
    // An empty VKP_SCREENSHOT_DIR counts as unset.
    auto folder = (chosen && *chosen ? std::filesystem::path(chosen) : binary_dir() / "screenshots") / "wizard";
    std::filesystem::create_directories(folder);
    // Pending paint events are handled first so the picture shows the latest state.
    QApplication::processEvents();
    window.grab().save(QString::fromStdString((folder / (name + ".png")).string()));
}

std::map<std::string, std::size_t> mdb_table_rows(const std::filesystem::path& file) {
    std::map<std::string, std::size_t> ours;
    json_value our_dump = read_with_our_reader(file);
    for (const auto& table : our_dump["tables"].items) ours[table["name"].text] = table["rows"].size();
    std::map<std::string, std::size_t> theirs;
    json_value their_dump = read_with_mdb_reader(file);
    for (const auto& table : their_dump["tables"].items) theirs[table["name"].text] = table["rows"].size();
    // A disagreement is recorded as a failure, but our reader's counts are still returned for the
    // caller's own checks.
    EXPECT_EQ(ours, theirs) << "our reader and mdb-reader disagree on " << file;
    return ours;
}

}  // namespace vkp::test
