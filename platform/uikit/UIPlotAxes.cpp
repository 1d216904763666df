// The arithmetic of a chart's axes, without a toolkit: round steps for the ticks and the texts of their labels.
#include "UIPlotView.h"

#include "foundation/NSBundle.h"

#include <cmath>
#include <cstdio>

UIPlotTicks plotTicks(double low, double high, int wanted) {
    if (!std::isfinite(low) || !std::isfinite(high)) low = 0, high = 1;
    if (low > high) std::swap(low, high);
    if (high - low < 1e-12 * std::max(1.0, std::abs(low))) {
        // A flat line: a span around it, so that it draws in the middle.
        const double half = low == 0 ? 1 : std::abs(low) * 0.1;
        low -= half;
        high += half;
    }
    wanted = std::max(wanted, 1);
    const double rough = (high - low) / wanted;
    const double magnitude = std::pow(10, std::floor(std::log10(rough)));
    double step = magnitude * 10;
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * magnitude >= rough * 0.999) {
            step = factor * magnitude;
            break;
        }
    }
    UIPlotTicks ticks;
    ticks.step = step;
    ticks.first = std::floor(low / step + 1e-9) * step;
    const double last = std::ceil(high / step - 1e-9) * step;
    ticks.count = static_cast<int>(std::lround((last - ticks.first) / step)) + 1;
    return ticks;
}

double plotTimeStep(double span, int wanted) {
    static constexpr double kSteps[] = {1,   2,   5,    10,   15,   30,    60,    120,   300,
                                        600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
    const double rough = (std::isfinite(span) && span > 0 ? span : 1) / std::max(wanted, 1);
    for (const double step : kSteps)
        if (step >= rough * 0.999) return step;
    return std::ceil(rough / 86400) * 86400;
}

namespace {

int decimalsFor(double step) {
    if (!(step > 0) || !std::isfinite(step)) return 0;
    const double exponent = std::floor(std::log10(step) + 1e-9);
    // 0.25 needs two decimals though its power of ten says one.
    int decimals = std::max(0, static_cast<int>(-exponent));
    const double scaled = step * std::pow(10, decimals);
    if (std::abs(scaled - std::round(scaled)) > 1e-6) ++decimals;
    return std::min(decimals, 6);
}

std::string number(double value, int decimals) {
    if (std::abs(value) < 0.5 * std::pow(10, -decimals)) value = 0; // no "-0"
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

} // namespace

std::string plotValueLabel(double value, double step) { return number(value, decimalsFor(step)); }

std::string plotTimeLabel(double seconds, double step, UIPlotTimeLabels labels) {
    const bool before = labels == UIPlotTimeLabels::BeforeEnd;
    if (std::abs(seconds) < 1e-9) return before ? NSLocalizedString("now") : "0";
    // The unit follows the step, so that one axis speaks one unit.
    double amount = seconds;
    const char* unit = "s";
    if (std::abs(step) >= 3600 - 1e-9) {
        amount /= 3600;
        unit = "h";
        step /= 3600;
    } else if (std::abs(step) >= 60 - 1e-9) {
        amount /= 60;
        unit = "min";
        step /= 60;
    }
    const std::string text = number(amount, decimalsFor(step)) + " " + unit;
    return before ? "\u2212" + text : text; // a minus sign, not a hyphen
}
