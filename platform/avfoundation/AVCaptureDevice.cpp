// Media time, the discovery session, and the V4L2 description of a camera turned into a capture device with its
// formats. The ioctl reader is in V4l2Camera_linux.cpp; device.json "cameras" is read and written in V4l2Json.cpp.
#include "AVCaptureDevice.h"
#include "V4l2Camera.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Every time made here is marked valid, even one with a zero timescale; CMTimeGetSeconds still
// returns NaN for such a time.
CMTime CMTimeMake(int64_t value, int32_t timescale) { return CMTime{value, timescale, kCMTimeFlags_Valid}; }

double CMTimeGetSeconds(CMTime time) {
    // The flag and timescale are checked before dividing, so kCMTimeInvalid and a zero timescale
    // give NaN instead of a division by zero; value 1 with timescale 30 gives about 0.033 seconds.
    if (!(time.flags & kCMTimeFlags_Valid) || time.timescale == 0) return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(time.value) / static_cast<double>(time.timescale);
}

// Only a request that includes the wide-angle type with video media finds anything; any other
// request gives a session with no devices. Each call builds new device objects from
// v4l2::cameras().
std::shared_ptr<AVCaptureDeviceDiscoverySession> AVCaptureDeviceDiscoverySession::discoverySessionWithDeviceTypes_mediaType_position(
    const std::vector<AVCaptureDeviceType>& deviceTypes, const AVMediaType& mediaType, AVCaptureDevicePosition position) {
    std::vector<std::shared_ptr<AVCaptureDevice>> found;
    const bool wideAngle =
        std::find(deviceTypes.begin(), deviceTypes.end(), AVCaptureDeviceTypeBuiltInWideAngleCamera) != deviceTypes.end();
    if (wideAngle && mediaType == AVMediaTypeVideo) {
        for (const auto& camera : v4l2::cameras()) {
            auto device = v4l2::captureDeviceOf(camera);
            // Unspecified keeps every camera; a Front or Back request drops cameras whose derived
            // position is Unspecified.
            if (position == AVCaptureDevicePosition::Unspecified || device->position == position) found.push_back(device);
        }
    }
    return std::make_shared<AVCaptureDeviceDiscoverySession>(std::move(found));
}

namespace v4l2 {
namespace {

// Dimensions and timescales are signed 32-bit in the capture API; V4L2 gives unsigned ones.
int32_t clampedToInt32(uint32_t value) {
    // Values above the int32_t maximum saturate at that maximum instead of wrapping to negative
    // numbers.
    return static_cast<int32_t>(std::min<uint32_t>(value, std::numeric_limits<int32_t>::max()));
}

// An interval of num/den seconds is a rate of den/num frames per second; a zero part means no interval.
std::optional<AVFrameRateRange> rangeOf(const FrameInterval& interval) {
    // The rate divides denominator by numerator, so an interval of 1/30 seconds is 30 frames per
    // second; it is only called after valid() has ruled out a zero part.
    auto rate = [](const Fraction& f) { return static_cast<double>(f.denominator) / static_cast<double>(f.numerator); };
    auto valid = [](const Fraction& f) { return f.numerator != 0 && f.denominator != 0; };
    AVFrameRateRange range;
    if (interval.kind == FrameInterval::Kind::Discrete) {
        if (!valid(interval.discrete)) return std::nullopt;
        range.minFrameRate = range.maxFrameRate = rate(interval.discrete);
        // The duration keeps the interval as it is: 1/30 becomes value 1 with timescale 30. Only
        // the denominator needs clamping, since the numerator widens to int64_t.
        range.minFrameDuration = range.maxFrameDuration =
            CMTimeMake(interval.discrete.numerator, clampedToInt32(interval.discrete.denominator));
        return range;
    }
    // A ranged interval with a zero part in either bound is dropped whole rather than half kept.
    if (!valid(interval.min) || !valid(interval.max)) return std::nullopt;
    // For example, a min of 1/60 and a max of 1/5 give 5 to 60 frames per second and durations
    // from 1/60 to 1/5 seconds.
    range.maxFrameRate = rate(interval.min); // the shortest interval is the highest rate
    range.minFrameRate = rate(interval.max);
    range.minFrameDuration = CMTimeMake(interval.min.numerator, clampedToInt32(interval.min.denominator));
    range.maxFrameDuration = CMTimeMake(interval.max.numerator, clampedToInt32(interval.max.denominator));
    return range;
}

bool isLoopback(const Camera& camera) {
    // Either the driver name or the bus text is enough to mark a loopback device.
    return camera.driver == "v4l2 loopback" || camera.bus.find("v4l2loopback") != std::string::npos;
}

} // namespace

bool isVideoCapture(uint32_t deviceCaps) {
    // Single-plane and multi-plane capture both count.
    const bool capture = deviceCaps & (kCapVideoCapture | kCapVideoCaptureMplane);
    const bool output = deviceCaps & (kCapVideoOutput | kCapVideoOutputMplane | kCapVideoM2m | kCapVideoM2mMplane);
    // A node that can also output or convert memory to memory is excluded even when it can
    // capture.
    return capture && !output;
}

AVCaptureDevicePosition positionOf(const Camera& camera) {
    // A reported orientation wins over the guess below; External maps to Unspecified.
    if (camera.orientation) {
        switch (*camera.orientation) {
        case Orientation::Front: return AVCaptureDevicePosition::Front;
        case Orientation::Back: return AVCaptureDevicePosition::Back;
        case Orientation::External: return AVCaptureDevicePosition::Unspecified;
        }
    }
    const bool fixedUsb = camera.removable == "fixed";
    // Without an orientation, a USB camera marked fixed, or a platform-bus camera that is not a
    // loopback device, is taken as Front; anything else stays Unspecified.
    const bool socBus = camera.bus.rfind("platform:", 0) == 0 && !isLoopback(camera);
    return fixedUsb || socBus ? AVCaptureDevicePosition::Front : AVCaptureDevicePosition::Unspecified;
}

// One format per pixel-format and frame-size pair; for a ranged size the still-image size is the
// largest allowed. Intervals with a zero part are skipped, so a format can end up with no
// frame-rate ranges.
std::vector<std::shared_ptr<AVCaptureDeviceFormat>> formatsOf(const Camera& camera) {
    std::vector<std::shared_ptr<AVCaptureDeviceFormat>> formats;
    for (const auto& pixelFormat : camera.formats) {
        for (const auto& size : pixelFormat.sizes) {
            auto format = std::make_shared<AVCaptureDeviceFormat>();
            format->mediaSubType = pixelFormat.fourcc;
            const bool discrete = size.kind == FrameSize::Kind::Discrete;
            format->highResolutionStillImageDimensions = {clampedToInt32(discrete ? size.width : size.maxWidth),
                                                          clampedToInt32(discrete ? size.height : size.maxHeight)};
            for (const auto& interval : size.intervals)
                if (auto range = rangeOf(interval)) format->videoSupportedFrameRateRanges.push_back(*range);
            // The ISO and exposure ranges belong to the camera, so every format of the camera gets
            // the same values.
            if (camera.isoSensitivity) {
                format->minISO = static_cast<float>(camera.isoSensitivity->min);
                format->maxISO = static_cast<float>(camera.isoSensitivity->max);
            }
            if (camera.exposureAbsolute) {
                // A timescale of 10000 makes one unit of the absolute exposure value 100
                // microseconds: a value of 100 gives 0.01 seconds.
                format->minExposureDuration = CMTimeMake(camera.exposureAbsolute->min, 10000);
                format->maxExposureDuration = CMTimeMake(camera.exposureAbsolute->max, 10000);
            }
            formats.push_back(std::move(format));
        }
    }
    return formats;
}

std::shared_ptr<AVCaptureDevice> captureDeviceOf(const Camera& camera) {
    auto device = std::make_shared<AVCaptureDevice>();
    device->uniqueID = camera.node;
    device->localizedName = camera.card;
    device->position = positionOf(camera);
    device->formats = formatsOf(camera);
    return device;
}

} // namespace v4l2
