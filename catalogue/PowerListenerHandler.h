// The battery detail values that the power-source handler derives from a captured power-source record, as
// finished display texts in the order they are applied to the catalogue.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "TypedValue.h"
#include "corefoundation/CFBase.h"

struct BatteryDetailValue {
    const char* key;
    std::optional<std::string> value;
    TypedValue data; // the figure behind value, in the unit of the key's report schema
    bool display;
    bool report;
};

// A null record, or one without some or all entries, is handled: a value whose figure is missing is absent and
// its row hidden (display and report false), never a made-up 0.
std::vector<BatteryDetailValue> batteryDetailValues(CFDictionaryRef record, bool usesMetricSystem);

// "usb pd" -> "USB Pd": every word's first letter upper case and the rest lower case, then "Usb" -> "USB".
std::string adapterTypeTitle(const std::string& description);
