// The Battery page's session chart: level and power since the launch, with the time to full or empty, the rate and
// the charger verdict under it; and what the page's share button offers (the session as CSV or JSON).
#pragma once

#include "PowerSession.h"

#include "uikit/UIActivityViewController.h"
#include "uikit/UITableView.h"

#include <memory>
#include <string>
#include <vector>

// The chart of the first battery that has samples: level (%) on the left axis, power (W, positive into the battery)
// on the right, over the whole session. Empty series when there is no battery.
UIPlotData batterySessionPlot(const std::vector<BatteryTrack>& batteries);
// The line under the chart: "Full in 1 h 20 min · +32.1 %/h, +31 W · Charging at 43 W of 80 W"; empty while there
// is nothing to say.
std::string batterySessionSummary(const PowerSession& session);

class BatteryChartCell : public UITableViewCell {
public:
    explicit BatteryChartCell(std::string reuseIdentifier);
    void awakeFromNib() {}
};

// Shows the session in the cell; a cell whose chart and text are unchanged is left alone.
void bindBatteryChart(BatteryChartCell& cell, const PowerSession& session);

// The chart row's height in points: the chart, its labels and two lines of text, readable on a phone.
inline constexpr double kBatteryChartHeight = 236;

// The share button's activities: save the session as CSV, save it as JSON, copy it as CSV.
inline constexpr const char* UIActivityTypeSaveSessionAsCSV = "tavrin.activity.SaveSessionAsCSV";
inline constexpr const char* UIActivityTypeSaveSessionAsJSON = "tavrin.activity.SaveSessionAsJSON";
inline constexpr const char* UIActivityTypeCopySessionAsCSV = "tavrin.activity.CopySessionAsCSV";
std::vector<std::shared_ptr<UIActivity>> batterySessionActivities(std::shared_ptr<const PowerSession> session);
