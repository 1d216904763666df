// The power source's registry dictionary, built from the power-supply readings: the battery's raw capacities,
// current, voltage, cycle count and temperature in the units of the registry (mAh, mA, mV, hundredths of a
// degree), and the adapter's details. Every object of it is made with the given allocator; an attribute the
// driver lacks is left out rather than written as 0.
#pragma once

#include <optional>
#include <string>

#include "PowerSupply.h"
#include "corefoundation/CFBase.h"

// The charger driver's name under "IOClass".
inline constexpr const char* kPowerSourceIOClass = "AppleARMPMUCharger";

// The figures of the dictionary, in registry units, before they become objects (tests read them directly).
struct PowerSourceFigures {
    std::optional<long long> rawCurrentCapacity, rawMaxCapacity, designCapacity; // mAh
    std::optional<long long> amperage;                                           // mA, negative while discharging
    std::optional<long long> voltage;                                            // mV
    std::optional<long long> cycleCount;
    std::optional<long long> temperature;                                        // hundredths of °C
    std::string adapterDescription;                                              // "batt" without an adapter online
    std::optional<long long> adapterWatts;
};

// Nothing without a battery.
std::optional<PowerSourceFigures> powerSourceFigures(const PowerSupplySnapshot& snapshot);
// "ac", "usb pd", "usb type-c", "usb dcp", ... for an online adapter.
std::string adapterDescription(const AdapterReading& adapter);

// Null without a battery (or when the allocator gives no memory). The caller releases the dictionary.
CFDictionaryRef createPowerSourceDictionary(CFAllocatorRef allocator, const PowerSupplySnapshot& snapshot);
