#include "gui/watermark_fill.hpp"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QWizard>

#include <algorithm>

namespace {

constexpr const char* filled_property = "vkp_watermark_filled";

// The picture's last rows averaged into one row, each point over its neighbours too: the faint
// diagonal lines of the band would otherwise run down the strip as stripes. The light edge at the
// right (the last column) is kept as it is.
QImage tail_row(const QPixmap& watermark) {
    const QImage picture = watermark.toImage().convertToFormat(QImage::Format_ARGB32);
    const int ratio = std::max(1, int(watermark.devicePixelRatio()));
    const int width = picture.width();
    const int rows = std::min(picture.height(), 4 * ratio);
    const int reach = 8 * ratio;
    const int edge = width - ratio;  // the first column of the light edge
    QImage row(width, 1, QImage::Format_ARGB32);
    for (int x = 0; x < width; ++x) {
        const int from = x < edge ? std::max(0, x - reach) : x;
        const int to = x < edge ? std::min(edge - 1, x + reach) : x;
        long red = 0, green = 0, blue = 0, count = 0;
        for (int y = picture.height() - rows; y < picture.height(); ++y)
            for (int i = from; i <= to; ++i) {
                const QRgb point = picture.pixel(i, y);
                red += qRed(point);
                green += qGreen(point);
                blue += qBlue(point);
                ++count;
            }
        row.setPixel(x, 0, qRgb(int(red / count), int(green / count), int(blue / count)));
    }
    return row;
}

// Paints the strip below the picture before the label paints the picture itself.
class watermark_filler : public QObject {
public:
    watermark_filler(QLabel& label, const QPixmap& watermark)
        : QObject(&label),
          tail_(tail_row(watermark)),
          width_(watermark.width() / watermark.devicePixelRatio()),
          height_(watermark.height() / watermark.devicePixelRatio()) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        auto* label = static_cast<QLabel*>(watched);
        const QRect area = label->contentsRect();
        if (area.height() > height_) {
            QPainter painter(label);
            const QRectF below(area.left(), area.top() + height_, width_, area.height() - height_);
            painter.drawImage(below, tail_);
        }
        return false;
    }

private:
    QImage tail_;
    qreal width_;
    qreal height_;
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
