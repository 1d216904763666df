// The power-source handler: decodes the record that the power-source listener captured into the Battery Details
// rows, then queues one redraw.
#include "InfoCatalogue.h"
#include "PowerListenerHandler.h"
#include "PowerSession.h"

#include "corefoundation/CFDictionary.h"
#include "corefoundation/CFNumber.h"
#include "corefoundation/CFString.h"
#include "dispatch/dispatch.h"
#include "foundation/NSLocale.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSString.h"

#include <any>
#include <cctype>
#include <algorithm>
#include <cmath>

namespace {

CFTypeRef recordEntry(CFDictionaryRef record, CFStringRef key) {
    return record ? CFDictionaryGetValue(record, key) : nullptr;
}

bool isNumber(CFTypeRef value) { return value && CFGetTypeID(value) == CFNumberGetTypeID(); }

// A number of the record in the given precision. A missing entry (or one that is not a number, or not finite) is a
// figure the hardware did not report: it stays absent rather than reading as 0, which a user would take for a reading.
template <typename Number, CFNumberType kType>
std::optional<Number> numberEntry(CFDictionaryRef record, CFStringRef key) {
    CFTypeRef value = recordEntry(record, key);
    if (!isNumber(value)) return std::nullopt;
    Number number = 0;
    CFNumberGetValue(static_cast<CFNumberRef>(value), kType, &number);
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

// The display texts read numbers in single precision, as they always have.
std::optional<float> floatEntry(CFDictionaryRef record, CFStringRef key) {
    return numberEntry<float, kCFNumberFloatType>(record, key);
}

// The same figure in double precision, for the typed values: 4274 mV are 4.274 V, not 4.2739999.
std::optional<double> doubleEntry(CFDictionaryRef record, CFStringRef key) {
    return numberEntry<double, kCFNumberDoubleType>(record, key);
}

// A figure divided by a power of ten (milli-units to units), or nothing.
TypedValue scaled(std::optional<double> figure, double divisor) {
    if (!figure) return {};
    return *figure / divisor;
}

// A number written out as the platform writes it ("4000", "3.5"); absent when missing.
std::optional<std::string> recordNumberText(CFDictionaryRef record, CFStringRef key) {
    CFTypeRef value = recordEntry(record, key);
    if (!isNumber(value)) return std::nullopt;
    CFStringRef description = CFCopyDescription(value);
    std::string text = CFStringGetCStringPtr(description, kCFStringEncodingUTF8);
    CFRelease(description);
    return text;
}

std::optional<std::string> stringEntry(CFDictionaryRef record, CFStringRef key) {
    CFTypeRef value = recordEntry(record, key);
    if (!value || CFGetTypeID(value) != CFStringGetTypeID()) return std::nullopt;
    return std::string(CFStringGetCStringPtr(static_cast<CFStringRef>(value), kCFStringEncodingUTF8));
}

std::optional<CFDictionaryRef> dictionaryEntry(CFDictionaryRef record, CFStringRef key) {
    CFTypeRef value = recordEntry(record, key);
    if (!value || CFGetTypeID(value) != CFDictionaryGetTypeID()) return std::nullopt;
    return static_cast<CFDictionaryRef>(value);
}

} // namespace

std::string adapterTypeTitle(const std::string& description) {
    std::string title = description;
    bool wordStart = true;
    for (char& c : title) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isspace(u)) {
            wordStart = true;
            continue;
        }
        c = static_cast<char>(wordStart ? std::toupper(u) : std::tolower(u));
        wordStart = false;
    }
    for (size_t at = title.find("Usb"); at != std::string::npos; at = title.find("Usb", at + 3)) {
        title.replace(at, 3, "USB");
    }
    return title;
}

std::vector<BatteryDetailValue> batteryDetailValues(CFDictionaryRef record, bool usesMetricSystem) {
    if (record && CFGetTypeID(record) != CFDictionaryGetTypeID()) record = nullptr;
    std::vector<BatteryDetailValue> values;

    std::optional<std::string> debugText;
    if (record) {
        CFStringRef description = CFCopyDescription(record);
        debugText = CFStringGetCStringPtr(description, kCFStringEncodingUTF8);
        CFRelease(description);
    }
    values.push_back({"batteryDebugData", debugText, debugText ? TypedValue(*debugText) : TypedValue(), false, false});

    // A row whose figure is missing gets no value and is hidden, on the page and in the report alike.
    auto add = [&values](const char* key, std::optional<std::string> text, TypedValue data) {
        const bool shown = text.has_value();
        if (!shown) data = {};
        values.push_back({key, std::move(text), std::move(data), shown, shown});
    };
    auto formatted = [](const char* format, auto... figures) -> std::optional<std::string> {
        if (!(figures && ...)) return std::nullopt;
        return NSString::stringWithFormat(format, static_cast<double>(*figures)...);
    };

    const auto design = floatEntry(record, CFSTR("DesignCapacity"));
    const auto designText = recordNumberText(record, CFSTR("DesignCapacity"));
    add("designCapacity", designText ? std::optional(NSString::stringWithFormat("%@ mAh", *designText)) : std::nullopt,
        scaled(doubleEntry(record, CFSTR("DesignCapacity")), 1000.0));

    const auto current = floatEntry(record, CFSTR("AppleRawCurrentCapacity"));
    const auto maximum = floatEntry(record, CFSTR("AppleRawMaxCapacity"));
    std::optional<float> percent;
    if (current && maximum && *maximum > 0) percent = *current / *maximum * 100.0f;
    TypedValue capacities;
    const auto remainingCharge = doubleEntry(record, CFSTR("AppleRawCurrentCapacity"));
    const auto fullCharge = doubleEntry(record, CFSTR("AppleRawMaxCapacity"));
    if (remainingCharge && fullCharge) {
        capacities = TypedFields{{"remaining", *remainingCharge / 1000.0}, {"full", *fullCharge / 1000.0}};
    }
    add("currentCapacity", formatted("%.0f / %.0f mAh (%.1f %%)", current, maximum, percent), capacities);

    // Wear needs both capacities; a battery that holds more than designed has no wear.
    std::optional<float> wear;
    if (maximum && design && *design > 0) wear = std::max(0.0f, 100.0f - 100.0f * *maximum / *design);
    if (wear && !std::isfinite(*wear)) wear.reset();
    // The typed wear is the shown one (two decimals), so that it changes exactly when the text does.
    TypedValue wearData;
    if (wear) wearData = std::round(static_cast<double>(*wear) * 100.0) / 100.0;
    add("wearLevel", formatted("%.2f %%", wear), wearData);

    add("instantAmperage", formatted("%.1f mA", floatEntry(record, CFSTR("InstantAmperage"))),
        scaled(doubleEntry(record, CFSTR("InstantAmperage")), 1000.0));
    const auto voltage = floatEntry(record, CFSTR("Voltage"));
    add("batteryVoltageDetect", formatted("%.3f V", voltage ? std::optional(*voltage / 1000.0f) : std::nullopt),
        scaled(doubleEntry(record, CFSTR("Voltage")), 1000.0));
    TypedValue cycles;
    if (const auto count = doubleEntry(record, CFSTR("CycleCount")); count && std::fabs(*count) < 9.0e15) {
        cycles = static_cast<int64_t>(*count);
    }
    add("batteryCycleCount", recordNumberText(record, CFSTR("CycleCount")), cycles);

    std::optional<std::string> temperature;
    if (const auto hundredths = floatEntry(record, CFSTR("Temperature"))) {
        const float celsius = *hundredths / 100.0f;
        temperature = usesMetricSystem
                          ? NSString::stringWithFormat("%.1f %@C", static_cast<double>(celsius), "°")
                          : NSString::stringWithFormat(
                                "%.1f %@F", static_cast<double>(static_cast<float>(celsius * 1.8 + 32)), "°");
    }
    // Degrees Celsius whatever the region shows.
    add("temperature", temperature, scaled(doubleEntry(record, CFSTR("Temperature")), 100.0));

    const auto adapter = dictionaryEntry(record, CFSTR("AdapterDetails"));
    const auto description = adapter ? stringEntry(*adapter, CFSTR("Description")) : std::nullopt;
    const bool onBattery = description == "batt";
    std::optional<std::string> adapterType;
    if (onBattery) {
        adapterType = "Operating on battery";
    } else if (description) {
        adapterType = adapterTypeTitle(*description);
    }
    add("adapterType", adapterType, adapterType ? TypedValue(*adapterType) : TypedValue());

    // On an adapter, both its watts and the current must be known; a made-up "0W" would read as a measurement.
    std::optional<std::string> adapterPower = "Not connected";
    TypedValue adapterWatts;
    if (!onBattery) {
        const auto watts = adapter ? floatEntry(*adapter, CFSTR("Watts")) : std::nullopt;
        const auto amperage = floatEntry(record, CFSTR("Amperage"));
        adapterPower.reset();
        if (watts && amperage && std::fabs(*watts) < 9.0e15f) {
            adapterPower = NSString::stringWithFormat("%ldW / %.2fA", static_cast<long>(*watts),
                                                      static_cast<double>(*amperage / 1000.0f));
            adapterWatts = static_cast<int64_t>(*watts);
        }
    }
    add("adapterPower", adapterPower, adapterWatts);
    return values;
}

void InfoCatalogue::powerListenerUpdated(const NSNotification& notification) {
    CFDictionaryRef record = nullptr;
    if (const auto* captured = std::any_cast<CFDictionaryRef>(&notification.userInfo)) record = *captured;
    // Read anew for every record, so a change of region shows from the next capture on.
    const bool metric = NSLocale::currentLocale().usesMetricSystem();
    if (powerSession) powerSession->sample(true);
    if (auto pages = detailPages()) {
        const auto details = batteryDetailValues(record, metric);
        for (const auto& detail : details) {
            modifyValue_keyToSearch_newValueForKey_DisplayThisInfo_ReportThisInfo(*pages, detail.key, detail.value,
                                                                                  detail.display, detail.report);
            modifyData_keyToSearch_newDataForKey(*pages, detail.key, detail.data);
        }
        // These rows are the handler's own: one whose figure was not reported stays out of the e-mailed report
        // too, rather than going out as an empty line.
        for (auto& page : *pages) {
            for (auto& item : page) {
                for (const auto& detail : details) {
                    if (item && item->keyName == detail.key) item->debugInfo = detail.value.has_value();
                }
            }
        }
    }
    // Queued, so the redraw comes in a later turn of the main loop, after this delivery has returned.
    const void* delegate = dynamic_cast<const void*>(this);
    dispatch_async(dispatch_get_main_queue(),
                   [delegate] { NSNotificationCenter::defaultCenter().postNotificationName("reload_data", delegate); });
}
