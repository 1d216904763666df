// A chart of values over time: a time axis, one or two value axes with their units, and several series, drawn by
// the windowed module in the palette's colours (light or dark). The data are plain values here; the view repaints at
// most twice a second however often they change. The same data drawn small are a trace (a sensor card's last
// seconds): fewer ticks, the legend on one short line.
#pragma once

#include "UIColor.h"
#include "UIView.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

enum class UIPlotAxisSide { Left, Right };

// How the time axis is labelled: seconds before its end ("−30 s" … "now"), or time since its start ("0", "30 min",
// "1 h").
enum class UIPlotTimeLabels { BeforeEnd, SinceStart };

struct UIPlotPoint {
    double time = 0;  // seconds, on the same clock as the axis' span
    double value = 0; // in the unit of the series' axis; not a number breaks the line
    // Two gaps at one time are the same point.
    bool operator==(const UIPlotPoint& other) const {
        return time == other.time && (value == other.value || (std::isnan(value) && std::isnan(other.value)));
    }
};

struct UIPlotSeries {
    std::string name;                // for the legend, already in the user's language
    std::optional<UIColor> color;    // nothing: the chart's own colour for this series' place, light or dark
    std::vector<UIPlotPoint> points; // by time, oldest first
    UIPlotAxisSide axis = UIPlotAxisSide::Left;
    bool operator==(const UIPlotSeries&) const = default;
};

struct UIPlotValueAxis {
    std::string unit;                       // "g", "µT", "%", "W"; shown above the axis' numbers
    std::optional<double> minimum, maximum; // a fixed range; else the data's, widened to round steps
    bool operator==(const UIPlotValueAxis&) const = default;
};

struct UIPlotData {
    std::vector<UIPlotSeries> series;
    double timeStart = 0, timeEnd = 1; // the span the time axis shows, in seconds
    UIPlotTimeLabels timeLabels = UIPlotTimeLabels::BeforeEnd;
    UIPlotValueAxis left, right; // the right axis shows only when a series uses it
    bool compact = false;        // a trace: two or three ticks per axis, a one-line legend
    bool operator==(const UIPlotData&) const = default;
};

// Round steps for an axis: the first tick, the step and the count, covering [low, high] with about `wanted` steps
// of 1, 2 or 5 times a power of ten. A span of zero is widened around its value.
struct UIPlotTicks {
    double first = 0, step = 1;
    int count = 0;
    double last() const { return first + step * (count - 1); }
};
UIPlotTicks plotTicks(double low, double high, int wanted);

// A round step for a time axis spanning `span` seconds in about `wanted` steps: 1, 2, 5, 10, 15 or 30 seconds or
// minutes, or 1, 2, 3, 6 or 12 hours, or whole days.
double plotTimeStep(double span, int wanted);

// The label of a tick of the time axis, in the user's language: "−30 s", "−2 min", "now" (BeforeEnd, seconds
// before the end) or "0", "90 s", "30 min", "1.5 h" (SinceStart, seconds since the start). step chooses the unit.
std::string plotTimeLabel(double seconds, double step, UIPlotTimeLabels labels);
// A value axis' number with as many decimals as its step needs ("0.5", "-2", "1013.25").
std::string plotValueLabel(double value, double step);

class UIPlotView : public UIView {
public:
    UIPlotView();
    // Shown at the next repaint, at most twice a second (a change within half a second of the last repaint waits
    // for the rest of it).
    void setData(UIPlotData data);
    const UIPlotData& data() const { return data_; }

    // At most this often, in seconds.
    static constexpr double kMinimumRepaintInterval = 0.5;

private:
    UIPlotData data_;
};
