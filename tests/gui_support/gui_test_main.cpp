// The GUI tests' main: one QApplication for the whole program, on Qt's offscreen platform unless
// another is asked for (QT_QPA_PLATFORM=xcb under xvfb-run for screenshots). VKP_DARK_PALETTE=1
// gives the application a dark palette, as a desktop in a dark colour scheme does.
#include <QApplication>
#include <QPalette>
#include <QSettings>

#include <gtest/gtest.h>

#include "support/test_env.hpp"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt keeps its own settings (a file dialog's history) in the configuration folder it finds
    // first and writes them whenever a dialog closes: a folder of the program's own, removed
    // when it ends, not the first test's (gone by then, and made again for them).
    const vkp::test::scratch_dir qt_settings;
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(qt_settings.path().string()));
    QApplication app(argc, argv);
    QSettings(QSettings::UserScope, "QtProject").sync();
    if (qEnvironmentVariableIntValue("VKP_DARK_PALETTE") == 1) {
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(45, 45, 48));
        dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
        dark.setColor(QPalette::Base, QColor(30, 30, 32));
        dark.setColor(QPalette::AlternateBase, QColor(50, 50, 54));
        dark.setColor(QPalette::Text, QColor(230, 230, 230));
        dark.setColor(QPalette::Button, QColor(55, 55, 60));
        dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
        dark.setColor(QPalette::Highlight, QColor(42, 110, 190));
        dark.setColor(QPalette::HighlightedText, Qt::white);
        dark.setColor(QPalette::ToolTipBase, QColor(60, 60, 64));
        dark.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
        dark.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
        dark.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
        dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
        dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
        QApplication::setPalette(dark);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
