// The last seconds of one sensor card's readings (up to three axes), kept for the small chart under the card, and
// that chart's data. Plain data on the main thread; readings older than the span are let go as new ones come.
#pragma once

#include "uikit/UIPlotView.h"

#include <array>
#include <deque>
#include <string>
#include <vector>

class SensorTrace {
public:
    static constexpr double kSpan = 30; // seconds shown
    // More readings than any source gives in the span (200 a second): the bound on memory whatever the clock does.
    static constexpr size_t kMostReadings = 6000;

    // One series per name (at most three), in the unit given.
    SensorTrace(std::vector<std::string> names, std::string unit);

    // A reading at `time` (seconds of a monotonic clock), one value per series; a reading older than the newest is
    // ignored.
    void add(double time, const std::array<double, 3>& values);
    bool empty() const { return readings_.empty(); }
    // How many readings were ever added: tells whether the trace changed since it was last drawn.
    unsigned long added() const { return added_; }
    size_t size() const { return readings_.size(); }

    // The compact chart of the span that ends at `now`.
    UIPlotData plot(double now) const;

private:
    struct Reading {
        double time;
        std::array<double, 3> values;
    };
    std::vector<std::string> names_;
    std::string unit_;
    std::deque<Reading> readings_;
    unsigned long added_ = 0;
};
