// The table's glue between the UIKit layer and its widget: reloading from the data source into the model, a shown
// cell's change reaching its row, prototypes of the layout resource, selection and scrolling, the row menu's
// actions, and the table's controller. The model, the delegate and the widget live in files of their own.
#include "TableWidget.h"
#include "UIKitPrivate.h"

#include "uikit/UIStoryboard.h"
#include "uikit/UITableView.h"

#include "foundation/NSLog.h"

#include <set>

namespace uikitgui {

// Null once the widget is gone, which every caller checks; the cast relies on the constructor
// having installed a TableWidget.
static TableWidget* tableWidget(const UITableView& table) {
    return static_cast<TableWidget*>(table.impl().widget.data());
}

} // namespace uikitgui

using uikitgui::SectionedTableModel;
using uikitgui::tableWidget;

// Without an override, rows take the automatic height.
CGFloat UITableViewDelegate::tableView_heightForRowAtIndexPath(UITableView&, const NSIndexPath&) {
    UIKIT_ASSERT_MAIN_THREAD();
    return UITableViewAutomaticDimension;
}

// ---- the table ----

UITableView::UITableView(UITableViewStyle style)
    : UIView(std::make_unique<Impl>(nullptr)), style_(style),
      cellObserver_(std::make_shared<UITableViewCell::DisplayObserver>(
          [this](const UITableViewCell& cell) { cellNeedsDisplay(cell); })) {
    UIKIT_ASSERT_MAIN_THREAD();
    // The table starts with no widget and installs its TableWidget here. cellObserver_ is one
    // shared observer handed to every cell, so a cell's change comes back to cellNeedsDisplay.
    impl().setWidget(new uikitgui::TableWidget(this));
}

UITableView::~UITableView() = default;

// Without a widget or a data source nothing happens and loaded_ stays false, so the controller's
// viewWillAppear tries again. The selection is read before the model is replaced. Negative counts
// from the data source become zero, and a null cell becomes a plain cell with an empty reuse
// identifier. Each row's height comes from the delegate, else automatic.
void UITableView::reloadData() {
    UIKIT_ASSERT_MAIN_THREAD();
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
            cell->setDisplayObserver(cellObserver_);
            section.cells.push_back(std::move(cell));
            section.heights.push_back(delegate_ ? delegate_->tableView_heightForRowAtIndexPath(*this, path)
                                                : UITableViewAutomaticDimension);
        }
        sections.push_back(std::move(section));
    }
    auto* model = widget->model();
    // Only when the model reports a reset are the sections shown and the old selection restored,
    // and only if that path still exists. For example, with {1,4} selected and section 1 now
    // holding 3 rows, the index is invalid and nothing is selected.
    const bool reset = model->setSections(std::move(sections));
    if (reset) {
        widget->showAllSections();
        if (selected && model->indexForRow(*selected).isValid())
            selectRowAtIndexPath_animated_scrollPosition(selected, false, UITableViewScrollPosition::None);
    }
}

// A cell the model no longer holds, such as one from an earlier reload that still carries the
// observer, has no path and is ignored.
void UITableView::cellNeedsDisplay(const UITableViewCell& cell) {
    UIKIT_ASSERT_MAIN_THREAD();
    auto* widget = tableWidget(*this);
    if (!widget) return;
    auto* model = widget->model();
    const auto path = model->indexPathOf(cell);
    if (!path) return;
    // The height may follow the content (a card that gains a line); the data source is not asked again.
    model->cellChanged(cell, delegate_ ? delegate_->tableView_heightForRowAtIndexPath(*this, *path)
                                       : UITableViewAutomaticDimension);
}

// These counts come from the model as of the last reload, not from the data source.
long UITableView::numberOfSections() const {
    UIKIT_ASSERT_MAIN_THREAD();
    auto* widget = tableWidget(*this);
    return widget ? static_cast<long>(widget->model()->sections().size()) : 0;
}

// An out-of-range or negative section gives 0 rows.
long UITableView::numberOfRowsInSection(long section) const {
    UIKIT_ASSERT_MAIN_THREAD();
    auto* widget = tableWidget(*this);
    if (!widget || section < 0 || section >= numberOfSections()) return 0;
    return static_cast<long>(widget->model()->sections()[static_cast<size_t>(section)].cells.size());
}

// Out of range gives nullopt; a section the data source gave no title has "" here, because reload
// stored value_or("").
std::optional<std::string> UITableView::headerTitleForSection(long section) const {
    UIKIT_ASSERT_MAIN_THREAD();
    auto* widget = tableWidget(*this);
    if (!widget || section < 0 || section >= numberOfSections()) return std::nullopt;
    return widget->model()->sections()[static_cast<size_t>(section)].title;
}

std::shared_ptr<UITableViewCell> UITableView::cellForRowAtIndexPath(const NSIndexPath& indexPath) const {
    UIKIT_ASSERT_MAIN_THREAD();
    auto* widget = tableWidget(*this);
    return widget ? widget->model()->cellAt(indexPath) : nullptr;
}

// A prototype with an identifier already held replaces that entry in its place; otherwise it is
// appended, so later lookups find the newest one.
void UITableView::registerPrototype(UITableViewCellPrototype prototype) {
    UIKIT_ASSERT_MAIN_THREAD();
    for (auto& existing : prototypes_) {
        if (existing.identifier == prototype.identifier) {
            existing = std::move(prototype);
            return;
        }
    }
    prototypes_.push_back(std::move(prototype));
}

// Linear search returning a pointer into prototypes_; an append in registerPrototype can
// reallocate the vector and invalidate it.
const UITableViewCellPrototype* UITableView::prototype(std::string_view identifier) const {
    UIKIT_ASSERT_MAIN_THREAD();
    for (const auto& prototype : prototypes_) {
        if (prototype.identifier == identifier) return &prototype;
    }
    return nullptr;
}

// Takes one of three paths. An unknown identifier gives a subtitle cell carrying that identifier,
// and the log line appears once per identifier for the whole program, since the set is shared by
// all tables. A prototype naming a class uses that class. Everything else gets a new built-in cell
// styled from the prototype.
std::shared_ptr<UITableViewCell>
UITableView::dequeueReusableCellWithIdentifier_forIndexPath(std::string_view identifier, const NSIndexPath& indexPath) {
    UIKIT_ASSERT_MAIN_THREAD();
    const auto* proto = prototype(identifier);
    if (!proto) {
        static std::set<std::string, std::less<>> reported;
        if (reported.insert(std::string(identifier)).second)
            NSLog("Layout: no cell prototype \"%@\"; showing a plain cell instead", std::string(identifier));
        return std::make_shared<UITableViewCell>(UITableViewCellStyle::Subtitle, std::string(identifier));
    }
    // Handing back the cell already shown lets a class-made cell keep its own state across
    // reloads. If the registry lacks the class, the code falls through to the built-in cell below.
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
    // Zero lines means no limit, so the detail text wraps at words instead of being cut.
    if (proto->detailNumberOfLines == 0) cell->detailTextLabel().setLineBreakMode(NSLineBreakMode::ByWordWrapping);
    if (proto->custom) cell->setContent({});
    return cell;
}

// The height is stored even without a widget; with one, the widget's delegate takes the height and
// the rows are laid out again.
void UITableView::setRowHeight(CGFloat height) {
    UIKIT_ASSERT_MAIN_THREAD();
    rowHeight_ = height;
    if (auto* widget = tableWidget(*this)) {
        widget->delegate()->setRowHeight(height);
        widget->relayoutRows();
    }
}

// With several rows selected, the first row in the selection model's list is reported.
std::optional<NSIndexPath> UITableView::indexPathForSelectedRow() const {
    UIKIT_ASSERT_MAIN_THREAD();
    auto* widget = tableWidget(*this);
    if (!widget || !widget->selectionModel()) return std::nullopt;
    const auto rows = widget->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    return widget->model()->indexPathFor(rows.first());
}

// The animated flag is ignored. A nullopt clears the whole selection, and a path outside the model
// is ignored. ClearAndSelect with Rows replaces any selection with the entire row.
void UITableView::selectRowAtIndexPath_animated_scrollPosition(const std::optional<NSIndexPath>& indexPath, bool,
                                                               UITableViewScrollPosition position) {
    UIKIT_ASSERT_MAIN_THREAD();
    auto* widget = tableWidget(*this);
    if (!widget) return;
    if (!indexPath) {
        widget->selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = widget->model()->indexForRow(*indexPath);
    if (!index.isValid()) return;
    // Without a scroll position the list stays where it is (the view would bring a new current row into sight).
    const bool autoScroll = widget->hasAutoScroll();
    widget->setAutoScroll(false);
    widget->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Auto-scroll is restored to its earlier value, not simply turned back on.
    widget->setAutoScroll(autoScroll);
    if (position != UITableViewScrollPosition::None)
        scrollToRowAtIndexPath_atScrollPosition_animated(*indexPath, position, false);
}

// Deselects the whole row; a path outside the model and the animated flag are ignored.
void UITableView::deselectRowAtIndexPath_animated(const NSIndexPath& indexPath, bool) {
    UIKIT_ASSERT_MAIN_THREAD();
    auto* widget = tableWidget(*this);
    if (!widget) return;
    const QModelIndex index = widget->model()->indexForRow(indexPath);
    if (index.isValid())
        widget->selectionModel()->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

void UITableView::scrollToRowAtIndexPath_atScrollPosition_animated(const NSIndexPath& indexPath,
                                                                   UITableViewScrollPosition position, bool) {
    UIKIT_ASSERT_MAIN_THREAD();
    auto* widget = tableWidget(*this);
    if (!widget) return;
    const QModelIndex index = widget->model()->indexForRow(indexPath);
    if (!index.isValid()) return;
    // None maps to EnsureVisible, which scrolls only if the row is not already in view.
    const auto hint = position == UITableViewScrollPosition::Top      ? QAbstractItemView::PositionAtTop
                      : position == UITableViewScrollPosition::Middle ? QAbstractItemView::PositionAtCenter
                      : position == UITableViewScrollPosition::Bottom ? QAbstractItemView::PositionAtBottom
                                                                      : QAbstractItemView::EnsureVisible;
    widget->scrollTo(index, hint);
}

// Does nothing for a row with no cell. The row is selected first, so the delegate sees it through
// indexPathForSelectedRow.
void UITableView::userSelectedRow(const NSIndexPath& indexPath) {
    UIKIT_ASSERT_MAIN_THREAD();
    const auto cell = cellForRowAtIndexPath(indexPath);
    if (!cell) return;
    selectRowAtIndexPath_animated_scrollPosition(indexPath, false, UITableViewScrollPosition::None);
    // The prototype's transition first, as the layout wires it, then the delegate.
    if (owner) {
        // The prototype is found through the cell's reuse identifier, and a named segue takes
        // precedence over a bare destination. A destination alone becomes an unnamed "show" entry.
        // Without an owner, only the delegate is told.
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

// Empty without a delegate, for a row with no cell, or when the delegate declines the menu; copy
// is the only action ever offered, and only when the delegate allows it, with the table as sender.
std::vector<std::string> UITableView::menuActionsForRow(const NSIndexPath& indexPath) {
    UIKIT_ASSERT_MAIN_THREAD();
    if (!delegate_ || !cellForRowAtIndexPath(indexPath)) return {};
    if (!delegate_->tableView_shouldShowMenuForRowAtIndexPath(*this, indexPath)) return {};
    std::vector<std::string> actions;
    if (delegate_->tableView_canPerformAction_forRowAtIndexPath_withSender(*this, UIMenuActionCopy, indexPath, this))
        actions.emplace_back(UIMenuActionCopy);
    return actions;
}

// Passes on whatever action it is given; it checks only that there is a delegate and a cell at the
// row.
void UITableView::performMenuAction(std::string_view action, const NSIndexPath& indexPath) {
    UIKIT_ASSERT_MAIN_THREAD();
    if (delegate_ && cellForRowAtIndexPath(indexPath))
        delegate_->tableView_performAction_forRowAtIndexPath_withSender(*this, action, indexPath, this);
}

// ---- the table's controller ----

UITableViewController::UITableViewController(UITableViewStyle style) : style_(style) { UIKIT_ASSERT_MAIN_THREAD(); }

// The controller is the table's data source and delegate, and owner is what userSelectedRow
// performs segues on. Prototypes and the row height come from the scene only when the controller
// was made from a storyboard with its scene set before the view loads. A rowHeight of 0 or less
// leaves the widget's default.
void UITableViewController::loadView() {
    UIKIT_ASSERT_MAIN_THREAD();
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

// The cast relies on the view being the UITableView made by loadView; setting any other view
// breaks it.
UITableView& UITableViewController::tableView() {
    UIKIT_ASSERT_MAIN_THREAD();
    return static_cast<UITableView&>(view());
}

void UITableViewController::viewWillAppear(bool animated) {
    UIKIT_ASSERT_MAIN_THREAD();
    UIViewController::viewWillAppear(animated);
    auto& table = tableView();
    // Data loads on the first appearance only; later appearances keep the rows until reloadData is
    // called.
    if (!table.hasLoadedData()) table.reloadData();
    if (clearsSelectionOnViewWillAppear) {
        if (const auto selected = table.indexPathForSelectedRow())
            table.deselectRowAtIndexPath_animated(*selected, animated);
    }
}

std::shared_ptr<UITableViewCell> UITableViewController::tableView_cellForRowAtIndexPath(UITableView&,
                                                                                        const NSIndexPath&) {
    UIKIT_ASSERT_MAIN_THREAD();
    // The default data source returns a plain cell with an empty reuse identifier.
    return std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, "");
}
