// The widget of a UITableView: a QTreeView over SectionedTableModel, set up as a list of sections (header hidden,
// nothing to expand, section rows spanning the width), painted by TableCellDelegate. A click, a tap or Enter
// selects a row; right-click, a long press or Ctrl+C reach the copy menu. The keyboard's cursor starts on the first
// row (never on a section's header), a screen opened with Enter takes the keyboard, and the selection is drawn in
// the accent colour while the list has the keyboard, in a muted one otherwise.
#pragma once

#include "SectionedTableModel.h"
#include "TableCellDelegate.h"

#include <QTimer>
#include <QTreeView>

class QMouseEvent;
class UITableView;

namespace uikitgui {

class TableWidget : public QTreeView {
public:
    explicit TableWidget(UITableView* table);

    SectionedTableModel* model() const { return model_; }
    TableCellDelegate* delegate() const { return delegate_; }
    // After the model was reset: sections open and spanning the width.
    void showAllSections();
    void relayoutRows() { scheduleDelayedItemsLayout(); }
    void showMenuAt(const QPoint& viewportPosition);
    // The colour of a selected row's background in a list without the keyboard, and of its texts.
    static QColor mutedSelectionColor(const QPalette& palette);
    static QColor mutedSelectionTextColor(const QPalette& palette);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // The keyboard's cursor on the first row of the first section that has one, unless it is on a row already.
    void putCursorOnFirstRow();
    UITableView* table_;
    SectionedTableModel* model_;
    TableCellDelegate* delegate_;
    QTimer longPress_;
    QPoint pressPosition_;
    bool longPressed_ = false;
    bool fingerDown_ = false;  // the press came from a touch screen: the row is chosen on release
    bool fingerMoved_ = false; // and the finger has moved since (a drag, not a tap)
    static bool fromFinger(const QMouseEvent& mouse);
};

} // namespace uikitgui
