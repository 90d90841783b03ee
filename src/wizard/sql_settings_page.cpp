#include "wizard/sql_settings_page.hpp"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "converter/mordel_convertor.hpp"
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

    auto* mode = new QGroupBox(QStringLiteral(" Access mode "), this);
    auto* mode_layout = new QHBoxLayout(mode);
    local_ = new QRadioButton(QStringLiteral("&Local"), mode);
    local_->setObjectName(control_name(1329));
    remote_ = new QRadioButton(QStringLiteral("&Remote"), mode);
    remote_->setObjectName(control_name(1330));
    mode_layout->addWidget(local_);
    mode_layout->addWidget(remote_);
    mode_layout->addStretch(1);

    auto* auth = new QGroupBox(QStringLiteral(" Authorization settings "), this);
    auto* auth_layout = new QGridLayout(auth);
    user_ = named_edit(auth, 1012);
    password_ = named_edit(auth, 1013);
    password_->setEchoMode(QLineEdit::Password);
    auth_layout->addWidget(buddy_label(auth, "&User name:", user_), 0, 0);
    auth_layout->addWidget(user_, 0, 1);
    auth_layout->addWidget(buddy_label(auth, "User pa&ssword:", password_), 1, 0);
    auth_layout->addWidget(password_, 1, 1);
    auth_layout->setColumnStretch(1, 1);

    auto* remote = new QGroupBox(QStringLiteral(" Remote settings "), this);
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
    layout->addLayout(top);
    layout->addWidget(remote);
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
    enable_ctrl(1014, true);
    enable_ctrl(1015, true);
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
int sql_settings_page2<t_converter>::on_wizard_next() {
    try {
        read_page();
        driver_.connect_mysql_server();
        return 0;
    } catch (const tk_exception& e) {
        static const re_msg_converter translator(re_connection_messages);
        error_box(translator.convert(e.what()));
        return -1;
    }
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
