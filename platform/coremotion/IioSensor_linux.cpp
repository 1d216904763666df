// IIO sensors through sysfs (Documentation/ABI/testing/sysfs-bus-iio). Per channel the kernel offers either
// in_<type>_<axis>_input (already scaled) or in_<type>_<axis>_raw with an optional _offset and _scale, each given per
// axis or once for the type; the value is (raw + offset) * scale. in_<type>_mount_matrix (or mount_matrix) turns
// sensor axes into the device's; without one the axes are the device's. A missing scale or offset means 1 and 0.
#include "IioSensor.h"

#include "host/DeviceRoot.h"
#include "host/Numbers.h"
#include "host/SystemFiles.h"
#include "host/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace coremotion {

struct IioSensor::Channel {
    host::UniqueFd fd;
    double offset = 0;
    double scale = 1;
};

namespace {

constexpr double kLargestReading = 1e9;

const char* typeName(IioKind kind) {
    switch (kind) {
    case IioKind::accelerometer: return "accel";
    case IioKind::gyroscope: return "anglvel";
    case IioKind::magnetometer: return "magn";
    case IioKind::barometer: return "pressure";
    }
    return "";
}

std::optional<double> numberAt(const std::filesystem::path& file) {
    auto text = host::readAttributeAt(file);
    return text ? parseIioNumber(*text) : std::nullopt;
}

bool isFile(const std::filesystem::path& file) {
    const host::UniqueFd fd = host::openDeviceFile(file, O_PATH);
    struct stat info {};
    return fd && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode);
}

// The value file of one channel ("x", "y", "z", or "" for the barometer's single channel) and its name stem.
std::optional<std::pair<std::filesystem::path, bool>> valueFile(const std::filesystem::path& dir,
                                                                const std::string& stem) {
    if (isFile(dir / (stem + "_input"))) return std::make_pair(dir / (stem + "_input"), true);
    if (isFile(dir / (stem + "_raw"))) return std::make_pair(dir / (stem + "_raw"), false);
    return std::nullopt;
}

std::vector<std::string> axisStems(IioKind kind) {
    const std::string type = std::string("in_") + typeName(kind);
    if (kind == IioKind::barometer) return {type};
    return {type + "_x", type + "_y", type + "_z"};
}

// "iio:device3" -> 3. A name that is not a device number sorts after every numbered device.
unsigned deviceNumber(const std::filesystem::path& dir) {
    constexpr std::string_view kPrefix = "iio:device";
    const std::string name = dir.filename().string();
    if (std::string_view(name).substr(0, kPrefix.size()) != kPrefix) return ~0u;
    return host::parseWholeNumber<unsigned>(std::string_view(name).substr(kPrefix.size())).value_or(~0u);
}

} // namespace

std::optional<double> parseIioNumber(std::string_view text) { return host::parseDecimalNumber(host::trimSpaces(text)); }

std::optional<Matrix3> parseMountMatrix(std::string_view text) {
    Matrix3 m{};
    int count = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find_first_of(",;", pos);
        if (end == std::string_view::npos) end = text.size();
        auto number = parseIioNumber(text.substr(pos, end - pos));
        if (!number || count >= 9) return std::nullopt;
        m[count / 3][count % 3] = *number;
        ++count;
        // Rows end at ';', numbers within a row at ','.
        if (end < text.size() && (text[end] == ';') != (count % 3 == 0)) return std::nullopt;
        pos = end + 1;
    }
    if (count != 9) return std::nullopt;
    return m;
}

std::vector<std::filesystem::path> findIioDevices(IioKind kind) {
    std::vector<std::filesystem::path> found;
    const auto base = host::underRoot("/sys/bus/iio/devices");
    for (const auto& name : host::deviceDirectoryEntries(base)) {
        const auto dir = base / name;
        if (name.rfind("iio:device", 0) != 0) continue;
        bool complete = true;
        for (const auto& stem : axisStems(kind)) complete = complete && valueFile(dir, stem).has_value();
        if (complete) found.push_back(dir);
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return deviceNumber(a) < deviceNumber(b); });
    return found;
}

std::unique_ptr<IioSensor> IioSensor::open(IioKind kind) {
    for (const auto& dir : findIioDevices(kind))
        if (auto sensor = openAt(kind, dir)) return sensor;
    return nullptr;
}

std::unique_ptr<IioSensor> IioSensor::openAt(IioKind kind, const std::filesystem::path& dir) {
    const std::string type = std::string("in_") + typeName(kind);
    std::vector<Channel> channels;
    for (const auto& stem : axisStems(kind)) {
        auto file = valueFile(dir, stem);
        if (!file) return nullptr;
        Channel channel;
        channel.fd = host::openDeviceFile(file->first, O_RDONLY | O_NONBLOCK);
        if (!channel.fd) return nullptr;
        if (!file->second) {
            channel.offset =
                numberAt(dir / (stem + "_offset")).value_or(numberAt(dir / (type + "_offset")).value_or(0));
            channel.scale = numberAt(dir / (stem + "_scale")).value_or(numberAt(dir / (type + "_scale")).value_or(1));
        }
        channels.push_back(std::move(channel));
    }
    Matrix3 mount = kIdentity;
    for (const char* name : {"_mount_matrix", ""}) {
        const auto file = *name ? dir / (type + name) : dir / "mount_matrix";
        if (auto text = host::readAttributeAt(file)) {
            if (auto parsed = parseMountMatrix(*text)) mount = *parsed;
            break;
        }
    }
    return std::unique_ptr<IioSensor>(new IioSensor(kind, std::move(channels), mount));
}

IioSensor::IioSensor(IioKind kind, std::vector<Channel> channels, Matrix3 mount)
    : kind_(kind), channels_(std::move(channels)), mount_(mount) {}

IioSensor::~IioSensor() = default;

std::optional<Vector3> IioSensor::read() {
    if (gone_) return std::nullopt;
    double values[3] = {0, 0, 0};
    // In a captured tree the files are ordinary: one that was deleted still reads, but has no name left. Looked
    // at now and then only, since every system call counts at tens of readings a second.
    if (readings_++ % kReadingsBetweenNameChecks == 0) {
        struct stat status {};
        if (::fstat(channels_[0].fd.get(), &status) != 0 || status.st_nlink == 0) {
            gone_ = true;
            return std::nullopt;
        }
    }
    for (size_t i = 0; i < channels_.size() && i < 3; ++i) {
        char buffer[64];
        const ssize_t n = ::pread(channels_[i].fd.get(), buffer, sizeof buffer - 1, 0);
        std::optional<double> value;
        if (n > 0) value = parseIioNumber(std::string_view(buffer, static_cast<size_t>(n)));
        if (!value) {
            // A device that was unplugged answers ENODEV; a file caught while being rewritten is only a missed
            // reading.
            gone_ = n < 0;
            return std::nullopt;
        }
        values[i] = (*value + channels_[i].offset) * channels_[i].scale;
        // Garbled, not a reading: no sensor of these kinds comes near, and later units (hPa, microtesla) would
        // overflow.
        if (!std::isfinite(values[i]) || std::abs(values[i]) > kLargestReading) return std::nullopt;
    }
    if (kind_ == IioKind::barometer) return Vector3{values[0], 0, 0};
    const Vector3 turned = mount_ * Vector3{values[0], values[1], values[2]};
    for (double component : {turned.x, turned.y, turned.z})
        if (!std::isfinite(component) || std::abs(component) > kLargestReading) return std::nullopt;
    return turned;
}

} // namespace coremotion
