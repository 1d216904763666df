// Sections as top-level rows, cells as their children; internalId 0 marks a section, section + 1 a cell.
#include "SectionedTableModel.h"

namespace uikitgui {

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
    std::vector<QModelIndex> changed;
    for (size_t s = 0; s < sections.size(); ++s) {
        if (sections[s].title != sections_[s].title) changed.push_back(index(static_cast<int>(s), 0));
        for (size_t r = 0; r < sections[s].cells.size(); ++r) {
            const auto& before = *sections_[s].cells[r];
            const auto& after = *sections[s].cells[r];
            if (!after.drawsSameAs(before) || sections[s].heights[r] != sections_[s].heights[r])
                changed.push_back(index(static_cast<int>(r), 0, index(static_cast<int>(s), 0)));
        }
    }
    sections_ = std::move(sections);
    for (const auto& row : changed) emit dataChanged(row, row);
    return false;
}

QModelIndex SectionedTableModel::indexForRow(const NSIndexPath& indexPath) const {
    if (indexPath.section < 0 || indexPath.section >= static_cast<long>(sections_.size())) return {};
    const auto& section = sections_[static_cast<size_t>(indexPath.section)];
    if (indexPath.row < 0 || indexPath.row >= static_cast<long>(section.cells.size())) return {};
    return index(static_cast<int>(indexPath.row), 0, index(static_cast<int>(indexPath.section), 0));
}

std::optional<NSIndexPath> SectionedTableModel::indexPathFor(const QModelIndex& index) const {
    if (!index.isValid() || index.internalId() == 0) return std::nullopt;
    return NSIndexPath{static_cast<long>(index.internalId() - 1), index.row()};
}

std::shared_ptr<UITableViewCell> SectionedTableModel::cellAt(const QModelIndex& index) const {
    const auto path = indexPathFor(index);
    if (!path) return nullptr;
    return sections_[static_cast<size_t>(path->section)].cells[static_cast<size_t>(path->row)];
}

QModelIndex SectionedTableModel::index(int row, int column, const QModelIndex& parent) const {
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
    if (!child.isValid() || child.internalId() == 0) return {};
    return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr(0));
}

int SectionedTableModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(sections_.size());
    if (parent.internalId() != 0 || parent.column() != 0) return 0;
    return static_cast<int>(sections_[static_cast<size_t>(parent.row())].cells.size());
}

int SectionedTableModel::columnCount(const QModelIndex&) const { return 1; }

QVariant SectionedTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (index.internalId() == 0) {
        if (role == Qt::DisplayRole) return QString::fromStdString(sections_[static_cast<size_t>(index.row())].title);
        if (role == IsHeaderRole) return true;
        return {};
    }
    const auto& section = sections_[index.internalId() - 1];
    const auto& cell = *section.cells[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(cell.textLabel().text);
    case Qt::ToolTipRole: return QString::fromStdString(cell.detailTextLabel().text);
    case HeightRole: return section.heights[static_cast<size_t>(index.row())];
    case IsHeaderRole: return false;
    default: return {};
    }
}

Qt::ItemFlags SectionedTableModel::flags(const QModelIndex& index) const {
    // Headers take no cursor: arrows move from row to row across sections.
    if (!index.isValid() || index.internalId() == 0) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace uikitgui
