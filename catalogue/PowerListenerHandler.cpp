// The power-source handler: decodes the record that the power-source listener captured into the Battery Details
// rows, then queues one redraw.
#include "InfoCatalogue.h"
#include "PowerListenerHandler.h"

#include "corefoundation/CFDictionary.h"
#include "corefoundation/CFNumber.h"
#include "corefoundation/CFString.h"
#include "dispatch/dispatch.h"
#include "foundation/NSLocale.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSString.h"

#include <any>
#include <cctype>
#include <cmath>

namespace {

CFTypeRef entry(CFDictionaryRef record, CFStringRef key) { return record ? CFDictionaryGetValue(record, key) : nullptr; }

bool isNumber(CFTypeRef value) { return value && CFGetTypeID(value) == CFNumberGetTypeID(); }

// Numbers are read in single precision; anything missing (or not a number) reads as 0.
float floatEntry(CFDictionaryRef record, CFStringRef key) {
    CFTypeRef value = entry(record, key);
    float number = 0;
    if (isNumber(value)) CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberFloatType, &number);
    return number;
}

// A number written out as the platform writes it ("4000", "3.5"); "0" when missing.
std::string numberText(CFDictionaryRef record, CFStringRef key) {
    CFTypeRef value = entry(record, key);
    if (!isNumber(value)) return "0";
    CFStringRef description = CFCopyDescription(value);
    std::string text = CFStringGetCStringPtr(description, kCFStringEncodingUTF8);
    CFRelease(description);
    return text;
}

std::optional<std::string> stringEntry(CFDictionaryRef record, CFStringRef key) {
    CFTypeRef value = entry(record, key);
    if (!value || CFGetTypeID(value) != CFStringGetTypeID()) return std::nullopt;
    return std::string(CFStringGetCStringPtr(static_cast<CFStringRef>(value), kCFStringEncodingUTF8));
}

std::optional<CFDictionaryRef> dictionaryEntry(CFDictionaryRef record, CFStringRef key) {
    CFTypeRef value = entry(record, key);
    if (!value || CFGetTypeID(value) != CFDictionaryGetTypeID()) return std::nullopt;
    return static_cast<CFDictionaryRef>(value);
}

// A ratio of a missing or zero figure is shown as 0 rather than as "nan" or "inf".
float finiteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }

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
    values.push_back({"batteryDebugData", debugText, false, false});

    values.push_back({"designCapacity", NSString::stringWithFormat("%@ mAh", numberText(record, CFSTR("DesignCapacity"))),
                      true, true});

    const float current = floatEntry(record, CFSTR("AppleRawCurrentCapacity"));
    const float maximum = floatEntry(record, CFSTR("AppleRawMaxCapacity"));
    const float design = floatEntry(record, CFSTR("DesignCapacity"));
    const float percent = finiteOrZero(current / maximum * 100.0f);
    values.push_back({"currentCapacity",
                      NSString::stringWithFormat("%.0f / %.0f mAh (%.1f %%)", current, maximum, percent), true, true});

    float wear = finiteOrZero(100.0f - 100.0f * maximum / design);
    if (wear < 0) wear = 0;
    values.push_back({"wearLevel", NSString::stringWithFormat("%.2f %%", wear), true, true});

    values.push_back({"instantAmperage",
                      NSString::stringWithFormat("%.1f mA", floatEntry(record, CFSTR("InstantAmperage"))), true, true});
    values.push_back({"batteryVoltageDetect",
                      NSString::stringWithFormat("%.3f V", floatEntry(record, CFSTR("Voltage")) / 1000.0f), true, true});
    values.push_back({"batteryCycleCount", numberText(record, CFSTR("CycleCount")), true, true});

    const float celsius = floatEntry(record, CFSTR("Temperature")) / 100.0f;
    const std::string temperature =
        usesMetricSystem ? NSString::stringWithFormat("%.1f %@C", celsius, "°")
                         : NSString::stringWithFormat("%.1f %@F", static_cast<float>(celsius * 1.8 + 32), "°");
    values.push_back({"temperature", temperature, true, true});

    const auto adapter = dictionaryEntry(record, CFSTR("AdapterDetails"));
    const auto description = adapter ? stringEntry(*adapter, CFSTR("Description")) : std::nullopt;
    const bool onBattery = description == "batt";
    std::optional<std::string> adapterType;
    if (onBattery) {
        adapterType = "Operating on battery";
    } else if (description) {
        adapterType = adapterTypeTitle(*description);
    }
    values.push_back({"adapterType", adapterType, true, true});

    std::string adapterPower = "Not connected";
    if (!onBattery) {
        const auto watts = static_cast<long>(adapter ? floatEntry(*adapter, CFSTR("Watts")) : 0.0f);
        adapterPower = NSString::stringWithFormat("%ldW / %.2fA", watts, floatEntry(record, CFSTR("Amperage")) / 1000.0f);
    }
    values.push_back({"adapterPower", adapterPower, true, true});
    return values;
}

void InfoCatalogue::powerListenerUpdated(const NSNotification& notification) {
    CFDictionaryRef record = nullptr;
    if (const auto* captured = std::any_cast<CFDictionaryRef>(&notification.userInfo)) record = *captured;
    // Read anew for every record, so a change of region shows from the next capture on.
    const bool metric = NSLocale::currentLocale().usesMetricSystem();
    if (auto pages = detailPages()) {
        for (const auto& detail : batteryDetailValues(record, metric)) {
            modifyValue_keyToSearch_newValueForKey_DisplayThisInfo_ReportThisInfo(*pages, detail.key, detail.value,
                                                                                  detail.display, detail.report);
        }
    }
    // Queued, so the redraw comes in a later turn of the main loop, after this delivery has returned.
    const void* delegate = dynamic_cast<const void*>(this);
    dispatch_async(dispatch_get_main_queue(), [delegate] {
        NSNotificationCenter::defaultCenter().postNotificationName("reload_data", delegate);
    });
}
