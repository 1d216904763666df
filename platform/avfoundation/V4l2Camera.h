// One V4L2 video node as the camera layer sees it: identity, capabilities, placement, the frame sizes and
// intervals of each pixel format and the controls that bound exposure and ISO. The ioctl reader (live) and
// device.json "cameras" (captured) both produce it; turning it into a capture device and its formats is done
// here, apart from either source.
#pragma once

#include "AVCaptureDevice.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace v4l2 {

// V4L2 device capability bits (videodev2.h).
enum Capability : uint32_t {
    kCapVideoCapture = 0x00000001,
    kCapVideoOutput = 0x00000002,
    kCapVideoOverlay = 0x00000004,
    kCapVideoCaptureMplane = 0x00001000,
    kCapVideoOutputMplane = 0x00002000,
    kCapVideoM2mMplane = 0x00004000,
    kCapVideoM2m = 0x00008000,
    kCapExtPixFormat = 0x00200000,
    kCapMetaCapture = 0x00800000,
    kCapReadWrite = 0x01000000,
    kCapStreaming = 0x04000000,
    kCapMetaOutput = 0x08000000,
    kCapIoMc = 0x20000000,
};

struct Fraction {
    uint32_t numerator = 0;
    uint32_t denominator = 0;
    bool operator==(const Fraction&) const = default;
};

// One answer of VIDIOC_ENUM_FRAMEINTERVALS: a discrete interval, or a stepwise/continuous range.
struct FrameInterval {
    enum class Kind { Discrete, Stepwise, Continuous } kind = Kind::Discrete;
    Fraction discrete;        // Discrete
    Fraction min, max, step;  // Stepwise / Continuous
    bool operator==(const FrameInterval&) const = default;
};

// One answer of VIDIOC_ENUM_FRAMESIZES with the intervals offered at that size (at the largest size for a range).
struct FrameSize {
    enum class Kind { Discrete, Stepwise, Continuous } kind = Kind::Discrete;
    uint32_t width = 0, height = 0;                        // Discrete
    uint32_t minWidth = 0, maxWidth = 0, stepWidth = 0;    // Stepwise / Continuous
    uint32_t minHeight = 0, maxHeight = 0, stepHeight = 0;
    std::vector<FrameInterval> intervals;
    bool operator==(const FrameSize&) const = default;
};

struct PixelFormat {
    std::string fourcc;      // "MJPG"
    std::string description; // "Motion-JPEG"
    std::vector<FrameSize> sizes;
    bool operator==(const PixelFormat&) const = default;
};

struct ControlRange {
    int64_t min = 0;
    int64_t max = 0;
    bool operator==(const ControlRange&) const = default;
};

enum class Orientation { Front = 0, Back = 1, External = 2 };

struct Camera {
    std::string node;   // "video0"
    std::string card;   // the driver's card name
    std::string driver; // "uvcvideo"
    std::string bus;    // "usb-0000:00:14.0-8", "platform:1cb0000.csi"
    uint32_t deviceCaps = 0;
    std::optional<Orientation> orientation; // V4L2_CID_CAMERA_ORIENTATION
    std::optional<std::string> removable;   // the USB device's "removable" attribute: "fixed", "removable", "unknown"
    std::vector<PixelFormat> formats;
    std::optional<ControlRange> exposureAbsolute; // V4L2_CID_EXPOSURE_ABSOLUTE, in units of 100 µs
    std::optional<ControlRange> isoSensitivity;   // V4L2_CID_ISO_SENSITIVITY, ISO values
    bool operator==(const Camera&) const = default;
};

// A video-capture node (single- or multi-planar), not a metadata, output or memory-to-memory node.
bool isVideoCapture(uint32_t deviceCaps);
// The orientation control where offered (external: unspecified); else front for a camera fixed in the machine
// (a built-in USB camera, or one on the SoC's own bus); else unspecified.
AVCaptureDevicePosition positionOf(const Camera& camera);
// One format per frame size of each pixel format (a range: its largest size), frame-rate ranges from the
// intervals, and the device's exposure and ISO bounds.
std::vector<std::shared_ptr<AVCaptureDeviceFormat>> formatsOf(const Camera& camera);
std::shared_ptr<AVCaptureDevice> captureDeviceOf(const Camera& camera);

// The video-capture nodes: live from /dev/video* (a node that cannot be opened is skipped), else device.json
// "cameras". Ordered by node number.
std::vector<Camera> cameras();

// device.json "cameras" <-> cameras; hostile entries are skipped.
std::vector<Camera> camerasFromJSON(const nlohmann::json& array);
nlohmann::json camerasToJSON(const std::vector<Camera>& cameras);

} // namespace v4l2
