// The table cell that shows one sensor card: the icon on the left, the centre message over the text area, and four
// caption/value lines. The cell is a value the table paints: binding a card sets its content, and a content that
// differs from the shown one repaints the card's row alone. The page binds a card into the cell with
// bindSensorCard.
#pragma once

#include "SensorDataCell.h"

#include "uikit/UITableView.h"

#include <string>

class SensorTableCell : public UITableViewCell {
public:
    explicit SensorTableCell(std::string reuseIdentifier);

    void awakeFromNib();
    void setSelected_animated(bool selected, bool animated);

    // The card the cell shows (what the last binding gave it).
    const SensorCardFace& face() const { return face_; }

private:
    friend void bindSensorCard(SensorTableCell& cell, const SensorDataCell& card);
    SensorCardFace face_;
};

// Loads the card's icon (nothing when the bundle has no such image) and assigns all ten texts, every time, so that
// nothing of the card the cell showed before survives. A change repaints the row of a shown cell.
void bindSensorCard(SensorTableCell& cell, const SensorDataCell& card);

// The card's content as the table paints it: the icon and the texts (identified "icon", "centerMsg",
// "line1Label", "line1Value", ... "line4Value"), placed for any width of the row.
UITableViewCellContent sensorCardContent(const SensorCardFace& face);
