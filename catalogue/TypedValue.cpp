// Typed values from the texts the device database stores (figures in a fixed unit per key, "Yes" and "No").
#include "TypedValue.h"

#include <charconv>
#include <cmath>

std::optional<double> leadingFigure(std::string_view text) {
    double figure = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), figure);
    if (error != std::errc() || end == text.data() || !std::isfinite(figure)) return std::nullopt;
    return figure;
}

TypedValue scaledFigure(const std::optional<std::string>& text, double multiplier, double divisor, bool integral) {
    if (!text) return {};
    const auto figure = leadingFigure(*text);
    if (!figure) return {};
    const double scaled = *figure * multiplier / divisor;
    if (integral) {
        if (std::fabs(scaled) > 9.0e15) return {};
        return static_cast<int64_t>(std::llround(scaled));
    }
    // Twelve significant digits, so that a scaled figure reads as the stored one did (5.95 in is 0.15113 m, not
    // 0.15113000000000001 m); std::to_chars and std::from_chars never look at the locale.
    char digits[32];
    const auto written = std::to_chars(digits, digits + sizeof digits, scaled, std::chars_format::general, 12);
    double rounded = scaled;
    std::from_chars(digits, written.ptr, rounded);
    return rounded;
}

TypedValue batteryPercentData(float level) {
    if (level < 0.0f || !std::isfinite(level)) return {};
    return static_cast<int64_t>(std::round(level * 100.0f));
}

TypedValue storedTruth(const std::optional<std::string>& text) {
    if (!text || text->empty()) return {};
    if (*text == "No" || *text == "None") return false;
    return true;
}
