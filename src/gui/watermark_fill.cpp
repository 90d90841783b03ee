#include "gui/watermark_fill.hpp"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QWizard>

namespace {

constexpr const char* filled_property = "vkp_watermark_filled";

// Paints the strip below the picture before the label paints the picture itself.
class watermark_filler : public QObject {
public:
    watermark_filler(QLabel& label, const QPixmap& watermark) : QObject(&label), watermark_(watermark) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        auto* label = static_cast<QLabel*>(watched);
        const qreal ratio = watermark_.devicePixelRatio();
        const qreal height = watermark_.height() / ratio;
        const qreal width = watermark_.width() / ratio;
        const QRect area = label->contentsRect();
        if (area.height() > height) {
            QPainter painter(label);
            const QRectF below(area.left(), area.top() + height, width, area.height() - height);
            const QRectF last_row(0, watermark_.height() - 1, watermark_.width(), 1);
            painter.drawPixmap(below, watermark_, last_row);
        }
        return false;
    }

private:
    QPixmap watermark_;
};

}  // namespace

void gui_fill_watermark(QWizard& sheet, const QPixmap& watermark) {
    if (watermark.isNull()) return;
    for (QLabel* label : sheet.findChildren<QLabel*>()) {
        if (label->property(filled_property).toBool()) return;
        if (label->pixmap().cacheKey() != watermark.cacheKey()) continue;
        label->installEventFilter(new watermark_filler(*label, watermark));
        label->setProperty(filled_property, true);
        label->update();
        return;
    }
}
