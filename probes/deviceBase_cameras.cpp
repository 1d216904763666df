// The camera question of the probe object: for the back and the front built-in camera, the largest still image,
// the shortest and longest exposure and the highest frame rate over all capture formats.
#include "CameraProbe.h"
#include "deviceBase.h"

#include "foundation/NSString.h"
#include "host/utsname.h"
#include "uikit/UIDevice.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>

namespace cameraprobe {

std::optional<std::string> shutterSpeedText(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return std::nullopt;
    const float reciprocal = static_cast<float>(1.0 / seconds);
    if (!std::isfinite(reciprocal) || reciprocal >= static_cast<float>(std::numeric_limits<long>::max())) return std::nullopt;
    const long n = std::lround(reciprocal);
    if (n == 0) return NSString::stringWithFormat("%ld sec", std::lround(seconds));
    return NSString::stringWithFormat("1/%ld sec", n);
}

bool systemVersionAllowsCameras(std::string_view version) {
    // The same leading number that floatValue reads: white space, an optional sign, then digits or a point and
    // digits. Without one there is no number to compare.
    std::string_view rest = version;
    while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) rest.remove_prefix(1);
    if (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
    const bool leadingNumber = !rest.empty() && std::isdigit(static_cast<unsigned char>(rest.front()));
    if (!leadingNumber) return true;
    return NSString::floatValue(version) >= 8.0f;
}

CameraDictionary recordsForDevices(const std::vector<std::shared_ptr<AVCaptureDevice>>& devices) {
    CameraDictionary result;
    for (const auto& device : devices) {
        if (!device) continue;
        auto record = std::make_shared<DeviceCameraData>();
        record->cameraDesc = device->description();
        int64_t largestArea = 0;
        double highestFrameRate = 0;
        double shortestExposure = 10000;
        double longestExposure = 0;
        for (const auto& format : device->formats) {
            if (!format) continue;
            const auto dimensions = format->highResolutionStillImageDimensions;
            // The platform multiplies in 32 bits: a product past 2^31 wraps and never wins.
            const auto area = static_cast<int32_t>(static_cast<uint32_t>(dimensions.width) * static_cast<uint32_t>(dimensions.height));
            if (area > largestArea) {
                record->maxStillResolutionWidth = dimensions.width;
                record->maxStillResolutionHeight = dimensions.height;
                record->maxStillISO = format->maxISO;
                record->minStillISO = format->minISO;
                largestArea = area;
            }
            for (const auto& range : format->videoSupportedFrameRateRanges) {
                if (range.maxFrameRate > highestFrameRate) {
                    highestFrameRate = range.maxFrameRate;
                    record->maxFrameRateSupported = NSString::stringWithFormat("%.0f", range.maxFrameRate);
                    record->maxFrameRateAtWidth = dimensions.width;
                    record->maxFrameRateAtHeight = dimensions.height;
                }
            }
            // A zero, negative or missing duration is no exposure: it would make the reciprocal infinite.
            const double shortest = CMTimeGetSeconds(format->minExposureDuration);
            if (auto text = shutterSpeedText(shortest); text && shortestExposure > shortest) {
                shortestExposure = shortest;
                record->minShutterSpeed = text;
                record->minShutterSeconds = shortest;
            }
            const double longest = CMTimeGetSeconds(format->maxExposureDuration);
            if (auto text = shutterSpeedText(longest); text && longestExposure < longest) {
                longestExposure = longest;
                record->maxShutterSpeed = text;
                record->maxShutterSeconds = longest;
            }
        }
        if (device->position == AVCaptureDevicePosition::Front) result["frontcamera"] = record;
        else if (device->position == AVCaptureDevicePosition::Back) result["backcamera"] = record;
    }
    return result;
}

bool runningSystemAllowsCameras(std::string_view version) {
    // A system whose os-release names no version reports its kernel release ("6.6.0") instead; that number says
    // nothing about the system's age, so such a system is not held back.
    host::utsname kernel{};
    const bool kernelRelease = host::uname(&kernel) == 0 && version == kernel.release;
    return kernelRelease || systemVersionAllowsCameras(version);
}

} // namespace cameraprobe

std::optional<std::map<std::string, std::shared_ptr<DeviceCameraData>>> deviceBase::detectDeviceCameras() const {
    if (!cameraprobe::runningSystemAllowsCameras(UIDevice::currentDevice().systemVersion())) return std::nullopt;
    auto session = AVCaptureDeviceDiscoverySession::discoverySessionWithDeviceTypes_mediaType_position(
        {AVCaptureDeviceTypeBuiltInWideAngleCamera}, AVMediaTypeVideo, AVCaptureDevicePosition::Unspecified);
    return cameraprobe::recordsForDevices(session->devices());
}
