// Holds the repaints of one card of the sensor page to its update rate: the first change after a quiet interval
// shows at once; changes that come sooner wait for the interval's end, and one repaint then shows the newest of
// them. Plain arithmetic on times the caller gives (seconds of one monotonic clock), main thread only.
#pragma once

#include <optional>

class RepaintPacer {
public:
    explicit RepaintPacer(double minimumInterval = 0) : interval_(minimumInterval) {}

    // A change at `now`: 0 to show it now, else the seconds to wait before showing it; nothing when a repaint is
    // already waiting (that one shows this change too).
    std::optional<double> changed(double now);
    // A repaint happened at `now` (at once, or the one that waited).
    void shown(double now);

    double interval() const { return interval_; }
    bool waiting() const { return waiting_; }

private:
    double interval_;
    std::optional<double> lastShown_;
    bool waiting_ = false;
};
