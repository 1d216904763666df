// The kernel's industrial-I/O sensors under the device root (/sys/bus/iio/devices/iio:deviceN): accelerometer,
// gyroscope, magnetometer and barometer channels, read from sysfs as (raw + offset) * scale, or from the already
// scaled _input file, and turned by the mount matrix into the device's frame.
// Units as the kernel gives them: m/s² (a device at rest reads +g upwards), rad/s, gauss, kilopascal.
#pragma once

#include "Vector3.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace coremotion {

enum class IioKind { accelerometer, gyroscope, magnetometer, barometer };

// The kernel's mount matrix, by rows: device = matrix * sensor.
// "x1, y1, z1; x2, y2, z2; x3, y3, z3"; nothing unless there are exactly nine numbers.
std::optional<Matrix3> parseMountMatrix(std::string_view text);
// One sysfs number ("-1771", "0.004903325", "100.040000000\n"); nothing for anything else.
std::optional<double> parseIioNumber(std::string_view text);

// The iio:deviceN folders under the device root that carry a channel of this kind, in the kernel's order.
std::vector<std::filesystem::path> findIioDevices(IioKind kind);

// One sensor: its channel files stay open and are read again from the start for every reading. A read that fails
// (the device went away) marks the sensor gone for good.
class IioSensor {
public:
    // The first device of that kind under the device root; nothing when the device has none.
    static std::unique_ptr<IioSensor> open(IioKind kind);
    static std::unique_ptr<IioSensor> openAt(IioKind kind, const std::filesystem::path& deviceDir);
    ~IioSensor();

    // Three axes in the device frame (the barometer reads its one value into x); nothing once gone.
    std::optional<Vector3> read();
    bool gone() const { return gone_; }
    IioKind kind() const { return kind_; }

    struct Channel;

private:
    IioSensor(IioKind kind, std::vector<Channel> channels, Matrix3 mount);
    IioKind kind_;
    std::vector<Channel> channels_;
    Matrix3 mount_;
    bool gone_ = false;
    unsigned long readings_ = 0;
    static constexpr unsigned long kReadingsBetweenNameChecks = 8;
};

} // namespace coremotion
