// Power-supply attributes to battery rows: "name=value" lines as one battery's attribute files, then, after a
// line "--", an adapter's; both go the whole way to the registry record and the Battery Details texts.
#include "FuzzSupport.h"

#include "PowerListenerHandler.h"
#include "corefoundation/CFAllocator.h"
#include "corefoundation/CFBase.h"
#include "uikit/PowerSourceDictionary.h"
#include "uikit/PowerSupply.h"

#include <string_view>

namespace {

void addLine(PowerSupplyAttributes& attributes, std::string_view line) {
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return;
    // As the device-root reader hands a file over: its first line without trailing blanks.
    std::string value(line.substr(equals + 1));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r' || value.back() == '\0'))
        value.pop_back();
    if (!value.empty()) attributes.insert_or_assign(std::string(line.substr(0, equals)), std::move(value));
}

} // namespace

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::scratch();
    std::string_view text = fuzzsupport::text(data, size);
    PowerSupplyAttributes battery, adapter;
    PowerSupplyAttributes* into = &battery;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = text.substr(0, end);
        if (line == "--") into = &adapter;
        else addLine(*into, line);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    PowerSupplySnapshot snapshot;
    snapshot.battery = parseBattery("BAT0", battery);
    snapshot.adapter = parseAdapter("AC", adapter);
    const float level = batteryLevelFrom(snapshot);
    if (level != -1.0f && !(level >= 0.0f && level <= 1.0f)) __builtin_trap();
    (void)batteryStateFrom(snapshot);
    CFDictionaryRef record = createPowerSourceDictionary(kCFAllocatorDefault, snapshot);
    for (bool metric : {true, false}) {
        for (const auto& detail : batteryDetailValues(record, metric)) {
            const std::string_view key = detail.key;
            if (key == "batteryDebugData" || key == "adapterType" || !detail.value) continue;
            // A figure is a number: "nan" or "inf" would be a made-up reading.
            if (detail.value->find("nan") != std::string::npos || detail.value->find("inf") != std::string::npos)
                __builtin_trap();
            if (detail.display != detail.value.has_value()) __builtin_trap();
        }
    }
    if (record) CFRelease(record);
    return 0;
}
