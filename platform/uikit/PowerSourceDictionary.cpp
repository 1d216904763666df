// Kernel units to registry units, and the dictionary made of them. Capacities the driver gives as energy (µWh)
// are turned into charge with the design minimum voltage, else the present voltage.
#include "PowerSourceDictionary.h"

#include "corefoundation/CFDictionary.h"
#include "corefoundation/CFNumber.h"
#include "corefoundation/CFString.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

std::optional<long long> positive(const std::optional<long long>& value) {
    if (value && *value > 0) return value;
    return std::nullopt;
}

// mAh from µAh, or from µWh at the given µV.
std::optional<long long> milliampHours(const std::optional<long long>& charge, const std::optional<long long>& energy,
                                       const std::optional<long long>& microvolts) {
    if (charge) return *charge / 1000;
    if (energy && microvolts) return static_cast<long long>(std::llround(static_cast<double>(*energy) * 1000.0 / *microvolts));
    return std::nullopt;
}

std::string lowercase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

std::string adapterDescription(const AdapterReading& adapter) {
    struct TypeName {
        const char* kernelType;
        const char* description;
    };
    static const TypeName kTypes[] = {
        {"Mains", "ac"}, {"USB_PD", "usb pd"}, {"USB_PD_DRP", "usb pd"}, {"USB_C", "usb type-c"}, {"Wireless", "wireless"},
    };
    for (const auto& t : kTypes) {
        if (adapter.type == t.kernelType) return t.description;
    }
    if (adapter.type == "USB") {
        if (!adapter.usbType) return "usb";
        const std::string selected = *adapter.usbType;
        if (selected == "PD" || selected == "PD_PPS" || selected == "PD_DRP") return "usb pd";
        if (selected == "C") return "usb type-c";
        return "usb " + lowercase(selected);
    }
    return lowercase(adapter.type);
}

std::optional<PowerSourceFigures> powerSourceFigures(const PowerSupplySnapshot& snapshot) {
    if (!snapshot.battery) return std::nullopt;
    const BatteryReading& battery = *snapshot.battery;
    PowerSourceFigures figures;

    const auto conversionVoltage = positive(battery.voltageMinDesign) ? positive(battery.voltageMinDesign)
                                                                      : positive(battery.voltageNow);
    figures.rawCurrentCapacity = milliampHours(battery.chargeNow, battery.energyNow, conversionVoltage);
    figures.rawMaxCapacity = milliampHours(battery.chargeFull, battery.energyFull, conversionVoltage);
    figures.designCapacity = milliampHours(battery.chargeFullDesign, battery.energyFullDesign, conversionVoltage);

    // Drivers differ in the sign of current_now. While discharging the registry's current is negative whatever
    // the driver says; otherwise the driver's own sign stands, so a gauge that sees current leave a full or
    // charging battery is shown as it is. The reader keeps the figures within ±2^40, so nothing here overflows.
    std::optional<long long> milliamps;
    if (battery.currentNow) {
        milliamps = *battery.currentNow / 1000;
    } else if (battery.powerNow && positive(battery.voltageNow)) {
        milliamps = static_cast<long long>(
            std::llround(static_cast<double>(*battery.powerNow) * 1000.0 / *battery.voltageNow));
    }
    if (milliamps) figures.amperage = battery.status == "Discharging" ? -std::llabs(*milliamps) : *milliamps;

    if (battery.voltageNow) figures.voltage = *battery.voltageNow / 1000;
    figures.cycleCount = battery.cycleCount;
    if (battery.temp) figures.temperature = *battery.temp * 10;

    const auto& adapter = snapshot.adapter;
    if (adapter && adapter->online) {
        figures.adapterDescription = adapterDescription(*adapter);
        // The power in use; else the negotiated voltage times the operating current, else times the maximum.
        std::optional<double> watts;
        if (adapter->powerNow && *adapter->powerNow > 0) {
            watts = static_cast<double>(*adapter->powerNow) / 1e6;
        } else if (positive(adapter->voltageNow) && positive(adapter->currentNow)) {
            watts = static_cast<double>(*adapter->voltageNow) * static_cast<double>(*adapter->currentNow) / 1e12;
        } else if (positive(adapter->voltageNow) && positive(adapter->currentMax)) {
            watts = static_cast<double>(*adapter->voltageNow) * static_cast<double>(*adapter->currentMax) / 1e12;
        }
        if (watts) figures.adapterWatts = std::llround(*watts);
    } else {
        figures.adapterDescription = "batt";
    }
    return figures;
}

namespace {

// Keys and values gathered, then one immutable dictionary; every value is released once the dictionary holds it.
class DictionaryBuilder {
public:
    explicit DictionaryBuilder(CFAllocatorRef allocator) : allocator_(allocator) {}
    ~DictionaryBuilder() {
        for (CFTypeRef value : values_) CFRelease(value);
    }
    DictionaryBuilder(const DictionaryBuilder&) = delete;
    DictionaryBuilder& operator=(const DictionaryBuilder&) = delete;

    void add(CFStringRef key, CFTypeRef value) {
        if (!value) return;
        keys_.push_back(key);
        values_.push_back(value);
    }
    void addNumber(CFStringRef key, const std::optional<long long>& number) {
        if (!number) return;
        const long long value = *number;
        add(key, CFNumberCreate(allocator_, kCFNumberLongLongType, &value));
    }
    void addString(CFStringRef key, const std::string& text) {
        add(key, CFStringCreateWithCString(allocator_, text.c_str(), kCFStringEncodingUTF8));
    }
    CFDictionaryRef create() {
        return CFDictionaryCreate(allocator_, keys_.data(), values_.data(), static_cast<CFIndex>(keys_.size()),
                                  &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    }

private:
    CFAllocatorRef allocator_;
    std::vector<const void*> keys_;
    std::vector<const void*> values_;
};

} // namespace

CFDictionaryRef createPowerSourceDictionary(CFAllocatorRef allocator, const PowerSupplySnapshot& snapshot) {
    const auto figures = powerSourceFigures(snapshot);
    if (!figures) return nullptr;

    DictionaryBuilder adapter(allocator);
    adapter.addString(CFSTR("Description"), figures->adapterDescription);
    adapter.addNumber(CFSTR("Watts"), figures->adapterWatts);

    DictionaryBuilder record(allocator);
    record.addString(CFSTR("IOClass"), kPowerSourceIOClass);
    record.addNumber(CFSTR("AppleRawCurrentCapacity"), figures->rawCurrentCapacity);
    record.addNumber(CFSTR("AppleRawMaxCapacity"), figures->rawMaxCapacity);
    record.addNumber(CFSTR("DesignCapacity"), figures->designCapacity);
    record.addNumber(CFSTR("InstantAmperage"), figures->amperage);
    record.addNumber(CFSTR("Amperage"), figures->amperage);
    record.addNumber(CFSTR("Voltage"), figures->voltage);
    record.addNumber(CFSTR("CycleCount"), figures->cycleCount);
    record.addNumber(CFSTR("Temperature"), figures->temperature);
    record.add(CFSTR("AdapterDetails"), adapter.create());
    return record.create();
}
