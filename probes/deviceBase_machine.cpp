// The machine's own facts complete the device record: every property that the record leaves absent takes the
// value the machine reports, worded as the database words it ("14.0 inches", "60 Hz", "4 (8 threads)"). A value
// of the device's own record always wins; the architecture's stand-in record gives way to the machine.
#include "deviceBase.h"

#include "foundation/NSString.h"
#include "host/MachineFacts.h"

#include <cmath>
#include <numeric>

namespace {

struct NamedRatio {
    double width;
    double height;
    const char* name;
};
// Long side first; the names panels are sold by.
constexpr NamedRatio kAspectRatios[] = {
    {4, 3, "4:3"},   {5, 4, "5:4"},       {3, 2, "3:2"},   {16, 10, "16:10"}, {16, 9, "16:9"},
    {18, 9, "18:9"}, {19.5, 9, "19.5:9"}, {20, 9, "20:9"}, {21, 9, "21:9"},   {32, 9, "32:9"},
};

// The aspect ratio of a resolution, long side first: the nearest ratio panels are sold by, within 1.5 %, else the
// reduced fraction.
std::string aspectRatioText(unsigned horizontal, unsigned vertical) {
    const unsigned longSide = std::max(horizontal, vertical);
    const unsigned shortSide = std::min(horizontal, vertical);
    const double ratio = static_cast<double>(longSide) / shortSide;
    const NamedRatio* nearest = nullptr;
    double nearestError = 0;
    for (const auto& named : kAspectRatios) {
        const double error = std::fabs(ratio / (named.width / named.height) - 1);
        if (!nearest || error < nearestError) {
            nearest = &named;
            nearestError = error;
        }
    }
    if (nearest && nearestError <= 0.015) return nearest->name;
    const unsigned divisor = std::gcd(longSide, shortSide);
    return NSString::stringWithFormat("%u:%u", longSide / divisor, shortSide / divisor);
}

std::string coreCountText(const host::MachineFacts& facts) {
    if (facts.cpuCores && facts.cpuThreads && *facts.cpuThreads != *facts.cpuCores)
        return NSString::stringWithFormat("%u (%u threads)", *facts.cpuCores, *facts.cpuThreads);
    if (facts.cpuCores) return NSString::stringWithFormat("%u", *facts.cpuCores);
    if (facts.cpuThreads) return NSString::stringWithFormat("%u", *facts.cpuThreads);
    return {};
}

} // namespace

deviceBase::PropertyDictionary deviceBase::machineProperties(const host::MachineFacts& facts) {
    PropertyDictionary properties;
    auto put = [&](const char* key, const std::optional<std::string>& value) {
        if (value && !value->empty()) properties[key] = *value;
    };
    auto number = [&](const char* key, const std::optional<unsigned>& value) {
        if (value && *value > 0) properties[key] = NSString::stringWithFormat("%u", *value);
    };

    put("deviceModel", facts.model);
    put("cpuType", facts.cpuName);
    put("cpuManuf", facts.cpuMaker);
    put("cpuMicro", facts.cpuMicroarchitecture);
    put("cpuInstset", facts.instructionSet);
    number("cpuSpeed", facts.cpuMegahertz);
    put("totalCpuCoreCount", coreCountText(facts));

    std::string gpus;
    for (const auto& name : facts.gpuNames) gpus += (gpus.empty() ? "" : ", ") + name;
    put("gpuType", gpus);
    number("gpuSpeed", facts.gpuMegahertz);

    if (const auto& panel = facts.panel) {
        number("horizontalRes", panel->horizontalPixels);
        number("verticalRes", panel->verticalPixels);
        if (panel->refreshHertz >= 1 && panel->refreshHertz < 1000)
            properties["refresh"] = NSString::stringWithFormat("%.0f Hz", panel->refreshHertz);
        if (panel->horizontalPixels > 0 && panel->verticalPixels > 0)
            properties["aspectRatio"] = aspectRatioText(panel->horizontalPixels, panel->verticalPixels);
        if (panel->widthMillimetres && panel->heightMillimetres) {
            const double inches = std::hypot(*panel->widthMillimetres, *panel->heightMillimetres) / 25.4;
            properties["screenSize"] = NSString::stringWithFormat("%.1f inches", inches);
            const double pixels = std::hypot(panel->horizontalPixels, panel->verticalPixels);
            properties["PPI"] = NSString::stringWithFormat("%.0f", pixels / inches);
        }
    }

    put("bluetoothController", facts.bluetoothController);
    if (facts.bluetoothLowEnergy) properties["smartBluetooth"] = *facts.bluetoothLowEnergy ? "Yes" : "No";
    return properties;
}

void deviceBase::completeWithMachineFacts() {
    // The graphics are named through the PCI ID database only when the record has no name for them.
    const bool nameGraphics = !resultDataBase_.count("gpuType") || standInKeys_.count("gpuType");
    for (auto& [key, value] : machineProperties(host::machineFacts(nameGraphics))) {
        const auto found = resultDataBase_.find(key);
        if (found == resultDataBase_.end()) {
            resultDataBase_.emplace(key, std::move(value));
        } else if (standInKeys_.count(key)) {
            found->second = std::move(value);
        }
    }
}
