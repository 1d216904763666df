// A timeline of power-supply files to the power session: the text is parsed as a device root's timeline.txt, each
// event sets one attribute of a battery (paths under .../BAT0/) or an adapter (any other folder), and at every time
// the readings go into the session; the derived figures and both exports are made after each step. Nothing may
// come out as not-a-number, infinite, or a negative time left.
#include "FuzzSupport.h"

#include "PowerSession.h"
#include "PowerSessionExport.h"
#include "PowerSessionTexts.h"
#include "host/DeviceRootTimeline.h"
#include "uikit/PowerSupply.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <variant>

namespace {

void expectSane(const std::optional<double>& value, bool nonNegative) {
    if (value && (!std::isfinite(*value) || (nonNegative && *value < 0))) __builtin_trap();
}

} // namespace

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto parsed = host::parseTimeline(fuzzsupport::text(data, size));
    const auto* events = std::get_if<std::vector<host::TimelineEvent>>(&parsed);
    if (!events) return 0;
    double clock = 0;
    PowerSession session([&clock] { return clock; });
    PowerSupplyAttributes battery{{"type", "Battery"}}, adapter{{"type", "USB"}};
    size_t steps = 0;
    for (size_t i = 0; i < events->size() && steps < 200; ++i) {
        const auto& event = (*events)[i];
        const auto slash = event.path.rfind('/');
        const auto name = event.path.substr(slash + 1);
        auto& into = event.path.find("/BAT0/") != std::string::npos ? battery : adapter;
        if (event.value)
            into.insert_or_assign(name, *event.value);
        else
            into.erase(name);
        if (i + 1 < events->size() && (*events)[i + 1].seconds == event.seconds) continue;
        clock = event.seconds;
        PowerSupplyList supplies;
        if (auto reading = parseBattery("BAT0", battery)) supplies.batteries.push_back(*reading);
        if (auto reading = parseAdapter("usb", adapter)) supplies.adapters.push_back(*reading);
        session.record(supplies, clock);
        ++steps;
        for (const auto& track : session.batteries()) {
            const auto estimate = estimateBattery(track);
            expectSane(estimate.ratePercentPerHour, false);
            expectSane(estimate.rateWatts, false);
            expectSane(estimate.secondsToFull, true);
            expectSane(estimate.secondsToEmpty, true);
            expectSane(estimate.healthPercent, true);
            (void)timeLeftText(estimate);
            (void)rateText(estimate);
        }
        if (const auto verdict = session.chargerVerdict()) (void)chargerVerdictText(*verdict);
    }
    (void)sessionCsv(session);
    (void)sessionJson(session).dump();
    return 0;
}
