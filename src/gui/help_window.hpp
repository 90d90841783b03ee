// The wizard's help window: the help file in a QTextBrowser, scrolled to a topic's anchor (the
// topic number). Not modal; one window, reused for every request. It opens beside the wizard,
// sized to fit the screen, and Escape closes it.
#pragma once

#include <QWidget>

class QTextBrowser;

class help_window : public QWidget {
public:
    explicit help_window(QWidget* parent = nullptr);

    // Shows the file (loaded again when it is another one) at the topic's anchor, or at its top
    // for topic 0, and brings the window to the front.
    void show_topic(const QString& file, int topic);
    int topic() const { return topic_; }
    QTextBrowser& browser() { return *browser_; }

private:
    // The first time it is shown: a size that fits the screen, beside the window that owns it
    // (on the side with more room) rather than over it.
    void place_beside_owner();

    QTextBrowser* browser_;
    bool placed_ = false;
    QString file_;
    int topic_ = 0;
};
