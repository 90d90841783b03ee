#include "gui/help_window.hpp"

#include <QScrollBar>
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
    resize(640, 560);
}

void help_window::show_topic(const QString& file, int topic) {
    if (file != file_) {
        browser_->setSource(QUrl::fromLocalFile(file));
        file_ = file;
    }
    topic_ = topic;
    setWindowTitle(browser_->documentTitle().isEmpty() ? tr("Help") : browser_->documentTitle());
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
