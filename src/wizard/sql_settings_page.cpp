#include "wizard/sql_settings_page.hpp"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "converter/mordel_convertor.hpp"
#include "gui/gui_background.hpp"
#include "gui/gui_text.hpp"
#include "sql/sql_exception.hpp"
#include "re/re_msg_converter.hpp"
#include "tk/tk_exception.hpp"
#include "tk/tk_log.hpp"
#include "gui/message_boxes.hpp"
#include "wizard/page_layout.hpp"
#include "gui/wizard_shell.hpp"

namespace {

constexpr int text_limit = 259;

QLineEdit* named_edit(QWidget* parent, int id) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(control_name(id));
    edit->setMaxLength(text_limit);
    return edit;
}

// A label in front of an edit, its mnemonic moving the focus into the edit.
QLabel* buddy_label(QWidget* parent, const char* text, QWidget* buddy) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setBuddy(buddy);
    return label;
}

// A port as the user may type it: digits only (blanks around them aside), 1 to 65535.
bool is_port_text(const QString& text) {
    const QString digits = text.trimmed();
    if (digits.isEmpty() || digits.size() > 5) return false;
    for (QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    const int number = digits.toInt();
    return number >= 1 && number <= 65535;
}

QLabel* hint(QWidget* parent, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setEnabled(true);
    return label;
}

}  // namespace

template <class t_converter>
sql_settings_page2<t_converter>::sql_settings_page2(t_converter& driver)
    : wizard_page({dialog_id, "Step 2 of 4", "Connect to MySQL server", false, true, wizb_back | wizb_next}),
      driver_(driver) {
    auto* layout = new QVBoxLayout(this);
    add_label(layout, this, "Provide necessary information to establish connection with MySQL server.");

    // The fields, disabled as one while a connection is being made.
    fields_ = new QWidget(this);
    auto* fields_layout = new QVBoxLayout(fields_);
    fields_layout->setContentsMargins(0, 0, 0, 0);

    auto* mode = new QGroupBox(QStringLiteral(" Access mode "), fields_);
    auto* mode_layout = new QHBoxLayout(mode);
    local_ = new QRadioButton(QStringLiteral("&Local"), mode);
    local_->setObjectName(control_name(1329));
    remote_ = new QRadioButton(QStringLiteral("&Remote"), mode);
    remote_->setObjectName(control_name(1330));
    mode_layout->addWidget(local_);
    mode_layout->addWidget(remote_);
    mode_layout->addStretch(1);

    auto* auth = new QGroupBox(QStringLiteral(" Authorization settings "), fields_);
    auto* auth_layout = new QGridLayout(auth);
    user_ = named_edit(auth, 1012);
    password_ = named_edit(auth, 1013);
    password_->setEchoMode(QLineEdit::Password);
    auth_layout->addWidget(buddy_label(auth, "&User name:", user_), 0, 0);
    auth_layout->addWidget(user_, 0, 1);
    auth_layout->addWidget(buddy_label(auth, "User pa&ssword:", password_), 1, 0);
    auth_layout->addWidget(password_, 1, 1);
    auth_layout->setColumnStretch(1, 1);

    auto* remote = new QGroupBox(QStringLiteral(" Remote settings "), fields_);
    auto* remote_layout = new QGridLayout(remote);
    host_ = named_edit(remote, 1014);
    port_ = named_edit(remote, 1015);
    remote_layout->addWidget(buddy_label(remote, "H&ost:", host_), 0, 0);
    remote_layout->addWidget(host_, 0, 1);
    remote_layout->addWidget(hint(remote, "(it could be network name or IP address)"), 0, 2);
    remote_layout->addWidget(buddy_label(remote, "&Port number:", port_), 1, 0);
    remote_layout->addWidget(port_, 1, 1);
    remote_layout->addWidget(hint(remote, "(default MySQL port is 3306)"), 1, 2);
    remote_layout->setColumnStretch(1, 1);

    auto* top = new QHBoxLayout;
    top->addWidget(mode, 0);
    top->addWidget(auth, 1);
    fields_layout->addLayout(top);
    fields_layout->addWidget(remote);
    layout->addWidget(fields_);
    // What the page is doing ("Connecting to HOST...") or has given up.
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    layout->addWidget(status_);
    layout->addStretch(1);

    setTabOrder(local_, remote_);
    setTabOrder(remote_, user_);
    setTabOrder(user_, password_);
    setTabOrder(password_, host_);
    setTabOrder(host_, port_);

    connect(local_, &QRadioButton::clicked, this, [this] { on_local_clicked(); });
    connect(remote_, &QRadioButton::clicked, this, [this] { on_remote_clicked(); });
}

template <class t_converter>
bool sql_settings_page2<t_converter>::page_init() {
    TK_LOG(1, "sql_settings_page2<t_converter>::page_init");
    status_->clear();
    user_->setText(QString::fromStdString(driver_.user));
    password_->setText(QString::fromStdString(driver_.password));
    if (driver_.host.empty()) {
        local_->setChecked(true);
        enable_ctrl(1014, false);
        enable_ctrl(1015, false);
    } else {
        remote_->setChecked(true);
        enable_ctrl(1014, true);
        enable_ctrl(1015, true);
        host_->setText(QString::fromStdString(driver_.host));
        port_->setText(QString::fromStdString(driver_.port));
    }
    return true;
}

template <class t_converter>
void sql_settings_page2<t_converter>::on_local_clicked() {
    enable_ctrl(1014, false);
    enable_ctrl(1015, false);
}

template <class t_converter>
void sql_settings_page2<t_converter>::on_remote_clicked() {
    // The host is what the user types first: the focus ends there.
    enable_ctrl(1015, true);
    enable_ctrl(1014, true);
}

template <class t_converter>
void sql_settings_page2<t_converter>::read_page() {
    std::string host;
    std::string port = "3306";
    if (remote_->isChecked()) {
        host = host_->text().toStdString();
        port = port_->text().toStdString();
    }
    driver_.host = host;
    driver_.user = user_->text().toStdString();
    driver_.password = password_->text().toStdString();
    // An empty port keeps the one stored before.
    if (!port.empty()) driver_.port = port;
}

template <class t_converter>
bool sql_settings_page2<t_converter>::check_page() {
    if (!remote_->isChecked()) return true;
    if (host_->text().trimmed().isEmpty()) {
        error_box("Enter the network name or IP address of the MySQL server in Host, or choose Local.");
        host_->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // An empty port keeps the one stored before; anything else must be a port number.
    if (!port_->text().isEmpty() && !is_port_text(port_->text())) {
        error_box("Invalid port number");
        port_->setFocus(Qt::OtherFocusReason);
        port_->selectAll();
        return false;
    }
    return true;
}

template <class t_converter>
int sql_settings_page2<t_converter>::on_wizard_next() {
    if (connecting_) return wiz_stay;
    try {
        read_page();
        if (!check_page()) return wiz_stay;
        connect_in_background();
        status_->clear();
        return 0;
    } catch (const sql_connect_cancelled& e) {
        status_->setText(gui_qt(e.message()));
        return wiz_stay;
    } catch (const tk_mail_assertion&) {
        throw;
    } catch (const tk_exception& e) {
        status_->clear();
        static const re_msg_converter translator(re_connection_messages);
        error_box(translator.convert(e.what()));
        return wiz_stay;
    }
}

template <class t_converter>
void sql_settings_page2<t_converter>::connect_in_background() {
    const std::string shown_host = driver_.host.empty() ? std::string("localhost") : driver_.host;
    status_->setText(gui_qt("Connecting to " + shown_host + "..."));
    cancel_.store(false);
    set_connecting(true);
    try {
        gui_run_in_background([this] { driver_.connect_mysql_server(cancel_); });
    } catch (...) {
        set_connecting(false);
        throw;
    }
    set_connecting(false);
}

template <class t_converter>
void sql_settings_page2<t_converter>::set_connecting(bool on) {
    connecting_ = on;
    fields_->setEnabled(!on);
    // Only Cancel while connecting; the buttons come back as the page has them. Queued, as the
    // page's activation asked for its own: a request of the activation still waiting runs first.
    set_wizard_buttons(on ? 0u : setup().activation_buttons);
    if (!on) {
        QWidget* focus = remote_->isChecked() ? static_cast<QWidget*>(host_) : static_cast<QWidget*>(user_);
        focus->setFocus(Qt::OtherFocusReason);
    }
}

template <class t_converter>
bool sql_settings_page2<t_converter>::on_cancel() {
    if (!connecting_) return wizard_page::on_cancel();
    TK_LOG(2, "sql_settings_page2<t_converter>::on_cancel - connection attempt given up");
    cancel_.store(true);
    status_->setText(QStringLiteral("Cancelling the connection attempt..."));
    return false;
}

template <class t_converter>
int sql_settings_page2<t_converter>::on_wizard_back() {
    read_page();
    return driver_.settings().advanced ? 103 : 102;
}

template <class t_converter>
void sql_settings_page2<t_converter>::on_help() {
    wizard_shell::instance().display_help(1012);
}

template class sql_settings_page2<mordel_convertor>;
