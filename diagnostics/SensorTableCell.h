// The table cell that shows one sensor card: the icon on the left, the centre message over the text area, and four
// caption/value lines. The cell's own view hierarchy owns the subviews; the outlets only point at them. The page
// binds a card into the cell with bindSensorCard.
#pragma once

#include "SensorDataCell.h"

#include "uikit/UIImageView.h"
#include "uikit/UITableView.h"

#include <memory>
#include <string>

class SensorTableCell : public UITableViewCell {
public:
    explicit SensorTableCell(std::string reuseIdentifier);

    void awakeFromNib();
    void setSelected_animated(bool selected, bool animated);

    std::weak_ptr<UIImageView> cellIcon;
    std::weak_ptr<UILabel> centerMsg;
    std::weak_ptr<UILabel> line1Label, line1Value, line2Label, line2Value;
    std::weak_ptr<UILabel> line3Label, line3Value, line4Label, line4Value;
};

// Loads the card's icon (nothing when the bundle has no such image) and assigns all ten texts, every time, so that
// nothing of the card the cell showed before survives.
void bindSensorCard(SensorTableCell& cell, const SensorDataCell& card);
