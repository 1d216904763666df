// The rows of a UITableView as a Qt model: sections are top-level rows (their header), cells their children.
// A reload that keeps the sections and row counts only tells the view about the rows that draw differently, so
// the selection and the scroll position stay.
#pragma once

#include "uikit/UITableView.h"

#include <QAbstractItemModel>

#include <memory>
#include <string>
#include <vector>

namespace uikitgui {

class SectionedTableModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Roles { HeightRole = Qt::UserRole + 1, IsHeaderRole };

    struct Section {
        std::string title;
        std::vector<std::shared_ptr<UITableViewCell>> cells;
        std::vector<CGFloat> heights; // the delegate's, UITableViewAutomaticDimension when it gives none
    };

    explicit SectionedTableModel(QObject* parent = nullptr) : QAbstractItemModel(parent) {}

    // Replaces the rows; returns true when the shape changed (and the model was reset).
    bool setSections(std::vector<Section> sections);
    const std::vector<Section>& sections() const { return sections_; }

    QModelIndex indexForRow(const NSIndexPath& indexPath) const;
    std::optional<NSIndexPath> indexPathFor(const QModelIndex& index) const;
    std::shared_ptr<UITableViewCell> cellAt(const QModelIndex& index) const;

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
