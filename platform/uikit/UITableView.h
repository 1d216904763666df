// Tables: sections with headers and rows, drawn from cells that a data source fills, cells made from the layout
// resource's prototypes by identifier, selection, row heights, and the copy menu of a row (right-click, long
// press, Ctrl+C).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "UIImage.h"
#include "UIPlotView.h"
#include "UIViewController.h"

struct NSIndexPath {
    long section = 0;
    long row = 0;
    static NSIndexPath indexPathForRow_inSection(long row, long section) { return {section, row}; }
    bool operator==(const NSIndexPath&) const = default;
};

enum class UITableViewStyle : long { Plain = 0, Grouped = 1 };
enum class UITableViewCellStyle : long { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
enum class UITableViewCellAccessoryType : long { None = 0, DisclosureIndicator = 1, Checkmark = 3 };
enum class UITableViewScrollPosition : long { None = 0, Top = 1, Middle = 2, Bottom = 3 };
inline constexpr CGFloat UITableViewAutomaticDimension = -1;

// The copy action of a row's menu.
inline constexpr std::string_view UIMenuActionCopy = "copy:";

// Where an element of a custom cell sits in its row, as a rule of the row's size: the row's flexible width is its
// width less the content's fixed width; x and width are points plus a share of it; y is points from the top, or
// centred; a height of 0 is the row's height.
struct UITableViewCellPlacement {
    CGFloat left = 0, leftShare = 0;
    CGFloat width = 0, widthShare = 0;
    CGFloat top = 0, height = 0;
    bool centredVertically = false;
    CGRect frameInRow(const CGSize& row, CGFloat fixedWidth) const;
    bool operator==(const UITableViewCellPlacement&) const = default;
};

// What a custom cell draws: images and texts, each placed in the row. Plain values, so that the table compares
// them and repaints a row only when they change.
struct UITableViewCellContent {
    struct Image {
        std::string identifier;
        std::shared_ptr<UIImage> image; // nothing: the place stays empty
        UITableViewCellPlacement placement;
        bool operator==(const Image&) const = default;
    };
    struct Text {
        std::string identifier;
        std::string text;
        UITableViewCellPlacement placement;
        NSTextAlignment alignment = NSTextAlignment::Left;
        UIColor color = UIColor::labelColor();
        long numberOfLines = 1; // 0: wraps at word boundaries
        bool operator==(const Text&) const = default;
    };
    // A chart (uikit/UIPlotView.h) drawn in its place, under the texts.
    struct Plot {
        std::string identifier;
        UIPlotData data;
        UITableViewCellPlacement placement;
        bool operator==(const Plot&) const = default;
    };
    CGFloat fixedWidth = 0;
    std::vector<Image> images;
    std::vector<Text> texts;
    std::vector<Plot> plots;
    bool operator==(const UITableViewCellContent&) const = default;
    // The text of the element of that identifier; "" when there is none.
    std::string textOf(std::string_view identifier) const;
};

// One row as the table draws it: main text, detail text, image, accessory, style, text colours; or, for a custom
// cell (a prototype with style "custom"), the content it draws. A value without a toolkit: the table shows what it
// holds, and a cell that changes while on screen says so with setNeedsDisplay, which repaints its row alone.
class UITableViewCell {
public:
    // The text of a cell's label and how it is drawn.
    struct Label {
        std::string text;
        std::optional<UIColor> textColor; // the style's colour when absent
        long numberOfLines = 1;           // 0: as many as the text needs
        NSLineBreakMode lineBreakMode = NSLineBreakMode::ByTruncatingTail;
        void setText(std::string value) { text = std::move(value); }
        void setTextColor(const UIColor& color) { textColor = color; }
        void setNumberOfLines(long lines) { numberOfLines = lines; }
        void setLineBreakMode(NSLineBreakMode mode) { lineBreakMode = mode; }
        bool operator==(const Label&) const = default;
    };
    struct ImageView {
        std::shared_ptr<UIImage> image;
        void setImage(std::shared_ptr<UIImage> value) { image = std::move(value); }
        bool operator==(const ImageView&) const = default;
    };

    UITableViewCell(UITableViewCellStyle style, std::string reuseIdentifier);
    virtual ~UITableViewCell();
    UITableViewCell(const UITableViewCell&) = delete;
    UITableViewCell& operator=(const UITableViewCell&) = delete;

    Label& textLabel() { return textLabel_; }
    const Label& textLabel() const { return textLabel_; }
    Label& detailTextLabel() { return detailTextLabel_; }
    const Label& detailTextLabel() const { return detailTextLabel_; }
    ImageView& imageView() { return imageView_; }
    const ImageView& imageView() const { return imageView_; }

    UITableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    UITableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(UITableViewCellAccessoryType type) { accessoryType_ = type; }
    long tag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { selected_ = selected; }

    // Custom cells: what the row draws instead of the labels. Setting content that differs from the shown one
    // repaints the row.
    bool isCustom() const { return content_.has_value(); }
    const UITableViewCellContent* content() const { return content_ ? &*content_ : nullptr; }
    void setContent(UITableViewCellContent content);
    // Height of a custom cell's content in points (0: the table's row height).
    CGFloat contentHeight = 0;

    // Whether two cells draw the same (a refresh redraws only the rows that differ).
    virtual bool drawsSameAs(const UITableViewCell& other) const;

    // Repaints the cell's row in the table that shows it, and nothing else; nothing while no table shows it.
    void setNeedsDisplay();
    // For the table: who to tell when the cell needs display (a cell shows in one table at a time).
    using DisplayObserver = std::function<void(const UITableViewCell&)>;
    void setDisplayObserver(std::weak_ptr<DisplayObserver> observer) { observer_ = std::move(observer); }

private:
    UITableViewCellStyle style_;
    std::string reuseIdentifier_;
    Label textLabel_;
    Label detailTextLabel_;
    ImageView imageView_;
    UITableViewCellAccessoryType accessoryType_ = UITableViewCellAccessoryType::None;
    long tag_ = 0;
    bool selected_ = false;
    std::optional<UITableViewCellContent> content_;
    std::weak_ptr<DisplayObserver> observer_;
};

class UITableView;

class UITableViewDataSource {
public:
    virtual ~UITableViewDataSource() = default;
    virtual long numberOfSectionsInTableView(UITableView& tableView) {
        (void)tableView;
        return 1;
    }
    virtual long tableView_numberOfRowsInSection(UITableView& tableView, long section) = 0;
    virtual std::shared_ptr<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView& tableView,
                                                                             const NSIndexPath& indexPath) = 0;
    // Nothing or "": no header text.
    virtual std::optional<std::string> tableView_titleForHeaderInSection(UITableView& tableView, long section) {
        (void)tableView;
        (void)section;
        return std::nullopt;
    }
};

class UITableViewDelegate {
public:
    virtual ~UITableViewDelegate() = default;
    // UITableViewAutomaticDimension: the row's own height (at least the table's rowHeight).
    virtual CGFloat tableView_heightForRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath);
    virtual void tableView_didSelectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) {
        (void)tableView;
        (void)indexPath;
    }
    virtual bool tableView_shouldShowMenuForRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) {
        (void)tableView;
        (void)indexPath;
        return false;
    }
    virtual bool tableView_canPerformAction_forRowAtIndexPath_withSender(UITableView& tableView,
                                                                         std::string_view action,
                                                                         const NSIndexPath& indexPath,
                                                                         const void* sender) {
        (void)tableView;
        (void)action;
        (void)indexPath;
        (void)sender;
        return false;
    }
    virtual void tableView_performAction_forRowAtIndexPath_withSender(UITableView& tableView, std::string_view action,
                                                                      const NSIndexPath& indexPath,
                                                                      const void* sender) {
        (void)tableView;
        (void)action;
        (void)indexPath;
        (void)sender;
    }
};

// A cell prototype of the layout resource: what dequeueReusableCellWithIdentifier makes.
struct UITableViewCellPrototype {
    std::string identifier;
    UITableViewCellStyle style = UITableViewCellStyle::Subtitle;
    UITableViewCellAccessoryType accessoryType = UITableViewCellAccessoryType::None;
    std::optional<UIColor> textColor;
    std::optional<UIColor> detailTextColor;
    long detailNumberOfLines = 1;
    bool custom = false; // draws content of its own (UITableViewCellContent)
    // The class of a custom cell, registered with UIKIT_REGISTER_TABLE_VIEW_CELL ("" for a plain custom cell).
    std::string cellClass;
    // The segue performed when a row of this prototype is selected ("" for none).
    std::string selectionSegue;
    // Or a scene shown (pushed) by a transition the code never names.
    std::string selectionDestination;
};

class UITableView : public UIView {
public:
    explicit UITableView(UITableViewStyle style = UITableViewStyle::Grouped);
    ~UITableView() override;

    UITableViewStyle style() const { return style_; }
    UITableViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(UITableViewDataSource* dataSource) { dataSource_ = dataSource; }
    UITableViewDelegate* delegate() const { return delegate_; }
    void setDelegate(UITableViewDelegate* delegate) { delegate_ = delegate; }

    // Asks the data source for everything again. Rows that draw the same stay untouched, and the selection and
    // the scroll position stay where they were while the sections and their row counts do not change.
    void reloadData();
    bool hasLoadedData() const { return loaded_; }

    long numberOfSections() const;
    long numberOfRowsInSection(long section) const;
    std::optional<std::string> headerTitleForSection(long section) const;
    // The cell drawn at the row, as the data source last made it; nothing for a row that does not exist.
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(const NSIndexPath& indexPath) const;

    // A cell made from the prototype of that identifier. An identifier the layout does not know gives a plain
    // subtitle cell, with one line on standard error.
    std::shared_ptr<UITableViewCell> dequeueReusableCellWithIdentifier_forIndexPath(std::string_view identifier,
                                                                                    const NSIndexPath& indexPath);
    void registerPrototype(UITableViewCellPrototype prototype);
    const UITableViewCellPrototype* prototype(std::string_view identifier) const;

    // The table's own row height in points (the layout's), used where the delegate gives none.
    CGFloat rowHeight() const { return rowHeight_; }
    void setRowHeight(CGFloat height);

    std::optional<NSIndexPath> indexPathForSelectedRow() const;
    void selectRowAtIndexPath_animated_scrollPosition(const std::optional<NSIndexPath>& indexPath, bool animated,
                                                      UITableViewScrollPosition position);
    void deselectRowAtIndexPath_animated(const NSIndexPath& indexPath, bool animated);
    void scrollToRowAtIndexPath_atScrollPosition_animated(const NSIndexPath& indexPath,
                                                          UITableViewScrollPosition position, bool animated);

    // What a tap, a click or Enter on a row does: select it, tell the delegate, perform the prototype's segue.
    void userSelectedRow(const NSIndexPath& indexPath);
    // The row's menu: the actions the delegate allows ("copy:"), empty when it shows none.
    std::vector<std::string> menuActionsForRow(const NSIndexPath& indexPath);
    void performMenuAction(std::string_view action, const NSIndexPath& indexPath);

    // The controller that owns the table (for the prototypes' segues).
    UIViewController* owner = nullptr;

private:
    // A cell of this table changed while shown: repaint its row.
    void cellNeedsDisplay(const UITableViewCell& cell);

    UITableViewStyle style_;
    UITableViewDataSource* dataSource_ = nullptr;
    std::shared_ptr<UITableViewCell::DisplayObserver> cellObserver_;
    UITableViewDelegate* delegate_ = nullptr;
    std::vector<UITableViewCellPrototype> prototypes_;
    CGFloat rowHeight_ = 44;
    bool loaded_ = false;
};

// Custom cell classes by the name the layout's prototype gives ("class"). A table hands a row of such a prototype
// the same cell object on every reload, as the platform hands back a reusable cell: the data source binds it anew.
class UITableViewCellRegistry {
public:
    using Factory = std::function<std::shared_ptr<UITableViewCell>(std::string reuseIdentifier)>;
    static void registerClass(std::string name, Factory factory);
    // Nothing when no class of that name is registered.
    static std::shared_ptr<UITableViewCell> make(std::string_view name, std::string reuseIdentifier);
};

#define UIKIT_REGISTER_TABLE_VIEW_CELL(ClassName)                                                                      \
    namespace {                                                                                                        \
    [[maybe_unused]] const bool registeredCell##ClassName = [] {                                                       \
        UITableViewCellRegistry::registerClass(                                                                        \
            #ClassName, [](std::string identifier) { return std::make_shared<ClassName>(std::move(identifier)); });    \
        return true;                                                                                                   \
    }();                                                                                                               \
    }

class UITableViewController : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    explicit UITableViewController(UITableViewStyle style = UITableViewStyle::Grouped);

    UITableView& tableView();
    // Deselect the selected row each time the view is about to appear (on by default).
    bool clearsSelectionOnViewWillAppear = true;

    void loadView() override;
    void viewWillAppear(bool animated) override;

    long tableView_numberOfRowsInSection(UITableView&, long) override { return 0; }
    std::shared_ptr<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView& tableView,
                                                                     const NSIndexPath& indexPath) override;

private:
    UITableViewStyle style_;
};
