// The power session's figures as display texts, in the user's language. Made here, once, for the Battery page and
// the command line's summary; nothing downstream formats them again.
#pragma once

#include "PowerSession.h"

#include <string>

// "4.6" below ten watts, "41" from ten on.
std::string wattsText(double watts);
// "2 h 05 min", "45 min".
std::string durationText(double seconds);
// "−12.3 %/h, −5.1 W"; empty without a rate.
std::string rateText(const BatteryEstimate& estimate);
// "Charging at 41 W of 65 W", "Charging slowly: 4.6 W from axp20x-usb; try another charger or cable".
std::string chargerVerdictText(const ChargerVerdict& verdict);
// "Full in 1 h 20 min", "Empty in 3 h 10 min"; empty while no estimate is shown.
std::string timeLeftText(const BatteryEstimate& estimate);
// "Health 99.7 % (47.4 of 47.5 Wh)"; empty without both capacities.
std::string healthText(const BatteryTrack& track, const BatteryEstimate& estimate);
