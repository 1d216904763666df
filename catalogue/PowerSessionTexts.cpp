// Display texts of the power session, through the string table of the user's language.
#include "PowerSessionTexts.h"

#include "foundation/NSBundle.h"
#include "foundation/NSString.h"

#include <cmath>

// Below ten watts in size one decimal is kept, from ten on none; fabs makes a discharge round the
// same way, so -4.56 gives "-4.6" and 12.4 gives "12".
std::string wattsText(double watts) {
    return NSString::stringWithFormat(std::fabs(watts) < 10 ? "%.1f" : "%.0f", watts);
}

std::string durationText(double seconds) {
    // Negative durations count as zero, and seconds round to the nearest minute: 7530 s is 125.5
    // min, which llround makes 126, shown as "2 h 06 min".
    const long long minutes = std::llround(std::max(0.0, seconds) / 60);
    if (minutes < 60) return NSString::stringWithFormat(NSLocalizedString("%@ min"), std::to_string(minutes));
    return NSString::stringWithFormat(NSLocalizedString("%@ h %@ min"), std::to_string(minutes / 60),
                                      NSString::stringWithFormat("%02lld", minutes % 60));
}

std::string rateText(const BatteryEstimate& estimate) {
    std::string text;
    // The percent rate carries its own sign through %+; the watts get a "+" only when above zero,
    // so a rate of exactly zero shows "0.0 W" unsigned. Both parts are joined with ", ".
    if (estimate.ratePercentPerHour) text = NSString::stringWithFormat("%+.1f %%/h", *estimate.ratePercentPerHour);
    if (estimate.rateWatts) {
        if (!text.empty()) text += ", ";
        text += (*estimate.rateWatts > 0 ? "+" : "") + wattsText(*estimate.rateWatts) + " W";
    }
    return text;
}

std::string chargerVerdictText(const ChargerVerdict& verdict) {
    // The delivered power is preferred and the battery's own power is the fallback, but a slow
    // verdict always quotes the battery's power.
    const double shown = verdict.deliveredW.value_or(verdict.batteryW);
    if (verdict.slow) {
        if (verdict.adapter.empty())
            return NSString::stringWithFormat(NSLocalizedString("Charging slowly: %@ W; try another charger or cable"),
                                              wattsText(verdict.batteryW));
        return NSString::stringWithFormat(
            NSLocalizedString("Charging slowly: %@ W from %@; try another charger or cable"),
            wattsText(verdict.batteryW), verdict.adapter);
    }
    if (verdict.ratingW)
        return NSString::stringWithFormat(NSLocalizedString("Charging at %@ W of %@ W"), wattsText(shown),
                                          wattsText(*verdict.ratingW));
    return NSString::stringWithFormat(NSLocalizedString("Charging at %@ W"), wattsText(shown));
}

std::string timeLeftText(const BatteryEstimate& estimate) {
    // When both estimates are present, the time to full wins over the time to empty.
    if (estimate.secondsToFull)
        return NSString::stringWithFormat(NSLocalizedString("Full in %@"), durationText(*estimate.secondsToFull));
    if (estimate.secondsToEmpty)
        return NSString::stringWithFormat(NSLocalizedString("Empty in %@"), durationText(*estimate.secondsToEmpty));
    return {};
}

std::string healthText(const BatteryTrack& track, const BatteryEstimate& estimate) {
    if (!estimate.healthPercent) return {};
    const auto& f = track.facts;
    const bool energy = f.energyFullWh && f.energyDesignWh;
    // Energy figures are used only when both full and design Wh are known; otherwise the charge
    // figures are used, and a missing one prints as "0.0".
    const double full = energy ? *f.energyFullWh : f.chargeFullAh.value_or(0);
    const double design = energy ? *f.energyDesignWh : f.chargeDesignAh.value_or(0);
    return NSString::stringWithFormat(
        NSLocalizedString("Health %@ %% (%@ of %@ %@)"), NSString::stringWithFormat("%.1f", *estimate.healthPercent),
        NSString::stringWithFormat("%.1f", full), NSString::stringWithFormat("%.1f", design), energy ? "Wh" : "Ah");
}
