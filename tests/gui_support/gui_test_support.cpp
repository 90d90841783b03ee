#include "gui_support/gui_test_support.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace vkp::test {

QWidget* top_modal() { return QApplication::activeModalWidget(); }

void when_modal_shows(std::function<void(QWidget&)> action, QWidget* except) {
    auto* poll = new QTimer(qApp);
    poll->setObjectName(QStringLiteral("vkp_modal_poll"));
    poll->setInterval(10);
    auto pending = std::make_shared<std::function<void(QWidget&)>>(std::move(action));
    QObject::connect(poll, &QTimer::timeout, poll, [poll, pending, except] {
        QWidget* modal = top_modal();
        if (!modal || modal == except || !modal->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        (*pending)(*modal);
    });
    poll->start();
}

int drop_modal_actions() {
    int dropped = 0;
    for (QTimer* poll : qApp->findChildren<QTimer*>(QStringLiteral("vkp_modal_poll"), Qt::FindDirectChildrenOnly)) {
        if (!poll->isActive()) continue;
        poll->stop();
        poll->deleteLater();
        ++dropped;
    }
    return dropped;
}

bool wait_until(const std::function<bool()>& condition, int timeout_ms) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeout_ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void save_shot(QWidget& window, const std::string& name) {
    const QString dir = qEnvironmentVariable("VKP_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    window.grab().save(dir + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".png"));
}

box_view read_box(QWidget& window) {
    box_view view;
    view.caption = window.windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(&window)) {
        view.text = box->text();
        view.icon = box->icon();
        for (QAbstractButton* button : box->buttons()) view.buttons << button->text();
        if (QPushButton* def = box->defaultButton()) view.default_button = def->text();
    }
    return view;
}

}  // namespace vkp::test

#include <QTest>

namespace vkp::test {

void press_key(QWidget& window, int key, Qt::KeyboardModifiers modifiers) {
    QWidget* target = window.focusWidget();
    if (!target || !target->isVisible()) target = &window;
    QTest::keyClick(target, Qt::Key(key), modifiers);
}

void answer_yes(QWidget& box) {
    // A mnemonic is a shortcut: it reaches only the active window.
    if (!QTest::qWaitForWindowActive(&box)) box.activateWindow();
    QTest::keyClick(&box, Qt::Key_Y, Qt::AltModifier);
}

void click(QWidget& widget) { click(widget, widget.rect().center()); }

void click(QWidget& widget, QPoint at) { QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, at); }

}  // namespace vkp::test
