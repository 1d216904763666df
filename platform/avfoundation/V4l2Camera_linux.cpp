// The V4L2 ioctl reader: finds the video nodes under /dev, keeps the video-capture ones, and collects their
// frame sizes, frame intervals and the orientation, exposure and ISO controls. It only gathers raw answers;
// what they mean for the capture formats is decided in AVCaptureDevice.cpp.
// Interface: Documentation/userspace-api/media/v4l/ in the kernel tree (vidioc-querycap, vidioc-enum-framesizes,
// vidioc-enum-frameintervals, ext-ctrls-camera).

#include <fcntl.h>
#include <sys/stat.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "V4l2Camera.h"

#include "host/DeviceRoot.h"
#include "host/DebugLog.h"
#include "host/Numbers.h"
#include "host/UniqueFd.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

// The capability bits declared in the header are checked against the kernel's own values, so a
// deviceCaps word read from a driver and one assembled from device.json names mean the same bits;
// a mismatch stops the build.
static_assert(v4l2::kCapVideoCapture == V4L2_CAP_VIDEO_CAPTURE && v4l2::kCapVideoCaptureMplane == V4L2_CAP_VIDEO_CAPTURE_MPLANE &&
              v4l2::kCapVideoOutput == V4L2_CAP_VIDEO_OUTPUT && v4l2::kCapVideoM2m == V4L2_CAP_VIDEO_M2M &&
              v4l2::kCapMetaCapture == V4L2_CAP_META_CAPTURE && v4l2::kCapIoMc == V4L2_CAP_IO_MC);

namespace v4l2 {
namespace {

// Drivers end each enumeration with EINVAL; a driver that never does is cut off here.
constexpr uint32_t kMaxEntries = 512;

using host::UniqueFd;

// Retries only when a signal interrupted the call. Any other failure returns false, and every
// enumeration below stops at its first false, so the end-of-list EINVAL and a real error both end
// a list the same way.
bool query(int fd, unsigned long request, void* argument) {
    int result;
    do {
        result = ::ioctl(fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result == 0;
}

// V4L2's fixed-size text fields carry a terminating NUL only when the text is shorter than the
// field, so strnlen is capped at the field size and a full field still stops at its end.
std::string text(const __u8* bytes, size_t size) {
    const auto* begin = reinterpret_cast<const char*>(bytes);
    return std::string(begin, strnlen(begin, size));
}

// The four characters are packed lowest byte first. Trailing spaces are padding and are dropped,
// while inner ones stay: bytes 'A','B',' ',' ' give "AB".
std::string fourcc(uint32_t code) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>((code >> (8 * i)) & 0xff);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Asks for index 0, 1, 2, ... until the driver refuses or kMaxEntries is reached. Discrete answers
// accumulate; the first stepwise or continuous answer is kept and ends the loop.
std::vector<FrameInterval> intervalsAt(int fd, uint32_t pixelFormat, uint32_t width, uint32_t height) {
    std::vector<FrameInterval> intervals;
    for (uint32_t index = 0; index < kMaxEntries; ++index) {
        // Value-initialised, so every field the call does not set, including the reserved ones,
        // starts at zero.
        v4l2_frmivalenum e{};
        e.index = index;
        e.pixel_format = pixelFormat;
        e.width = width;
        e.height = height;
        if (!query(fd, VIDIOC_ENUM_FRAMEINTERVALS, &e)) break;
        FrameInterval interval;
        if (e.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            interval.discrete = {e.discrete.numerator, e.discrete.denominator};
            intervals.push_back(interval);
            continue;
        }
        // Any type other than discrete or stepwise is taken as continuous; the step is still
        // copied as the driver gave it.
        interval.kind = e.type == V4L2_FRMIVAL_TYPE_STEPWISE ? FrameInterval::Kind::Stepwise : FrameInterval::Kind::Continuous;
        interval.min = {e.stepwise.min.numerator, e.stepwise.min.denominator};
        interval.max = {e.stepwise.max.numerator, e.stepwise.max.denominator};
        interval.step = {e.stepwise.step.numerator, e.stepwise.step.denominator};
        intervals.push_back(interval);
        break; // a range is the only answer
    }
    return intervals;
}

// Walks the sizes the same way intervalsAt walks intervals. Each discrete size gets its own
// interval list; a range is the single answer and ends the loop.
std::vector<FrameSize> sizesOf(int fd, uint32_t pixelFormat) {
    std::vector<FrameSize> sizes;
    for (uint32_t index = 0; index < kMaxEntries; ++index) {
        v4l2_frmsizeenum e{};
        e.index = index;
        e.pixel_format = pixelFormat;
        if (!query(fd, VIDIOC_ENUM_FRAMESIZES, &e)) break;
        FrameSize size;
        if (e.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            size.width = e.discrete.width;
            size.height = e.discrete.height;
            size.intervals = intervalsAt(fd, pixelFormat, size.width, size.height);
            sizes.push_back(std::move(size));
            continue;
        }
        size.kind = e.type == V4L2_FRMSIZE_TYPE_STEPWISE ? FrameSize::Kind::Stepwise : FrameSize::Kind::Continuous;
        size.minWidth = e.stepwise.min_width;
        size.maxWidth = e.stepwise.max_width;
        size.stepWidth = e.stepwise.step_width;
        size.minHeight = e.stepwise.min_height;
        size.maxHeight = e.stepwise.max_height;
        size.stepHeight = e.stepwise.step_height;
        // A range's intervals are asked for at its largest size only. For a range up to 1920x1080,
        // the rates are read at 1920x1080, the one size formatsOf builds from it.
        size.intervals = intervalsAt(fd, pixelFormat, size.maxWidth, size.maxHeight);
        sizes.push_back(std::move(size));
        break;
    }
    return sizes;
}

// Serves both as a presence test and as the source of min, max and type. An unknown id and a
// control flagged disabled both give nothing.
std::optional<v4l2_queryctrl> control(int fd, uint32_t id) {
    v4l2_queryctrl q{};
    q.id = id;
    if (!query(fd, VIDIOC_QUERYCTRL, &q) || (q.flags & V4L2_CTRL_FLAG_DISABLED)) return std::nullopt;
    return q;
}

std::optional<Orientation> orientationOf(int fd) {
    // Presence is checked before the current value is read. A value outside the three known
    // orientations gives no orientation, the same as when the control is not offered.
    if (!control(fd, V4L2_CID_CAMERA_ORIENTATION)) return std::nullopt;
    v4l2_control value{};
    value.id = V4L2_CID_CAMERA_ORIENTATION;
    if (!query(fd, VIDIOC_G_CTRL, &value)) return std::nullopt;
    switch (value.value) {
    case V4L2_CAMERA_ORIENTATION_FRONT: return Orientation::Front;
    case V4L2_CAMERA_ORIENTATION_BACK: return Orientation::Back;
    case V4L2_CAMERA_ORIENTATION_EXTERNAL: return Orientation::External;
    default: return std::nullopt;
    }
}

// An inverted min/max answer is dropped, so a stored range always has min <= max. The bounds are
// kept in the control's own units, without scaling.
std::optional<ControlRange> exposureOf(int fd) {
    auto q = control(fd, V4L2_CID_EXPOSURE_ABSOLUTE);
    if (!q || q->minimum > q->maximum) return std::nullopt;
    return ControlRange{q->minimum, q->maximum};
}

// ISO sensitivity is an integer menu on most sensors (the entries are the ISO values) and a plain integer on a few.
std::optional<ControlRange> isoOf(int fd) {
    auto q = control(fd, V4L2_CID_ISO_SENSITIVITY);
    if (!q || q->minimum > q->maximum) return std::nullopt;
    // A plain integer control's bounds are already ISO values.
    if (q->type != V4L2_CTRL_TYPE_INTEGER_MENU) return ControlRange{q->minimum, q->maximum};
    std::optional<ControlRange> range;
    // Walks the menu indices from minimum to maximum inclusive, at most kMaxEntries of them.
    // Indices the driver refuses are skipped. The range spans the entry values, not the indices:
    // entries 100, 400, 200 give 100..400. If every index fails, nothing is returned.
    for (int64_t index = q->minimum; index <= q->maximum && index - q->minimum < kMaxEntries; ++index) {
        v4l2_querymenu item{};
        item.id = V4L2_CID_ISO_SENSITIVITY;
        item.index = static_cast<uint32_t>(index);
        if (!query(fd, VIDIOC_QUERYMENU, &item)) continue;
        if (!range) range = ControlRange{item.value, item.value};
        range->min = std::min<int64_t>(range->min, item.value);
        range->max = std::max<int64_t>(range->max, item.value);
    }
    return range;
}

// The USB device's "removable" attribute sits above the interface that the video node belongs to.
std::optional<std::string> removableOf(const std::string& node) {
    const std::string device = "/sys/class/video4linux/" + node + "/device";
    // The attribute on the node's own device directory is preferred; the parent directory is tried
    // next, and if neither can be read the result is empty.
    if (auto value = host::readDeviceAttribute(device + "/removable")) return value;
    return host::readDeviceAttribute(device + "/../removable");
}

// Each rejection is logged and yields nothing, so one bad node never stops the scan. The steps run
// in this order: stat, open, VIDIOC_QUERYCAP, the capture filter, then formats and controls.
std::optional<Camera> readCamera(const std::filesystem::path& path, const std::string& node) {
    // Only a character device is a video node: a FIFO, a file or anything else a captured tree puts there is not
    // opened at all, and a terminal never becomes the controlling one.
    auto skipped = [&](const std::string& why) -> std::optional<Camera> {
        debugLog([&] { return "camera " + path.string() + ": " + why; });
        return std::nullopt;
    };
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return skipped(std::strerror(errno));
    if (!S_ISCHR(info.st_mode)) return skipped("not a character device");
    // Some nodes refuse a second writer; the queries need only read access.
    int descriptor = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // When both opens fail, the errno reported below is the one from the read-only attempt.
    if (descriptor < 0) descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    UniqueFd fd(descriptor);
    if (!fd) return skipped(std::string("cannot open: ") + std::strerror(errno));
    v4l2_capability caps{};
    if (!query(fd.get(), VIDIOC_QUERYCAP, &caps)) return skipped("no V4L2 answer (VIDIOC_QUERYCAP)");
    Camera camera;
    camera.node = node;
    camera.card = text(caps.card, sizeof caps.card);
    camera.driver = text(caps.driver, sizeof caps.driver);
    camera.bus = text(caps.bus_info, sizeof caps.bus_info);
    // When V4L2_CAP_DEVICE_CAPS is set, device_caps describes this node alone, while capabilities
    // covers the whole device. Using the node's bits keeps, for example, a metadata node of a
    // capture device from passing as a capture node.
    camera.deviceCaps = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    if (!isVideoCapture(camera.deviceCaps)) return skipped("not a capture device");

    // Single-planar is used when the node offers it; otherwise the node is taken to be
    // multi-planar.
    const uint32_t bufferType = (camera.deviceCaps & V4L2_CAP_VIDEO_CAPTURE) ? V4L2_BUF_TYPE_VIDEO_CAPTURE
                                                                             : V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE;
    for (uint32_t index = 0; index < kMaxEntries; ++index) {
        v4l2_fmtdesc f{};
        f.index = index;
        f.type = bufferType;
        if (!query(fd.get(), VIDIOC_ENUM_FMT, &f)) break;
        PixelFormat pixelFormat;
        pixelFormat.fourcc = fourcc(f.pixelformat);
        pixelFormat.description = text(f.description, sizeof f.description);
        pixelFormat.sizes = sizesOf(fd.get(), f.pixelformat);
        camera.formats.push_back(std::move(pixelFormat));
    }
    camera.orientation = orientationOf(fd.get());
    camera.exposureAbsolute = exposureOf(fd.get());
    camera.isoSensitivity = isoOf(fd.get());
    // Read from sysfs by node name, not through the open descriptor.
    camera.removable = removableOf(node);
    return camera;
}

// Only names that are "video" followed by at least one character qualify; the rest goes to
// parseWholeNumber, so "video12" is numbered by the parse of "12" and a bare "video" is rejected.
std::optional<unsigned> nodeNumber(std::string_view name) {
    if (name.substr(0, 5) != "video" || name.size() == 5) return std::nullopt;
    return host::parseWholeNumber<unsigned>(name.substr(5));
}

// A directory that cannot be listed leaves ec set and the loop empty. Sorting by number puts
// video2 before video10, which a plain name sort would reverse.
std::vector<Camera> liveCameras() {
    std::vector<std::pair<unsigned, std::filesystem::path>> nodes;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(host::underRoot("/dev"), ec)) {
        if (auto number = nodeNumber(entry.path().filename().string())) nodes.emplace_back(*number, entry.path());
    }
    std::sort(nodes.begin(), nodes.end());
    std::vector<Camera> result;
    for (const auto& [number, path] : nodes) {
        if (auto camera = readCamera(path, path.filename().string())) result.push_back(std::move(*camera));
    }
    return result;
}

} // namespace

std::vector<Camera> cameras() {
    // A live root is read through ioctls. Any other root falls back to device.json, and a missing
    // "cameras" key is logged and gives an empty list.
    if (host::deviceRootIsLive()) return liveCameras();
    const auto& description = host::deviceDescription();
    auto it = description.find("cameras");
    if (it == description.end()) {
        debugLog([] { return std::string("cameras: device.json has no \"cameras\" list"); });
        return {};
    }
    return camerasFromJSON(*it);
}

} // namespace v4l2
