// Text hand-over between the system's UTF-8 byte strings and Qt's strings.
#pragma once

#include <QString>

#include <string>

inline QString gui_qt(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
inline std::string gui_std(const QString& text) { return text.toUtf8().toStdString(); }

// A message as a window shows it: the system's texts may end lines with CR LF.
inline QString gui_qt_display(const std::string& text) {
    QString shown = gui_qt(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

// The widget name that stands for a control identifier ("1201").
inline QString gui_control_name(int control_id) { return QString::number(control_id); }
