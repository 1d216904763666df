// Camera discovery and capture formats: the capture devices, their positions and formats (still-image size, ISO
// range, frame-rate ranges, exposure range), and media time. On Linux each capture device is a V4L2 video node
// (see V4l2Camera.h for how one becomes a device and its formats).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// ---- CoreMedia ----
inline constexpr uint32_t kCMTimeFlags_Valid = 1u << 0;

struct CMTime {
    int64_t value = 0;
    int32_t timescale = 0;
    uint32_t flags = 0; // an invalid time (no flags) has no seconds
};
inline constexpr CMTime kCMTimeInvalid{};

CMTime CMTimeMake(int64_t value, int32_t timescale);
// value / timescale; NaN for an invalid time or a zero timescale.
double CMTimeGetSeconds(CMTime time);

struct CMVideoDimensions {
    int32_t width = 0;
    int32_t height = 0;
};

// ---- AVFoundation ----
enum class AVCaptureDevicePosition : long { Unspecified = 0, Back = 1, Front = 2 };

using AVCaptureDeviceType = std::string;
using AVMediaType = std::string;
inline const AVCaptureDeviceType AVCaptureDeviceTypeBuiltInWideAngleCamera = "AVCaptureDeviceTypeBuiltInWideAngleCamera";
inline const AVMediaType AVMediaTypeVideo = "vide";

struct AVFrameRateRange {
    double minFrameRate = 0;
    double maxFrameRate = 0;
    CMTime minFrameDuration;
    CMTime maxFrameDuration;
};

struct AVCaptureDeviceFormat {
    std::string mediaSubType; // the pixel format's four characters ("MJPG", "YUYV")
    CMVideoDimensions highResolutionStillImageDimensions;
    float minISO = 0;
    float maxISO = 0;
    std::vector<AVFrameRateRange> videoSupportedFrameRateRanges;
    CMTime minExposureDuration = kCMTimeInvalid;
    CMTime maxExposureDuration = kCMTimeInvalid;
};

class AVCaptureDevice {
public:
    std::string uniqueID;      // the video node ("video0")
    std::string localizedName; // the driver's card name
    AVCaptureDevicePosition position = AVCaptureDevicePosition::Unspecified;
    std::vector<std::shared_ptr<AVCaptureDeviceFormat>> formats;

    std::string description() const { return localizedName; }
};

class AVCaptureDeviceDiscoverySession {
public:
    // The built-in wide-angle video cameras at the position (Unspecified: every position), in node order.
    static std::shared_ptr<AVCaptureDeviceDiscoverySession> discoverySessionWithDeviceTypes_mediaType_position(
        const std::vector<AVCaptureDeviceType>& deviceTypes, const AVMediaType& mediaType, AVCaptureDevicePosition position);

    const std::vector<std::shared_ptr<AVCaptureDevice>>& devices() const { return devices_; }

    explicit AVCaptureDeviceDiscoverySession(std::vector<std::shared_ptr<AVCaptureDevice>> devices)
        : devices_(std::move(devices)) {}

private:
    std::vector<std::shared_ptr<AVCaptureDevice>> devices_;
};
