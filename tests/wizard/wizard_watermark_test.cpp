// The watermark of the first page runs down to the bottom of the page however tall the window
// is made: below the picture the strip carries on in the colours of the picture's last row
// instead of the page's background.
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWizard>

#include <cstdlib>

#include "gui/gui_artwork.hpp"
#include "gui/wizard_shell.hpp"
#include "wizard/wizard_program.hpp"
#include "wizard_fixture.hpp"

namespace vkp::test {
namespace {

using WizardWatermark = wizard_test;

// The sheet's strip that shows the watermark.
QLabel* watermark_strip(QWizard& sheet, const QPixmap& watermark) {
    for (QLabel* label : sheet.findChildren<QLabel*>())
        if (label->isVisible() && !label->pixmap().isNull() && label->pixmap().size() == watermark.size()) return label;
    return nullptr;
}

TEST_F(WizardWatermark, ReachesTheBottomAtEverySize) {
    wizard_program program("");
    program.driver().settings().advanced = false;
    wizard_shell& shell = program.shell();
    const QPixmap watermark = gui_bitmap(311);
    const QImage picture = watermark.toImage();
    const qreal ratio = watermark.devicePixelRatio();
    const int picture_height = int(watermark.height() / ratio);
    int code = run_wizard(program, [&] {
        ASSERT_TRUE(wait_for_page(shell, 102));
        QWizard& sheet = shell.sheet();
        const QSize first = sheet.size();
        for (const QSize size : {first, first + QSize(0, 250), first + QSize(300, 600)}) {
            SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
            sheet.resize(size);
            QApplication::processEvents();
            QLabel* strip = watermark_strip(sheet, watermark);
            ASSERT_NE(strip, nullptr);
            // The strip spans the page; its lowest rows carry on the picture's last row, in the
            // band's colours rather than the page's.
            EXPECT_GE(strip->height(), picture_height);
            const QImage shown = strip->grab().toImage();
            const qreal shown_ratio = shown.devicePixelRatio();
            for (int x : {4, 60, 150}) {
                const QColor expected = picture.pixelColor(int(x * ratio), picture.height() - 1);
                const QColor bottom = shown.pixelColor(int(x * shown_ratio), shown.height() - 1);
                auto distance = [](const QColor& a, const QColor& b) {
                    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                           std::abs(a.blue() - b.blue());
                };
                EXPECT_LE(distance(bottom, expected), 24)
                    << "x " << x << ": " << bottom.name().toStdString() << " below " << expected.name().toStdString();
            }
        }
        keep_screenshot(shell, "102-welcome-tall");
        robot.plan_box(modal_robot::answer::yes);
        press_cancel(shell);
    });
    EXPECT_EQ(code, wizard_exit_cancelled);
}

}  // namespace
}  // namespace vkp::test
