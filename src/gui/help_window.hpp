// The wizard's help window: the help file in a QTextBrowser, scrolled to a topic's anchor (the
// topic number). Not modal; one window, reused for every request.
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
    QTextBrowser* browser_;
    QString file_;
    int topic_ = 0;
};
