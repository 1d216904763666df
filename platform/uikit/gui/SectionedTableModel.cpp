// Sections as top-level rows, cells as their children; internalId 0 marks a section, section + 1 a cell. Every
// value a row shows is a role; no one outside reads the cell objects through the model's indexes.
#include "SectionedTableModel.h"
#include "UIKitPrivate.h"

#include <QIcon>

namespace uikitgui {

// A reload with the same number of sections and the same cell count in each is told to the view
// row by row. Any other shape resets the model and returns true: old counts [2, 3] against new [2,
// 3] go row by row, against [2, 4] they reset. Each cell pointer is dereferenced and heights is
// read at every cell's row, so every row needs a non-null cell and a height.
bool SectionedTableModel::setSections(std::vector<Section> sections) {
    bool sameShape = sections.size() == sections_.size();
    for (size_t s = 0; sameShape && s < sections.size(); ++s)
        sameShape = sections[s].cells.size() == sections_[s].cells.size();
    if (!sameShape) {
        beginResetModel();
        sections_ = std::move(sections);
        endResetModel();
        return true;
    }
    // The indexes are built before the swap; with an unchanged shape they point at the same rows
    // afterwards.
    std::vector<QModelIndex> changed;
    for (size_t s = 0; s < sections.size(); ++s) {
        if (sections[s].title != sections_[s].title) changed.push_back(index(static_cast<int>(s), 0));
        for (size_t r = 0; r < sections[s].cells.size(); ++r) {
            const auto& before = *sections_[s].cells[r];
            const auto& after = *sections[s].cells[r];
            // The same cell object again may have changed since it was last shown; it is told as changed.
            if (&before == &after || !after.drawsSameAs(before) || sections[s].heights[r] != sections_[s].heights[r])
                changed.push_back(index(static_cast<int>(r), 0, index(static_cast<int>(s), 0)));
        }
    }
    // The new sections are in place before dataChanged goes out, so a view that reads the rows on
    // the signal sees the new values.
    sections_ = std::move(sections);
    for (const auto& row : changed) emit dataChanged(row, row);
    return false;
}

// The cell is found by address, so a cell object that is no longer in any section is ignored. The
// stored height is what HeightRole reports next, and only this one row is told to the view.
void SectionedTableModel::cellChanged(const UITableViewCell& cell, CGFloat height) {
    const auto path = indexPathOf(cell);
    if (!path) return;
    sections_[static_cast<size_t>(path->section)].heights[static_cast<size_t>(path->row)] = height;
    const QModelIndex row = indexForRow(*path);
    emit dataChanged(row, row);
}

// An out-of-range section or row gives an invalid index; a valid one is built through index(), so
// it carries section + 1 as its internalId.
QModelIndex SectionedTableModel::indexForRow(const NSIndexPath& indexPath) const {
    if (indexPath.section < 0 || indexPath.section >= static_cast<long>(sections_.size())) return {};
    const auto& section = sections_[static_cast<size_t>(indexPath.section)];
    if (indexPath.row < 0 || indexPath.row >= static_cast<long>(section.cells.size())) return {};
    return index(static_cast<int>(indexPath.row), 0, index(static_cast<int>(indexPath.section), 0));
}

std::optional<NSIndexPath> SectionedTableModel::indexPathFor(const QModelIndex& index) const {
    // A header's index, an invalid one or another model's has no path. A cell with internalId 3 at
    // row 2 maps to section 2, row 2.
    if (!index.isValid() || index.internalId() == 0 || index.model() != this) return std::nullopt;
    return NSIndexPath{static_cast<long>(index.internalId() - 1), index.row()};
}

// A linear scan over every cell comparing addresses; if the same object sits in two rows, the
// first in section and row order is returned.
std::optional<NSIndexPath> SectionedTableModel::indexPathOf(const UITableViewCell& cell) const {
    for (size_t s = 0; s < sections_.size(); ++s) {
        const auto& cells = sections_[s].cells;
        for (size_t r = 0; r < cells.size(); ++r)
            if (cells[r].get() == &cell) return NSIndexPath{static_cast<long>(s), static_cast<long>(r)};
    }
    return std::nullopt;
}

std::shared_ptr<UITableViewCell> SectionedTableModel::cellAt(const NSIndexPath& path) const {
    // An out-of-range path gives null; otherwise the returned pointer shares ownership of the
    // stored cell.
    if (!indexForRow(path).isValid()) return nullptr;
    return sections_[static_cast<size_t>(path.section)].cells[static_cast<size_t>(path.row)];
}

QModelIndex SectionedTableModel::index(int row, int column, const QModelIndex& parent) const {
    // Only column 0 exists. A top-level row is a header with internalId 0; a child of header s
    // gets s + 1, so row 2 of section 1 becomes createIndex(2, 0, 2).
    if (column != 0 || row < 0) return {};
    if (!parent.isValid()) {
        if (row >= static_cast<int>(sections_.size())) return {};
        return createIndex(row, 0, quintptr(0));
    }
    if (parent.internalId() != 0) return {};
    const auto& section = sections_[static_cast<size_t>(parent.row())];
    if (row >= static_cast<int>(section.cells.size())) return {};
    return createIndex(row, 0, quintptr(parent.row() + 1));
}

QModelIndex SectionedTableModel::parent(const QModelIndex& child) const {
    // Reverses the internalId: a cell carrying 2 has header row 1 as its parent.
    if (!child.isValid() || child.internalId() == 0) return {};
    return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr(0));
}

int SectionedTableModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(sections_.size());
    // A cell's index, or any column other than 0, has no rows below it.
    if (parent.internalId() != 0 || parent.column() != 0) return 0;
    return static_cast<int>(sections_[static_cast<size_t>(parent.row())].cells.size());
}

int SectionedTableModel::columnCount(const QModelIndex&) const { return 1; }

namespace {

QVariant colorOrNothing(const std::optional<UIColor>& color) {
    // An absent colour becomes an invalid QVariant, which the delegate reads as the style's own
    // colour.
    return color ? QVariant::fromValue(*color) : QVariant();
}

// Custom content gives its texts in order; a standard cell gives its main text, then its detail
// text. Empty texts are dropped, so a cell with only a main text gives that text alone, with no
// trailing newline.
QString accessibleText(const UITableViewCell& cell) {
    QStringList lines;
    auto add = [&](const std::string& text) {
        if (!text.empty()) lines << QString::fromStdString(text);
    };
    if (const auto* content = cell.content()) {
        for (const auto& text : content->texts) add(text.text);
    } else {
        add(cell.textLabel().text);
        add(cell.detailTextLabel().text);
    }
    return lines.join('\n');
}

} // namespace

QVariant SectionedTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (index.internalId() == 0) {
        const auto& title = sections_[static_cast<size_t>(index.row())].title;
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return QString::fromStdString(title);
        if (role == IsHeaderRole) return true;
        return {};
    }
    // internalId - 1 is the cell's section, the reverse of the numbering in index().
    const auto& section = sections_[index.internalId() - 1];
    const auto& cell = *section.cells[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(cell.textLabel().text);
    // The tooltip falls through to the detail text.
    case Qt::ToolTipRole:
    case DetailRole: return QString::fromStdString(cell.detailTextLabel().text);
    // No image gives an invalid QVariant, which the delegate reads back as a null QIcon.
    case Qt::DecorationRole: return cell.imageView().image ? uikitImageIcon(*cell.imageView().image) : QVariant();
    case Qt::AccessibleTextRole: return accessibleText(cell);
    case HeightRole: return section.heights[static_cast<size_t>(index.row())];
    case IsHeaderRole: return false;
    // The enums travel as plain ints; the delegate casts them back.
    case StyleRole: return static_cast<int>(cell.style());
    case AccessoryRole: return static_cast<int>(cell.accessoryType());
    case TextColorRole: return colorOrNothing(cell.textLabel().textColor);
    case DetailColorRole: return colorOrNothing(cell.detailTextLabel().textColor);
    case TextLinesRole: return static_cast<int>(cell.textLabel().numberOfLines);
    case DetailLinesRole: return static_cast<int>(cell.detailTextLabel().numberOfLines);
    case ContentRole: return cell.content() ? QVariant::fromValue(*cell.content()) : QVariant();
    case ContentHeightRole: return cell.contentHeight;
    default: return {};
    }
}

Qt::ItemFlags SectionedTableModel::flags(const QModelIndex& index) const {
    // Headers take no cursor: arrows move from row to row across sections.
    if (!index.isValid() || index.internalId() == 0) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace uikitgui
