// The table's tree view: its set-up, and the input it turns into the table's selection and copy menu (click, tap,
// Enter, right-click, long press, Ctrl+C).
#include "TableWidget.h"

#include "UIKitPrivate.h"

#include "uikit/UITableView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMenu>
#include <QPointingDevice>
#include <QScroller>
#include <QScrollerProperties>

#include <utility>

namespace uikitgui {
namespace {
constexpr int kLongPressMs = 600;
} // namespace

TableWidget::TableWidget(UITableView* table) : table_(table) {
    setObjectName("tableView");
    model_ = new SectionedTableModel(this);
    setModel(model_);
    delegate_ = new TableCellDelegate(this);
    delegate_->setGrouped(table->style() == UITableViewStyle::Grouped);
    setItemDelegate(delegate_);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    setUniformRowHeights(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setExpandsOnDoubleClick(false);
    setMouseTracking(false);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->installEventFilter(this);
    // A finger drags the list and flings it on (kinetic scrolling); a mouse selects as before. The scroller takes
    // the viewport's touches; those it does not turn into a drag reach the rows as mouse events, so a tap selects
    // and a long press opens the copy menu as with a mouse.
    QScroller::grabGesture(viewport(), QScroller::TouchGesture);
    QScrollerProperties scrolling = QScroller::scroller(viewport())->scrollerProperties();
    scrolling.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                              QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    scrolling.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                              QVariant::fromValue(QScrollerProperties::OvershootWhenScrollable));
    QScroller::scroller(viewport())->setScrollerProperties(scrolling);
    longPress_.setSingleShot(true);
    longPress_.setInterval(kLongPressMs);
    connect(&longPress_, &QTimer::timeout, this, [this] {
        longPressed_ = true;
        showMenuAt(pressPosition_);
    });
    connect(this, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        if (const auto path = model_->indexPathFor(index)) table_->userSelectedRow(*path);
    });
}

void TableWidget::showAllSections() {
    expandAll();
    for (int s = 0; s < model_->rowCount(); ++s) setFirstColumnSpanned(s, QModelIndex(), true);
    // A list that took the keyboard before its rows came (a screen just pushed) gets its cursor now.
    if (hasFocus()) putCursorOnFirstRow();
}

void TableWidget::showMenuAt(const QPoint& viewportPosition) {
    const QModelIndex index = indexAt(viewportPosition);
    const auto path = model_->indexPathFor(index);
    if (!path) return;
    const auto actions = table_->menuActionsForRow(*path);
    if (actions.empty()) return;
    auto* menu = new QMenu(this);
    menu->setObjectName("rowMenu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const auto& action : actions) {
        if (action != UIMenuActionCopy) continue;
        auto* copy = menu->addAction(QApplication::translate("QLineEdit", "&Copy"));
        copy->setObjectName("copyAction");
        copy->setShortcut(QKeySequence::Copy);
        connect(copy, &QAction::triggered, this,
                [this, path = *path] { table_->performMenuAction(UIMenuActionCopy, path); });
    }
    menu->popup(viewport()->mapToGlobal(viewportPosition));
}

QColor TableWidget::mutedSelectionColor(const QPalette& palette) {
    // The text colour laid thinly over the base: a grey that reads as chosen, on light and dark palettes alike.
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    constexpr double kWeight = 0.16;
    return QColor::fromRgbF(static_cast<float>(base.redF() + (text.redF() - base.redF()) * kWeight),
                            static_cast<float>(base.greenF() + (text.greenF() - base.greenF()) * kWeight),
                            static_cast<float>(base.blueF() + (text.blueF() - base.blueF()) * kWeight));
}

QColor TableWidget::mutedSelectionTextColor(const QPalette& palette) { return palette.color(QPalette::Text); }

void TableWidget::keyPressEvent(QKeyEvent* event) {
    const auto current = model_->indexPathFor(currentIndex());
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && current) {
        // A screen that the row opens takes the keyboard, so that its rows answer the arrows and Enter at once.
        const auto shownBefore = lastShownViewController();
        const QPointer<TableWidget> self = this;
        table_->userSelectedRow(*current);
        const auto shown = lastShownViewController();
        if (self && shown && shown != shownBefore) focusScreen(*shown);
        return;
    }
    if (event->matches(QKeySequence::Copy) && current) {
        const auto actions = table_->menuActionsForRow(*current);
        if (std::find(actions.begin(), actions.end(), std::string(UIMenuActionCopy)) != actions.end())
            table_->performMenuAction(UIMenuActionCopy, *current);
        return;
    }
    QTreeView::keyPressEvent(event);
}

void TableWidget::putCursorOnFirstRow() {
    if (model_->indexPathFor(currentIndex())) return;
    for (int s = 0; s < model_->rowCount(); ++s) {
        const QModelIndex first = model_->index(0, 0, model_->index(s, 0));
        if (!first.isValid()) continue;
        const bool autoScroll = hasAutoScroll();
        setAutoScroll(false);
        selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        setAutoScroll(autoScroll);
        return;
    }
}

void TableWidget::focusInEvent(QFocusEvent* event) {
    QTreeView::focusInEvent(event);
    // The view would put its cursor on the first line, a section's header, where Enter opens nothing.
    if (event->reason() != Qt::MouseFocusReason) putCursorOnFirstRow();
    viewport()->update();
}

void TableWidget::focusOutEvent(QFocusEvent* event) {
    QTreeView::focusOutEvent(event);
    viewport()->update();
}

void TableWidget::contextMenuEvent(QContextMenuEvent* event) {
    showMenuAt(viewport()->mapFromGlobal(event->globalPos()));
}

bool TableWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                longPressed_ = false;
                pressPosition_ = mouse->position().toPoint();
                longPress_.start();
                // A finger's press may still become a drag or a long press: the row is chosen when it lifts.
                fingerDown_ = fromFinger(*mouse);
                if (fingerDown_) return true;
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if ((mouse->position().toPoint() - pressPosition_).manhattanLength() > QApplication::startDragDistance()) {
                longPress_.stop();
                if (fingerDown_) fingerMoved_ = true;
            }
            if (fingerDown_) return true;
            break;
        }
        case QEvent::MouseButtonRelease: {
            longPress_.stop();
            const bool finger = std::exchange(fingerDown_, false);
            const bool moved = std::exchange(fingerMoved_, false);
            // A long press opened the menu; its release selects nothing.
            if (longPressed_) {
                longPressed_ = false;
                return true;
            }
            if (finger) {
                // A tap: the row under the finger, as a click chooses it. A drag (the scroller's) chooses nothing.
                const QModelIndex index = indexAt(pressPosition_);
                if (!moved && index.isValid() && (model_->flags(index) & Qt::ItemIsSelectable)) {
                    setCurrentIndex(index);
                    emit clicked(index);
                }
                return true;
            }
            break;
        }
        default: break;
        }
    }
    return QTreeView::eventFilter(watched, event);
}

bool TableWidget::fromFinger(const QMouseEvent& mouse) {
    const auto* device = mouse.pointingDevice();
    return device && device->type() == QInputDevice::DeviceType::TouchScreen;
}

void TableWidget::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    // Wrapped texts take another height at another width.
    scheduleDelayedItemsLayout();
    viewDidResize(*table_);
}

void TableWidget::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem row = option;
    if (selectionModel() && selectionModel()->isSelected(index)) {
        row.state |= QStyle::State_Selected;
        if (!hasFocus()) {
            row.palette.setColor(QPalette::Highlight, mutedSelectionColor(row.palette));
            row.palette.setColor(QPalette::HighlightedText, mutedSelectionTextColor(row.palette));
        }
    } else {
        row.state &= ~QStyle::State_Selected;
    }
    itemDelegate()->paint(painter, row, index);
}

} // namespace uikitgui
