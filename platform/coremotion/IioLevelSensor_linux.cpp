// Proximity and ambient light from sysfs (Documentation/ABI/testing/sysfs-bus-iio: in_proximity*_raw,
// in_illuminance*_input and _raw). A missing or garbled file is "no reading".
#include "IioLevelSensor.h"

#include "IioSensor.h"

#include "host/DeviceRoot.h"

#include <algorithm>
#include <charconv>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace coremotion {

namespace {

// The channel files of each kind, in the order they are preferred.
constexpr const char* kProximityFiles[] = {"in_proximity_raw", "in_proximity0_raw", "in_proximity_input",
                                           "in_proximity0_input"};
// Scaled _input files come first, so a kernel that scales light gives lux. The raw and clear
// channels give counts.
constexpr const char* kIlluminanceFiles[] = {"in_illuminance_input", "in_illuminance0_input", "in_illuminance_raw",
                                             "in_illuminance0_raw", "in_illuminance_clear_raw"};

// "iio:device12" gives 12. from_chars stops at the first non-digit and leaves n at 0 when there
// are no digits, so such a name sorts with device 0.
unsigned long deviceNumber(const std::string& name) {
    unsigned long n = 0;
    const auto digits = name.substr(std::string("iio:device").size());
    std::from_chars(digits.data(), digits.data() + digits.size(), n);
    return n;
}

} // namespace

std::unique_ptr<IioLevelSensor> IioLevelSensor::open(IioLevelKind kind) {
    const auto base = host::underRoot("/sys/bus/iio/devices");
    std::vector<std::string> names;
    for (const auto& name : host::deviceDirectoryEntries(base))
        if (name.rfind("iio:device", 0) == 0) names.push_back(name);
    // Numeric order puts iio:device10 after iio:device2, where string order would put it before.
    std::sort(names.begin(), names.end(),
              [](const auto& a, const auto& b) { return deviceNumber(a) < deviceNumber(b); });
    for (const auto& name : names) {
        const auto files = kind == IioLevelKind::proximity ? std::span<const char* const>(kProximityFiles)
                                                           : std::span<const char* const>(kIlluminanceFiles);
        for (const char* file : files) {
            auto path = base / name / file;
            // Devices are tried before files: the first device with any listed file that reads now
            // wins, even if a later device has a more preferred file.
            if (host::readAttributeAt(path)) return std::unique_ptr<IioLevelSensor>(new IioLevelSensor(path));
        }
    }
    return nullptr;
}

std::optional<double> IioLevelSensor::read() const {
    const auto text = host::readAttributeAt(file_);
    // The file is reread on every call with no descriptor held, so a file that vanished gives
    // nothing.
    return text ? parseIioNumber(*text) : std::nullopt;
}

} // namespace coremotion
