// The pacing of a card's repaints: when a change may show.
#include "RepaintPacer.h"

std::optional<double> RepaintPacer::changed(double now) {
    if (waiting_) return std::nullopt;
    // A clock that went backwards (or a first change) shows at once rather than waiting an unknown time.
    if (!lastShown_ || now < *lastShown_ || now - *lastShown_ >= interval_) return 0.0;
    waiting_ = true;
    return interval_ - (now - *lastShown_);
}

void RepaintPacer::shown(double now) {
    lastShown_ = now;
    waiting_ = false;
}
