// A sensor card's trace: the readings of the last span, and their chart.
#include "SensorTrace.h"

#include <algorithm>

SensorTrace::SensorTrace(std::vector<std::string> names, std::string unit)
    : names_(std::move(names)), unit_(std::move(unit)) {
    if (names_.size() > 3) names_.resize(3);
}

void SensorTrace::add(double time, const std::array<double, 3>& values) {
    if (!readings_.empty() && time < readings_.back().time) return;
    readings_.push_back({time, values});
    ++added_;
    // One reading from before the span stays, so that the line reaches the chart's left edge.
    while (readings_.size() > 2 && readings_[1].time < time - kSpan) readings_.pop_front();
    while (readings_.size() > kMostReadings) readings_.pop_front();
}

UIPlotData SensorTrace::plot(double now) const {
    UIPlotData data;
    data.compact = true;
    data.timeStart = now - kSpan;
    data.timeEnd = now;
    data.timeLabels = UIPlotTimeLabels::BeforeEnd;
    data.left.unit = unit_;
    for (size_t axis = 0; axis < names_.size(); ++axis) {
        UIPlotSeries series;
        // A single series needs no legend: the card above names it.
        if (names_.size() > 1) series.name = names_[axis];
        series.points.reserve(readings_.size());
        for (const auto& reading : readings_) series.points.push_back({reading.time, reading.values[axis]});
        data.series.push_back(std::move(series));
    }
    return data;
}
