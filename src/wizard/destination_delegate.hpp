// How the list of chosen databases shows each one: its name, an arrow, and the file it will be
// written to, the path shortened in the middle when the row is too narrow (the tooltip has it
// whole). The path is the row's destination_role data.
#pragma once

#include <QStyledItemDelegate>

class destination_delegate : public QStyledItemDelegate {
public:
    static constexpr int destination_role = Qt::UserRole + 1;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The row's text as painted into a width of that many pixels with those font metrics.
    static QString shown_text(const QString& name, const QString& path, const QFontMetrics& metrics, int width);
};
