// The table cell under a sensor card that shows the card's trace: one compact chart across the row.
#pragma once

#include "uikit/UITableView.h"

#include <string>

class SensorTraceCell : public UITableViewCell {
public:
    explicit SensorTraceCell(std::string reuseIdentifier);
    void awakeFromNib() {}
};

// Shows the chart's data in the cell; data that differ from the shown ones repaint the cell's row alone.
void bindSensorTrace(SensorTraceCell& cell, const UIPlotData& data);
// The cell's chart data, as last bound (empty before).
const UIPlotData* sensorTraceData(const UITableViewCell& cell);

// The trace row's height in points: a chart a thumb's width high, with its labels, readable on a phone.
inline constexpr double kSensorTraceHeight = 92;
