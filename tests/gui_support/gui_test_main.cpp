// The GUI tests' main: one QApplication for the whole program, on Qt's offscreen platform unless
// another is asked for (QT_QPA_PLATFORM=xcb under xvfb-run for screenshots).
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
