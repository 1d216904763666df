// The power-supply class of the Linux kernel: which supplies are the machine's battery and its adapters, and what
// they report. Kernel ABI: https://www.kernel.org/doc/Documentation/ABI/testing/sysfs-class-power
//
// Only the attributes below are read, each at most once per snapshot; a driver that lacks one simply leaves that
// figure absent. A missing, empty or garbled file is "no reading", never an error.
#include "PowerSupply.h"

#include "host/ReadOnce.h"

#include "host/DeviceRoot.h"
#include "host/DebugLog.h"
#include "host/Numbers.h"

#include <algorithm>
#include <string_view>

namespace {

// Exactly the names the parsers below look at: every name read costs a file read on every scan.
constexpr const char* kAttributes[] = {
    "type",
    "scope",
    "present",
    "status",
    "capacity",
    "online",
    "usb_type",
    "charge_now",
    "charge_full",
    "charge_full_design",
    "energy_now",
    "energy_full",
    "energy_full_design",
    "voltage_now",
    "voltage_min_design",
    "current_now",
    "current_max",
    "power_now",
    "cycle_count",
    "temp",
    "voltage_max",
    "input_current_limit",
    "constant_charge_current_max",
};

std::optional<std::string_view> attribute(const PowerSupplyAttributes& attributes, std::string_view name) {
    const auto found = attributes.find(name);
    if (found == attributes.end()) return std::nullopt;
    std::string_view value = found->second;
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\n'))
        value.remove_suffix(1);
    if (value.empty()) return std::nullopt;
    return value;
}

std::optional<long long> number(const PowerSupplyAttributes& attributes, std::string_view name) {
    const auto text = attribute(attributes, name);
    if (!text) return std::nullopt;
    return host::parseWholeNumber<long long>(*text);
}

// What a quantity of a battery or adapter can physically be. A figure outside is a broken driver or a hostile
// tree, and is treated as not reported; within these bounds every later conversion stays far from overflow.
constexpr long long kMaxMagnitude = 1ll << 40; // µAh, µWh, µV, µA, µW: a million times any real battery
constexpr long long kMinTenthsCelsius = -2731; // absolute zero
constexpr long long kMaxTenthsCelsius = 10000; // 1000 °C

std::optional<long long> within(std::optional<long long> value, long long low, long long high) {
    if (value && (*value < low || *value > high)) return std::nullopt;
    return value;
}
// Capacities, voltages, counts: never negative.
std::optional<long long> amount(const PowerSupplyAttributes& attributes, std::string_view name) {
    return within(number(attributes, name), 0, kMaxMagnitude);
}
// Currents and powers: the sign is the driver's direction.
std::optional<long long> flow(const PowerSupplyAttributes& attributes, std::string_view name) {
    return within(number(attributes, name), -kMaxMagnitude, kMaxMagnitude);
}

bool isDeviceScope(const PowerSupplyAttributes& attributes) { return attribute(attributes, "scope") == "Device"; }

bool isAdapterType(std::string_view type) {
    return type == "Mains" || type == "USB" || type == "Wireless" || type.substr(0, 4) == "USB_";
}

// "[C] PD PD_PPS" -> "C"; a single plain value is itself; a list without a choice selects nothing.
std::optional<std::string> selectedUsbType(std::string_view text) {
    const auto open = text.find('[');
    if (open != std::string_view::npos) {
        const auto close = text.find(']', open + 1);
        if (close == std::string_view::npos || close == open + 1) return std::nullopt;
        return std::string(text.substr(open + 1, close - open - 1));
    }
    if (text.find(' ') != std::string_view::npos) return std::nullopt;
    return std::string(text);
}

} // namespace

std::optional<BatteryReading> parseBattery(const std::string& name, const PowerSupplyAttributes& attributes) {
    if (attribute(attributes, "type") != "Battery" || isDeviceScope(attributes)) return std::nullopt;
    BatteryReading reading;
    reading.name = name;
    if (const auto capacity = number(attributes, "capacity"); capacity && *capacity >= 0 && *capacity <= 100)
        reading.capacityPercent = static_cast<int>(*capacity);
    reading.status = std::string(attribute(attributes, "status").value_or(""));
    // Drivers without the attribute only register batteries that are there.
    if (const auto present = number(attributes, "present")) reading.present = *present != 0;
    reading.chargeNow = amount(attributes, "charge_now");
    reading.chargeFull = amount(attributes, "charge_full");
    reading.chargeFullDesign = amount(attributes, "charge_full_design");
    reading.energyNow = amount(attributes, "energy_now");
    reading.energyFull = amount(attributes, "energy_full");
    reading.energyFullDesign = amount(attributes, "energy_full_design");
    reading.voltageNow = amount(attributes, "voltage_now");
    reading.voltageMinDesign = amount(attributes, "voltage_min_design");
    reading.currentNow = flow(attributes, "current_now");
    reading.powerNow = flow(attributes, "power_now");
    reading.cycleCount = amount(attributes, "cycle_count");
    reading.temp = within(number(attributes, "temp"), kMinTenthsCelsius, kMaxTenthsCelsius);
    reading.constantChargeCurrentMax = amount(attributes, "constant_charge_current_max");
    return reading;
}

std::optional<AdapterReading> parseAdapter(const std::string& name, const PowerSupplyAttributes& attributes) {
    const auto type = attribute(attributes, "type");
    if (!type || !isAdapterType(*type) || isDeviceScope(attributes)) return std::nullopt;
    AdapterReading reading;
    reading.name = name;
    reading.type = std::string(*type);
    if (const auto usbType = attribute(attributes, "usb_type")) reading.usbType = selectedUsbType(*usbType);
    // 1 is a fixed supply, 2 a programmable one (USB PD); both are plugged in.
    reading.online = number(attributes, "online").value_or(0) > 0;
    reading.voltageNow = amount(attributes, "voltage_now");
    reading.currentMax = amount(attributes, "current_max");
    reading.currentNow = flow(attributes, "current_now");
    reading.powerNow = flow(attributes, "power_now");
    reading.voltageMax = amount(attributes, "voltage_max");
    reading.inputCurrentLimit = amount(attributes, "input_current_limit");
    return reading;
}

PowerSupplyAttributes readPowerSupplyAttributes(const std::filesystem::path& supplyDirectory) {
    // One listing, then only the known attributes the driver offers: most supplies have a handful of the names,
    // and a name that is not there would cost a failed open each. The files themselves are still read one by one,
    // because each changes on its own.
    return host::readDirectoryAttributes(supplyDirectory, kAttributes);
}

namespace {

// On the debug channel: why a supply gives no reading, or only part of one. The parsers above stay silent (tests
// feed them garbage by the table); this looks at the same attributes again, and only when the channel is on.
void explainSupply(const std::string& name, const PowerSupplyAttributes& attributes) {
    const auto type = attribute(attributes, "type");
    std::string skipped;
    if (!type)
        skipped = "no type attribute";
    else if (*type != "Battery" && !isAdapterType(*type))
        skipped = "type \"" + std::string(*type) + "\"";
    else if (isDeviceScope(attributes))
        skipped = "device scope";
    if (!skipped.empty()) {
        debugLogLine("power supply " + name + ": " + skipped + ", skipped");
        return;
    }
    const bool battery = *type == "Battery";
    if (battery && number(attributes, "present") == 0) debugLogLine("Battery \"" + name + "\": not present");
    // Every other attribute holds a number.
    constexpr std::string_view kTextAttributes[] = {"type", "scope", "status", "usb_type"};
    for (const std::string_view attributeName : kAttributes) {
        if (std::find(std::begin(kTextAttributes), std::end(kTextAttributes), attributeName) !=
            std::end(kTextAttributes))
            continue;
        const auto text = attribute(attributes, attributeName);
        if (text && !number(attributes, attributeName))
            debugLogLine("power supply " + name + ": " + std::string(attributeName) + " \"" + std::string(*text) +
                         "\" is not a number");
    }
}

// The class's supplies, in name order (BAT0 before BAT1, whatever order the directory lists them in).
std::vector<std::filesystem::path> supplyDirectories() {
    const auto classDirectory = host::underRoot("/sys/class/power_supply");
    std::vector<std::filesystem::path> supplies;
    // Class entries are links to directories; anything else lists as empty, so it has no attributes and is no
    // supply.
    for (const auto& name : host::deviceDirectoryEntries(classDirectory)) supplies.push_back(classDirectory / name);
    std::sort(supplies.begin(), supplies.end());
    if (supplies.empty()) debugLog([] { return "power supplies: /sys/class/power_supply lists none"; });
    return supplies;
}

// One walk of the class directory: every system battery and adapter.
PowerSupplyList scanEachPowerSupply() {
    PowerSupplyList list;
    for (const auto& supply : supplyDirectories()) {
        const auto name = supply.filename().string();
        const auto attributes = readPowerSupplyAttributes(supply);
        if (debugLoggingEnabled()) explainSupply(name, attributes);
        if (auto battery = parseBattery(name, attributes))
            list.batteries.push_back(std::move(*battery));
        else if (auto adapter = parseAdapter(name, attributes))
            list.adapters.push_back(std::move(*adapter));
    }
    return list;
}

} // namespace

PowerSupplyList readEachPowerSupply() {
    static const char key = 0;
    return host::ReadOnceScope::reading<PowerSupplyList>(&key, scanEachPowerSupply);
}

PowerSupplySnapshot readPowerSupplies() {
    // From the same scan as the list, so that inside a scope the session recorder and the battery rows share it.
    const PowerSupplyList list = readEachPowerSupply();
    PowerSupplySnapshot snapshot;
    for (const auto& battery : list.batteries) {
        if (!snapshot.battery || (!snapshot.battery->present && battery.present)) snapshot.battery = battery;
    }
    for (const auto& adapter : list.adapters) {
        if (!snapshot.adapter || (!snapshot.adapter->online && adapter.online)) snapshot.adapter = adapter;
    }
    return snapshot;
}

float batteryLevelFrom(const PowerSupplySnapshot& snapshot) {
    if (!snapshot.battery || !snapshot.battery->present || !snapshot.battery->capacityPercent) return -1.0f;
    return static_cast<float>(*snapshot.battery->capacityPercent) / 100.0f;
}

UIDeviceBatteryState batteryStateFrom(const PowerSupplySnapshot& snapshot) {
    if (!snapshot.battery || !snapshot.battery->present) return UIDeviceBatteryState::Unknown;
    const auto& status = snapshot.battery->status;
    if (status == "Full") return UIDeviceBatteryState::Full;
    if (status == "Charging") return UIDeviceBatteryState::Charging;
    if (status == "Discharging") return UIDeviceBatteryState::Unplugged;
    if (status == "Not charging") {
        // The kernel says "Not charging" when external power is there but the battery takes no charge: it is held
        // at a charge limit, or the charger paused. That is not "unplugged", and "charging" would claim a charge
        // that is not happening; the platform's "full" (plugged in, taking no more) is what it means. Some
        // firmware says it on battery power too, so an adapter that is known to be off-line wins.
        if (snapshot.adapter && !snapshot.adapter->online) return UIDeviceBatteryState::Unplugged;
        return UIDeviceBatteryState::Full;
    }
    return UIDeviceBatteryState::Unknown;
}
