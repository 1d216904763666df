// Table cells as values: what a row shows, how two cells compare, where a custom cell's elements sit in a row of a
// given size, and the call that repaints a shown cell's row. Nothing here knows the toolkit that draws them.
#include "UITableView.h"

#include <algorithm>

CGRect UITableViewCellPlacement::frameInRow(const CGSize& row, CGFloat fixedWidth) const {
    const CGFloat flexible = std::max<CGFloat>(0, row.width - fixedWidth);
    const CGFloat h = height > 0 ? height : row.height;
    const CGFloat y = centredVertically ? (row.height - h) / 2 : top;
    return CGRectMake(left + leftShare * flexible, y, width + widthShare * flexible, h);
}

std::string UITableViewCellContent::textOf(std::string_view identifier) const {
    for (const auto& text : texts)
        if (text.identifier == identifier) return text.text;
    return {};
}

UITableViewCell::UITableViewCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {}

UITableViewCell::~UITableViewCell() = default;

void UITableViewCell::setContent(UITableViewCellContent content) {
    if (content_ == content) return;
    content_ = std::move(content);
    setNeedsDisplay();
}

bool UITableViewCell::drawsSameAs(const UITableViewCell& other) const {
    return style_ == other.style_ && textLabel_ == other.textLabel_ && detailTextLabel_ == other.detailTextLabel_ &&
           imageView_ == other.imageView_ && accessoryType_ == other.accessoryType_ && content_ == other.content_ &&
           contentHeight == other.contentHeight;
}

void UITableViewCell::setNeedsDisplay() {
    if (const auto observer = observer_.lock(); observer && *observer) (*observer)(*this);
}
