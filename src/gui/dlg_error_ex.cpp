#include "gui/dlg_error_ex.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cstdio>

#include "gui/gui_guard.hpp"
#include "gui/gui_text.hpp"
#include "gui/gui_thread_call.hpp"
#include "gui/gui_window.hpp"
#include "gui/message_boxes.hpp"
#include "gui/tk_bug_report.hpp"
#include "gui/tk_clipboard.hpp"
#include "gui/wizard_shell.hpp"
#include "tk/tk_log.hpp"

dlg_error_ex::dlg_error_ex(std::string message, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
      message_(std::move(message)) {
    setObjectName(QStringLiteral("113"));
    setModal(true);

    auto* icon = new QLabel(this);
    const int icon_size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(icon_size, icon_size));
    icon->setAlignment(Qt::AlignTop);
    icon->setObjectName(QStringLiteral("error_icon"));

    auto* text = new QLabel(this);
    text->setObjectName(gui_control_name(id_message));
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setMinimumWidth(320);
    text->setWordWrap(true);

    auto* send = new QPushButton(QStringLiteral("Send bug"), this);
    send->setObjectName(gui_control_name(id_send_bug));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(gui_control_name(id_ok));
    auto* copy = new QPushButton(QStringLiteral("Copy to clipboard"), this);
    copy->setObjectName(gui_control_name(id_copy));
    ok->setAutoDefault(false);
    copy->setAutoDefault(false);
    send->setDefault(true);

    connect(ok, &QPushButton::clicked, this, [this] { done(id_ok); });
    connect(copy, &QPushButton::clicked, this, [this] {
        gui_guarded(this, [this] { tk_copy_to_clipboard(message_); });
        done(id_copy);
    });
    connect(send, &QPushButton::clicked, this, [this] {
        gui_guarded(this, [this] {
            wizard_shell* shell = wizard_shell::instance_if_any();
            tk_send_bug_report(shell ? shell->title() : std::string(), message_);
        });
        done(id_send_bug);
    });

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addSpacing(12);
    top->addWidget(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(send);
    buttons->addWidget(ok);
    buttons->addWidget(copy);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

int dlg_error_ex::run() {
    on_init();
    const int result = exec();
    gui_rethrow_pending();
    return result;
}

void dlg_error_ex::on_init() {
    TK_LOG(1, "dlg_error_ex::on_init");
    setWindowTitle(gui_qt(gui_box_caption("Error")));
    findChild<QLabel*>(gui_control_name(id_message))->setText(gui_qt_display(message_));
    gui_centre_window(*this);
    raise();
}

void dlg_error_ex::closeEvent(QCloseEvent* event) { event->ignore(); }

int show_error_ex(const std::string& message) {
    const int result = gui_call<int>(
        [&] {
            if (!QApplication::instance()) return 0;
            dlg_error_ex dialog(message, QApplication::activeWindow());
            return dialog.run();
        },
        0);
    if (result == 0) {
        std::fprintf(stderr, "%s: %s\n", gui_box_caption("Error").c_str(), message.c_str());
        return dlg_error_ex::id_ok;
    }
    return result;
}
