#include "wizard/destination_delegate.hpp"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

namespace {

const QString arrow = QStringLiteral("  \u2192  ");

}  // namespace

QString destination_delegate::shown_text(const QString& name, const QString& path, const QFontMetrics& metrics,
                                         int width) {
    if (path.isEmpty()) return name;
    // The name keeps at most half of the row, the path takes what is left.
    const QString head = metrics.elidedText(name, Qt::ElideRight, width / 2) + arrow;
    return head + metrics.elidedText(path, Qt::ElideMiddle, std::max(0, width - metrics.horizontalAdvance(head)));
}

void destination_delegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QStyle* style = item.widget ? item.widget->style() : QApplication::style();
    const QRect text_rect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);
    // A few pixels for the text's own margins inside its rectangle.
    const int width = std::max(0, text_rect.width() - 8);
    item.text = shown_text(item.text, index.data(destination_role).toString(), item.fontMetrics, width);
    item.textElideMode = Qt::ElideNone;
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
}
