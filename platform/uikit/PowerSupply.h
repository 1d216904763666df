// The power-supply class (/sys/class/power_supply under the device root): the system battery and the adapter.
// Parsing is separate from reading so that tests feed attribute values directly.
// Kernel ABI: Documentation/ABI/testing/sysfs-class-power
//   (https://www.kernel.org/doc/Documentation/ABI/testing/sysfs-class-power)
#pragma once

#include "UIDevice.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// One supply's attributes, as read (file name -> first line).
using PowerSupplyAttributes = std::map<std::string, std::string, std::less<>>;

struct BatteryReading {
    std::string name;                   // "BAT0"
    std::optional<int> capacityPercent; // 0-100; absent when missing or out of range
    std::string status;                 // "Charging", "Discharging", "Full", "Not charging", "Unknown", ...
    bool present = true;
    // Raw figures in the kernel's units (µAh, µWh, µV, µA, µW, tenths of °C), each absent when the driver lacks it.
    std::optional<long long> chargeNow, chargeFull, chargeFullDesign;
    std::optional<long long> energyNow, energyFull, energyFullDesign;
    std::optional<long long> voltageNow, voltageMinDesign, currentNow, powerNow, cycleCount, temp;
    std::optional<long long> constantChargeCurrentMax; // µA: the most the charger feeds this battery
};

struct AdapterReading {
    std::string name;                   // "AC", "ucsi-source-psy-USBC000:001", "axp20x-usb"
    std::string type;                   // "Mains", "USB", ...
    std::optional<std::string> usbType; // the selected entry of usb_type ("[PD]" -> "PD")
    bool online = false;
    std::optional<long long> voltageNow, currentMax, currentNow, powerNow; // µV, µA, µA, µW
    // µV, µA: the contract's highest voltage, and the current the supply lets in.
    std::optional<long long> voltageMax, inputCurrentLimit;
};

struct PowerSupplySnapshot {
    std::optional<BatteryReading> battery; // the first system battery (scope not "Device")
    std::optional<AdapterReading> adapter; // the first online adapter, else the first adapter
};

// A system battery (type "Battery", scope not "Device": a mouse's or headset's battery is not the machine's);
// nothing for any other supply.
std::optional<BatteryReading> parseBattery(const std::string& name, const PowerSupplyAttributes& attributes);
// A supply that powers the machine from outside (type "Mains", "USB", "Wireless", the older "USB_*" kinds),
// scope not "Device"; nothing for batteries and anything else.
std::optional<AdapterReading> parseAdapter(const std::string& name, const PowerSupplyAttributes& attributes);
// The attributes the parsers know (a fixed list, so that a driver's slow or odd files are not touched).
PowerSupplyAttributes readPowerSupplyAttributes(const std::filesystem::path& supplyDirectory);
// Walks the class directory under the device root (through readEachPowerSupply, so it shares that scan).
PowerSupplySnapshot readPowerSupplies();

// Every system battery and every adapter, each in name order (the session recorder follows them all).
struct PowerSupplyList {
    std::vector<BatteryReading> batteries;
    std::vector<AdapterReading> adapters;
};
// One scan of the class directory: once per host::ReadOnceScope, afresh at every call outside one.
PowerSupplyList readEachPowerSupply();

// The platform's battery level (0 to 1 in hundredths; -1 without a present battery or a capacity reading) and
// state from one snapshot. Whether monitoring is on is the caller's business.
float batteryLevelFrom(const PowerSupplySnapshot& snapshot);
UIDeviceBatteryState batteryStateFrom(const PowerSupplySnapshot& snapshot);
