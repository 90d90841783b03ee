#include "gui/gui_style.hpp"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>

namespace {

bool is_dark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

class wizard_style : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        const bool check = element == PE_IndicatorCheckBox;
        const bool radio = element == PE_IndicatorRadioButton;
        if ((!check && !radio) || !is_dark(option->palette)) return;
        // The outline in the text's colour, half transparent: visible on a dark base without
        // standing out more than the box itself.
        QColor line = option->palette.color(QPalette::Text);
        line.setAlpha((option->state & State_Enabled) ? 160 : 80);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(line, 1));
        painter->setBrush(Qt::NoBrush);
        const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        if (radio) painter->drawEllipse(box);
        else painter->drawRoundedRect(box, 1.5, 1.5);
        painter->restore();
    }
};

}  // namespace

void gui_use_wizard_style() {
    if (!qApp || dynamic_cast<wizard_style*>(QApplication::style())) return;
    // The application takes the proxy, and the proxy the platform's style.
    QApplication::setStyle(new wizard_style(QApplication::style()->name()));
}
