// The rows of a UITableView as a Qt model: sections are top-level rows (their header), cells their children. The
// model serves each cell as roles, and the delegate paints from those roles alone. A reload that keeps the sections
// and row counts only tells the view about the rows that draw differently, and a cell that changes on screen tells
// it about its own row, so the selection and the scroll position stay.
#pragma once

#include "uikit/UITableView.h"

#include <QAbstractItemModel>

#include <memory>
#include <string>
#include <vector>

Q_DECLARE_METATYPE(UIColor)
Q_DECLARE_METATYPE(UITableViewCellContent)

namespace uikitgui {

class SectionedTableModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // Qt::DisplayRole: the header's title or the cell's main text; Qt::DecorationRole: the cell's image (QIcon);
    // Qt::AccessibleTextRole: every text the row shows, one a line.
    enum Roles {
        HeightRole = Qt::UserRole + 1, // the table delegate's height in points, UITableViewAutomaticDimension if none
        IsHeaderRole,
        StyleRole,         // UITableViewCellStyle as a number
        DetailRole,        // the detail text
        AccessoryRole,     // UITableViewCellAccessoryType as a number
        TextColorRole,     // UIColor, absent for the style's colour
        DetailColorRole,   // UIColor, absent for the style's colour
        TextLinesRole,     // the main text's number of lines (0: wraps)
        DetailLinesRole,   // the detail text's number of lines (0: wraps)
        ContentRole,       // UITableViewCellContent of a custom cell; absent for a cell of a standard style
        ContentHeightRole, // a custom cell's own height in points (0: the table's row height)
    };

    struct Section {
        std::string title;
        std::vector<std::shared_ptr<UITableViewCell>> cells;
        std::vector<CGFloat> heights; // the delegate's, UITableViewAutomaticDimension when it gives none
    };

    explicit SectionedTableModel(QObject* parent = nullptr) : QAbstractItemModel(parent) {}

    // Replaces the rows; returns true when the shape changed (and the model was reset).
    bool setSections(std::vector<Section> sections);
    const std::vector<Section>& sections() const { return sections_; }
    // A shown cell changed: its row, with the height given, is told to the view. Nothing for a cell not shown.
    void cellChanged(const UITableViewCell& cell, CGFloat height);

    QModelIndex indexForRow(const NSIndexPath& indexPath) const;
    std::optional<NSIndexPath> indexPathFor(const QModelIndex& index) const;
    std::optional<NSIndexPath> indexPathOf(const UITableViewCell& cell) const;
    std::shared_ptr<UITableViewCell> cellAt(const NSIndexPath& indexPath) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<Section> sections_;
};

} // namespace uikitgui
