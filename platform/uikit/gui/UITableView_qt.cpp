// Tables on a QTreeView over SectionedTableModel: section rows span the width and draw the header, cell rows are
// drawn by CellDelegate from the cell's texts, image and accessory with the palette's roles, so the table follows
// the light or dark palette. A click, a tap or Enter selects a row; right-click, a long press or Ctrl+C reach the
// copy menu.
#include "SectionedTableModel.h"
#include "UIKitPrivate.h"

#include "uikit/UIStoryboard.h"
#include "uikit/UITableView.h"

#include "foundation/NSLog.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>

#include <cmath>
#include <set>

QIcon uikitImageIcon(const UIImage& image);

namespace uikitgui {
namespace {

constexpr int kMargin = 16;
constexpr int kImageSize = 29;
constexpr int kImageGap = 12;
constexpr int kAccessoryWidth = 22;
constexpr int kVerticalPadding = 9;
constexpr int kLongPressMs = 600;

struct CellLayout {
    QRect image;
    QRect text;
    QRect detail;
    QRect accessory;
    int height = 0;
};

int textHeight(const QFont& font, const QString& text, int width, long lines) {
    const QFontMetrics metrics(font);
    if (text.isEmpty()) return 0;
    if (lines == 1) return metrics.height();
    const int wrapped = metrics.boundingRect(QRect(0, 0, std::max(width, 10), 100000), Qt::TextWordWrap, text).height();
    if (lines > 1) return std::min(wrapped, static_cast<int>(lines) * metrics.lineSpacing());
    return wrapped;
}

CellLayout layoutCell(const UITableViewCell& cell, const QRect& rect, const QWidget* widget) {
    CellLayout layout;
    int left = rect.left() + kMargin;
    int right = rect.right() - kMargin / 2;
    if (cell.accessoryType() != UITableViewCellAccessoryType::None) {
        layout.accessory = QRect(right - kAccessoryWidth, rect.top(), kAccessoryWidth, rect.height());
        right -= kAccessoryWidth + 4;
    }
    if (cell.imageView().image) {
        layout.image = QRect(left, rect.top() + (rect.height() - kImageSize) / 2, kImageSize, kImageSize);
        left += kImageSize + kImageGap;
    }
    const int width = right - left;
    const QString text = QString::fromStdString(cell.textLabel().text);
    const QString detail = QString::fromStdString(cell.detailTextLabel().text);
    const QFont main = mainFont(widget);
    const QFont small = detailFont(widget);
    if (cell.style() == UITableViewCellStyle::Subtitle) {
        const int textH = textHeight(main, text, width, cell.textLabel().numberOfLines);
        const int detailH = textHeight(small, detail, width, cell.detailTextLabel().numberOfLines);
        const int gap = detailH > 0 && textH > 0 ? 2 : 0;
        layout.height = textH + gap + detailH + 2 * kVerticalPadding;
        const int top = rect.top() + std::max(kVerticalPadding, (rect.height() - (textH + gap + detailH)) / 2);
        layout.text = QRect(left, top, width, textH);
        layout.detail = QRect(left, top + textH + gap, width, detailH);
    } else if (cell.style() == UITableViewCellStyle::Default) {
        const int textH = textHeight(main, text, width, cell.textLabel().numberOfLines);
        layout.height = textH + 2 * kVerticalPadding;
        layout.text = QRect(left, rect.top(), width, rect.height());
    } else {
        // Main text on the left, detail text beside it; a long detail wraps in its half.
        const int half = width / 2;
        const int textH = textHeight(main, text, half, cell.textLabel().numberOfLines);
        const int detailH = textHeight(small, detail, width - half, cell.detailTextLabel().numberOfLines);
        layout.height = std::max(textH, detailH) + 2 * kVerticalPadding;
        layout.text = QRect(left, rect.top(), half, rect.height());
        layout.detail = QRect(left + half, rect.top(), width - half, rect.height());
    }
    return layout;
}

class TableWidget;

class CellDelegate : public QStyledItemDelegate {
public:
    CellDelegate(TableWidget* table, SectionedTableModel* model);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TableWidget* table_;
    SectionedTableModel* model_;
};

class TableWidget : public QTreeView {
public:
    explicit TableWidget(UITableView* table) : table_(table) {
        setObjectName("tableView");
        model_ = new SectionedTableModel(this);
        setModel(model_);
        setItemDelegate(new CellDelegate(this, model_));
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
        setAttribute(Qt::WA_AcceptTouchEvents, false);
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

    SectionedTableModel* model() const { return model_; }
    UITableView* table() const { return table_; }
    void relayoutRows() { scheduleDelayedItemsLayout(); }

    void showMenuAt(const QPoint& viewportPosition) {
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

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const auto current = model_->indexPathFor(currentIndex());
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && current) {
            table_->userSelectedRow(*current);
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

    void contextMenuEvent(QContextMenuEvent* event) override {
        showMenuAt(viewport()->mapFromGlobal(event->globalPos()));
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == viewport()) {
            switch (event->type()) {
            case QEvent::MouseButtonPress: {
                auto* mouse = static_cast<QMouseEvent*>(event);
                if (mouse->button() == Qt::LeftButton) {
                    longPressed_ = false;
                    pressPosition_ = mouse->position().toPoint();
                    longPress_.start();
                }
                break;
            }
            case QEvent::MouseMove: {
                auto* mouse = static_cast<QMouseEvent*>(event);
                if ((mouse->position().toPoint() - pressPosition_).manhattanLength() >
                    QApplication::startDragDistance())
                    longPress_.stop();
                break;
            }
            case QEvent::MouseButtonRelease:
                longPress_.stop();
                // A long press opened the menu; its release selects nothing.
                if (longPressed_) {
                    longPressed_ = false;
                    return true;
                }
                break;
            default: break;
            }
        }
        return QTreeView::eventFilter(watched, event);
    }

    void resizeEvent(QResizeEvent* event) override {
        QTreeView::resizeEvent(event);
        // Wrapped texts take another height at another width.
        scheduleDelayedItemsLayout();
        if (auto* view = UIViewOfWidget()) viewDidResize(*view);
    }

    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem row = option;
        if (selectionModel() && selectionModel()->isSelected(index))
            row.state |= QStyle::State_Selected;
        else
            row.state &= ~QStyle::State_Selected;
        itemDelegate()->paint(painter, row, index);
    }

private:
    UIView* UIViewOfWidget() const { return table_; }

    UITableView* table_;
    SectionedTableModel* model_;
    QTimer longPress_;
    QPoint pressPosition_;
    bool longPressed_ = false;
};

CellDelegate::CellDelegate(TableWidget* table, SectionedTableModel* model)
    : QStyledItemDelegate(table), table_(table), model_(model) {}

QSize CellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int width = table_->viewport()->width();
    if (index.data(SectionedTableModel::IsHeaderRole).toBool()) {
        const bool titled = !index.data(Qt::DisplayRole).toString().isEmpty();
        const bool grouped = table_->table()->style() == UITableViewStyle::Grouped;
        return QSize(width,
                     titled ? QFontMetrics(headerFont(table_)).height() + (grouped ? 22 : 10) : (grouped ? 18 : 0));
    }
    const auto cell = model_->cellAt(index);
    if (!cell) return QSize(width, 0);
    const CGFloat fixed = index.data(SectionedTableModel::HeightRole).toDouble();
    if (fixed > 0) return QSize(width, static_cast<int>(std::lround(fixed)));
    if (cell->hasContentView()) {
        const CGFloat height = cell->contentHeight > 0 ? cell->contentHeight : table_->table()->rowHeight();
        return QSize(width, static_cast<int>(std::lround(height)));
    }
    const auto layout = layoutCell(*cell, QRect(0, 0, width, 0), table_);
    (void)option;
    return QSize(width, std::max(layout.height, static_cast<int>(std::lround(table_->table()->rowHeight()))));
}

void CellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QPalette& palette = table_->palette();
    const QRect rect = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (index.data(SectionedTableModel::IsHeaderRole).toBool()) {
        painter->fillRect(rect, palette.color(QPalette::Window));
        const QString title = index.data(Qt::DisplayRole).toString();
        if (!title.isEmpty()) {
            painter->setFont(headerFont(table_));
            painter->setPen(toQColor(UIColor::secondaryLabelColor(), palette));
            painter->drawText(rect.adjusted(kMargin, 0, -kMargin, -6), Qt::AlignLeft | Qt::AlignBottom, title);
        }
        painter->restore();
        return;
    }
    const auto cell = model_->cellAt(index);
    if (!cell) {
        painter->restore();
        return;
    }
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(rect, selected ? palette.color(QPalette::Highlight) : palette.color(QPalette::Base));
    // A hairline between the rows of a section.
    if (index.row() + 1 < model_->rowCount(index.parent())) {
        painter->setPen(QPen(toQColor(UIColor::separatorColor(), palette), 0));
        painter->drawLine(rect.left() + kMargin, rect.bottom(), rect.right(), rect.bottom());
    }
    if (cell->hasContentView()) {
        painter->restore();
        return;
    }
    const auto layout = layoutCell(*cell, rect, table_);
    if (cell->imageView().image) {
        const QIcon icon = uikitImageIcon(*cell->imageView().image);
        if (selected) {
            // On the highlight the image sits on a badge of the base colour, so a blue symbol stays visible and a
            // coloured one keeps its colours.
            painter->setPen(Qt::NoPen);
            painter->setBrush(palette.color(QPalette::Base));
            painter->drawRoundedRect(QRectF(layout.image).adjusted(-3, -3, 3, 3), 7, 7);
        }
        icon.paint(painter, layout.image);
    }
    const QColor highlighted = palette.color(QPalette::HighlightedText);
    auto colorOf = [&](const UITableViewCell::Label& label, const UIColor& fallback) {
        return selected ? highlighted : toQColor(label.textColor.value_or(fallback), palette);
    };
    auto flagsOf = [](const UITableViewCell::Label& label, Qt::Alignment alignment) {
        return static_cast<int>(alignment) | (label.numberOfLines == 1 ? Qt::TextSingleLine : Qt::TextWordWrap);
    };
    auto drawLabel = [&](const UITableViewCell::Label& label, const QRect& area, const QFont& font, const QColor& color,
                         Qt::Alignment alignment) {
        if (label.text.empty() || area.isEmpty()) return;
        painter->setFont(font);
        painter->setPen(color);
        QString text = QString::fromStdString(label.text);
        if (label.numberOfLines == 1) text = QFontMetrics(font).elidedText(text, Qt::ElideRight, area.width());
        painter->drawText(area, flagsOf(label, alignment), text);
    };
    const bool subtitle = cell->style() == UITableViewCellStyle::Subtitle;
    const Qt::Alignment textAlign = subtitle ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignLeft | Qt::AlignVCenter;
    drawLabel(cell->textLabel(), layout.text, mainFont(table_), colorOf(cell->textLabel(), UIColor::labelColor()),
              textAlign);
    drawLabel(cell->detailTextLabel(), layout.detail, detailFont(table_),
              colorOf(cell->detailTextLabel(), UIColor::secondaryLabelColor()),
              subtitle ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignRight | Qt::AlignVCenter);
    if (cell->accessoryType() == UITableViewCellAccessoryType::DisclosureIndicator) {
        const QPoint c = layout.accessory.center();
        QPainterPath chevron;
        chevron.moveTo(c.x() - 3, c.y() - 6);
        chevron.lineTo(c.x() + 3, c.y());
        chevron.lineTo(c.x() - 3, c.y() + 6);
        painter->setPen(QPen(selected ? highlighted : toQColor(UIColor::secondaryLabelColor(), palette), 2,
                             Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->drawPath(chevron);
    } else if (cell->accessoryType() == UITableViewCellAccessoryType::Checkmark) {
        painter->setPen(QPen(selected ? highlighted : toQColor(UIColor::systemBlueColor(), palette), 2));
        const QPoint c = layout.accessory.center();
        painter->drawPolyline(
            QPolygon({QPoint(c.x() - 6, c.y()), QPoint(c.x() - 2, c.y() + 4), QPoint(c.x() + 6, c.y() - 5)}));
    }
    painter->restore();
}

} // namespace

static TableWidget* tableWidget(const UITableView& table) {
    return static_cast<TableWidget*>(table.impl().widget.data());
}

} // namespace uikitgui

using uikitgui::SectionedTableModel;
using uikitgui::tableWidget;

// ---- cells ----

UITableViewCell::UITableViewCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {}
UITableViewCell::~UITableViewCell() = default;

UIView& UITableViewCell::contentView() {
    if (!contentView_) contentView_ = std::make_shared<UIView>();
    return *contentView_;
}

bool UITableViewCell::drawsSameAs(const UITableViewCell& other) const {
    auto sameLabel = [](const Label& a, const Label& b) {
        return a.text == b.text && a.textColor == b.textColor && a.numberOfLines == b.numberOfLines &&
               a.lineBreakMode == b.lineBreakMode;
    };
    return style_ == other.style_ && sameLabel(textLabel_, other.textLabel_) &&
           sameLabel(detailTextLabel_, other.detailTextLabel_) && imageView_.image == other.imageView_.image &&
           accessoryType_ == other.accessoryType_ && contentView_ == other.contentView_ && !contentView_;
}

CGFloat UITableViewDelegate::tableView_heightForRowAtIndexPath(UITableView&, const NSIndexPath&) {
    return UITableViewAutomaticDimension;
}

// ---- the table ----

UITableView::UITableView(UITableViewStyle style) : UIView(std::make_unique<Impl>(nullptr)), style_(style) {
    impl().widget = new uikitgui::TableWidget(this);
}

UITableView::~UITableView() = default;

void UITableView::reloadData() {
    auto* widget = tableWidget(*this);
    if (!widget || !dataSource_) return;
    loaded_ = true;
    const auto selected = indexPathForSelectedRow();
    std::vector<SectionedTableModel::Section> sections;
    const long sectionCount = std::max(0L, dataSource_->numberOfSectionsInTableView(*this));
    for (long s = 0; s < sectionCount; ++s) {
        SectionedTableModel::Section section;
        section.title = dataSource_->tableView_titleForHeaderInSection(*this, s).value_or("");
        const long rows = std::max(0L, dataSource_->tableView_numberOfRowsInSection(*this, s));
        for (long r = 0; r < rows; ++r) {
            const NSIndexPath path{s, r};
            auto cell = dataSource_->tableView_cellForRowAtIndexPath(*this, path);
            if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, "");
            section.cells.push_back(std::move(cell));
            section.heights.push_back(delegate_ ? delegate_->tableView_heightForRowAtIndexPath(*this, path)
                                                : UITableViewAutomaticDimension);
        }
        sections.push_back(std::move(section));
    }
    auto* model = widget->model();
    const bool reset = model->setSections(std::move(sections));
    if (reset) {
        widget->expandAll();
        for (int s = 0; s < model->rowCount(); ++s) widget->setFirstColumnSpanned(s, QModelIndex(), true);
        if (selected && model->indexForRow(*selected).isValid())
            selectRowAtIndexPath_animated_scrollPosition(selected, false, UITableViewScrollPosition::None);
    }
    // Custom cells show their own views in their rows.
    for (size_t s = 0; s < model->sections().size(); ++s) {
        const auto& cells = model->sections()[s].cells;
        for (size_t r = 0; r < cells.size(); ++r) {
            if (!cells[r]->hasContentView()) continue;
            const QModelIndex index = model->indexForRow({static_cast<long>(s), static_cast<long>(r)});
            QWidget* content = cells[r]->contentViewPointer()->impl().widget;
            if (widget->indexWidget(index) != content) widget->setIndexWidget(index, content);
        }
    }
    widget->viewport()->update();
}

long UITableView::numberOfSections() const {
    auto* widget = tableWidget(*this);
    return widget ? static_cast<long>(widget->model()->sections().size()) : 0;
}

long UITableView::numberOfRowsInSection(long section) const {
    auto* widget = tableWidget(*this);
    if (!widget || section < 0 || section >= numberOfSections()) return 0;
    return static_cast<long>(widget->model()->sections()[static_cast<size_t>(section)].cells.size());
}

std::optional<std::string> UITableView::headerTitleForSection(long section) const {
    auto* widget = tableWidget(*this);
    if (!widget || section < 0 || section >= numberOfSections()) return std::nullopt;
    return widget->model()->sections()[static_cast<size_t>(section)].title;
}

std::shared_ptr<UITableViewCell> UITableView::cellForRowAtIndexPath(const NSIndexPath& indexPath) const {
    auto* widget = tableWidget(*this);
    return widget ? widget->model()->cellAt(widget->model()->indexForRow(indexPath)) : nullptr;
}

void UITableView::registerPrototype(UITableViewCellPrototype prototype) {
    for (auto& existing : prototypes_) {
        if (existing.identifier == prototype.identifier) {
            existing = std::move(prototype);
            return;
        }
    }
    prototypes_.push_back(std::move(prototype));
}

const UITableViewCellPrototype* UITableView::prototype(std::string_view identifier) const {
    for (const auto& prototype : prototypes_) {
        if (prototype.identifier == identifier) return &prototype;
    }
    return nullptr;
}

std::shared_ptr<UITableViewCell>
UITableView::dequeueReusableCellWithIdentifier_forIndexPath(std::string_view identifier, const NSIndexPath& indexPath) {
    const auto* proto = prototype(identifier);
    if (!proto) {
        static std::set<std::string, std::less<>> reported;
        if (reported.insert(std::string(identifier)).second)
            NSLog("Layout: no cell prototype \"%@\"; showing a plain cell instead", std::string(identifier));
        return std::make_shared<UITableViewCell>(UITableViewCellStyle::Subtitle, std::string(identifier));
    }
    if (!proto->cellClass.empty()) {
        // The row's own cell again when it has one of this kind; else a new one of the registered class.
        if (auto shown = cellForRowAtIndexPath(indexPath); shown && shown->reuseIdentifier() == proto->identifier)
            return shown;
        if (auto cell = UITableViewCellRegistry::make(proto->cellClass, proto->identifier)) return cell;
    }
    auto cell = std::make_shared<UITableViewCell>(proto->style, proto->identifier);
    cell->setAccessoryType(proto->accessoryType);
    if (proto->textColor) cell->textLabel().setTextColor(*proto->textColor);
    if (proto->detailTextColor) cell->detailTextLabel().setTextColor(*proto->detailTextColor);
    cell->detailTextLabel().setNumberOfLines(proto->detailNumberOfLines);
    if (proto->detailNumberOfLines == 0) cell->detailTextLabel().setLineBreakMode(NSLineBreakMode::ByWordWrapping);
    if (proto->custom) cell->contentView();
    return cell;
}

void UITableView::setRowHeight(CGFloat height) {
    rowHeight_ = height;
    if (auto* widget = tableWidget(*this)) widget->relayoutRows();
}

std::optional<NSIndexPath> UITableView::indexPathForSelectedRow() const {
    auto* widget = tableWidget(*this);
    if (!widget || !widget->selectionModel()) return std::nullopt;
    const auto rows = widget->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    return widget->model()->indexPathFor(rows.first());
}

void UITableView::selectRowAtIndexPath_animated_scrollPosition(const std::optional<NSIndexPath>& indexPath, bool,
                                                               UITableViewScrollPosition position) {
    auto* widget = tableWidget(*this);
    if (!widget) return;
    if (!indexPath) {
        widget->selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = widget->model()->indexForRow(*indexPath);
    if (!index.isValid()) return;
    widget->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (position != UITableViewScrollPosition::None)
        scrollToRowAtIndexPath_atScrollPosition_animated(*indexPath, position, false);
}

void UITableView::deselectRowAtIndexPath_animated(const NSIndexPath& indexPath, bool) {
    auto* widget = tableWidget(*this);
    if (!widget) return;
    const QModelIndex index = widget->model()->indexForRow(indexPath);
    if (index.isValid())
        widget->selectionModel()->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

void UITableView::scrollToRowAtIndexPath_atScrollPosition_animated(const NSIndexPath& indexPath,
                                                                   UITableViewScrollPosition position, bool) {
    auto* widget = tableWidget(*this);
    if (!widget) return;
    const QModelIndex index = widget->model()->indexForRow(indexPath);
    if (!index.isValid()) return;
    const auto hint = position == UITableViewScrollPosition::Top      ? QAbstractItemView::PositionAtTop
                      : position == UITableViewScrollPosition::Middle ? QAbstractItemView::PositionAtCenter
                      : position == UITableViewScrollPosition::Bottom ? QAbstractItemView::PositionAtBottom
                                                                      : QAbstractItemView::EnsureVisible;
    widget->scrollTo(index, hint);
}

void UITableView::userSelectedRow(const NSIndexPath& indexPath) {
    const auto cell = cellForRowAtIndexPath(indexPath);
    if (!cell) return;
    selectRowAtIndexPath_animated_scrollPosition(indexPath, false, UITableViewScrollPosition::None);
    // The prototype's transition first, as the layout wires it, then the delegate.
    if (owner) {
        if (const auto* proto = prototype(cell->reuseIdentifier())) {
            if (!proto->selectionSegue.empty()) {
                owner->performSegueWithIdentifier_sender(proto->selectionSegue, cell.get());
            } else if (!proto->selectionDestination.empty()) {
                owner->performSegue(UIStoryboardSegueEntry{"", "show", proto->selectionDestination}, cell.get());
            }
        }
    }
    if (delegate_) delegate_->tableView_didSelectRowAtIndexPath(*this, indexPath);
}

std::vector<std::string> UITableView::menuActionsForRow(const NSIndexPath& indexPath) {
    if (!delegate_ || !cellForRowAtIndexPath(indexPath)) return {};
    if (!delegate_->tableView_shouldShowMenuForRowAtIndexPath(*this, indexPath)) return {};
    std::vector<std::string> actions;
    if (delegate_->tableView_canPerformAction_forRowAtIndexPath_withSender(*this, UIMenuActionCopy, indexPath, this))
        actions.emplace_back(UIMenuActionCopy);
    return actions;
}

void UITableView::performMenuAction(std::string_view action, const NSIndexPath& indexPath) {
    if (delegate_ && cellForRowAtIndexPath(indexPath))
        delegate_->tableView_performAction_forRowAtIndexPath_withSender(*this, action, indexPath, this);
}

// ---- the table's controller ----

UITableViewController::UITableViewController(UITableViewStyle style) : style_(style) {}

void UITableViewController::loadView() {
    auto table = std::make_shared<UITableView>(style_);
    table->setDataSource(this);
    table->setDelegate(this);
    table->owner = this;
    if (const auto* scene = storyboard() ? storyboard()->document().scene(storyboardIdentifier()) : nullptr) {
        for (const auto& cell : scene->cells) table->registerPrototype(cell);
        if (scene->rowHeight > 0) table->setRowHeight(scene->rowHeight);
    }
    setView(table);
}

UITableView& UITableViewController::tableView() { return static_cast<UITableView&>(view()); }

void UITableViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    auto& table = tableView();
    if (!table.hasLoadedData()) table.reloadData();
    if (clearsSelectionOnViewWillAppear) {
        if (const auto selected = table.indexPathForSelectedRow())
            table.deselectRowAtIndexPath_animated(*selected, animated);
    }
}

std::shared_ptr<UITableViewCell> UITableViewController::tableView_cellForRowAtIndexPath(UITableView&,
                                                                                        const NSIndexPath&) {
    return std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, "");
}
