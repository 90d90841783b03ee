#include "gui/help_window.hpp"

#include <algorithm>

#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

help_window::help_window(QWidget* parent) : QWidget(parent, Qt::Window), browser_(new QTextBrowser(this)) {
    setObjectName(QStringLiteral("help_window"));
    setAttribute(Qt::WA_DeleteOnClose);
    browser_->setObjectName(QStringLiteral("help_browser"));
    browser_->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

void help_window::place_beside_owner() {
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect work = screen->availableGeometry();
    // Room for the text without covering the screen: at most 45% of its width and 85% of its
    // height (the frame comes on top).
    const QSize size(std::min(640, work.width() * 45 / 100), std::min(560, work.height() * 85 / 100));
    resize(size);
    if (!owner || !owner->isVisible()) return;
    const QRect beside = owner->frameGeometry();
    const int gap = 8;
    const int frame = 16;  // about what the window manager adds around the window
    const int room_right = work.right() - beside.right() - gap;
    const int room_left = beside.left() - work.left() - gap;
    int x = room_right >= room_left ? beside.right() + gap : beside.left() - gap - size.width() - frame;
    x = std::clamp(x, work.left(), std::max(work.left(), work.right() - size.width() - frame));
    const int y = std::clamp(beside.top(), work.top(), std::max(work.top(), work.bottom() - size.height() - frame * 2));
    move(x, y);
}

void help_window::show_topic(const QString& file, int topic) {
    if (file != file_) {
        browser_->setSource(QUrl::fromLocalFile(file));
        file_ = file;
    }
    topic_ = topic;
    setWindowTitle(browser_->documentTitle().isEmpty() ? tr("Help") : browser_->documentTitle());
    if (!placed_) {
        place_beside_owner();
        placed_ = true;
    }
    show();
    raise();
    activateWindow();
    // The anchor's position is known once the document has been laid out in the shown window.
    auto scroll = [this, topic] {
        if (topic != 0) browser_->scrollToAnchor(QString::number(topic));
        else browser_->verticalScrollBar()->setValue(0);
    };
    scroll();
    QTimer::singleShot(0, this, scroll);
}
