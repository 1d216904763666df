// The painter of a table's rows: section headers, cells of the standard styles and the content of custom cells,
// all drawn from the model's roles with the palette of the view, so that a row follows the light or dark palette
// and repaints when its roles change.
#pragma once

#include <QStyledItemDelegate>

namespace uikitgui {

class TableCellDelegate : public QStyledItemDelegate {
public:
    explicit TableCellDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    // The table's own row height in points, used where the row gives none; grouped tables space their headers.
    void setRowHeight(double points) { rowHeight_ = points; }
    void setGrouped(bool grouped) { grouped_ = grouped; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintHeader(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintStandardCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintContent(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    double rowHeight_ = 44;
    bool grouped_ = true;
};

} // namespace uikitgui
