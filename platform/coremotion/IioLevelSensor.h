// The kernel's industrial-I/O proximity and ambient-light sensors under the device root (/sys/bus/iio/devices/
// iio:deviceN): one value each, read afresh every time from in_proximity_raw (or its _input or numbered form) and
// in_illuminance_input (else in_illuminance_raw, or a numbered or "clear" channel). Proximity comes in the
// sensor's own counts (larger is nearer), light in lux where the kernel scales it and in counts otherwise.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

namespace coremotion {

enum class IioLevelKind { proximity, illuminance };

class IioLevelSensor {
public:
    // The first device of that kind under the device root; nothing when the device has none.
    static std::unique_ptr<IioLevelSensor> open(IioLevelKind kind);

    // The value now; nothing when the file is gone or does not hold a number.
    std::optional<double> read() const;
    const std::filesystem::path& file() const { return file_; }

private:
    explicit IioLevelSensor(std::filesystem::path file) : file_(std::move(file)) {}
    std::filesystem::path file_;
};

} // namespace coremotion
