// The pieces of the camera probe that do not ask the system: the walk over the capture devices and their formats
// that keeps the extremes, the shutter-speed text and the system-version gate. deviceBase::detectDeviceCameras
// joins them to the device discovery.
#pragma once

#include "DeviceCameraData.h"

#include "avfoundation/AVCaptureDevice.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cameraprobe {

using CameraDictionary = std::map<std::string, std::shared_ptr<DeviceCameraData>>;

// "backcamera" / "frontcamera" -> the extremes over every format of the last device at that position.
CameraDictionary recordsForDevices(const std::vector<std::shared_ptr<AVCaptureDevice>>& devices);

// "1/%ld sec" with n = 1.0 / seconds in double, then single float, rounded half away from zero. An exposure so
// long that n rounds to 0 (over 2 s) reads "%ld sec" with the whole seconds instead. Nothing for a duration that
// is not a positive finite number.
std::optional<std::string> shutterSpeedText(double seconds);

// The system version's leading number as a single float must be at least 8. A version without a leading number
// ("rolling", "edge", an empty text) is a current system and passes.
bool systemVersionAllowsCameras(std::string_view version);

// The one version rule for the running system, of both the camera probe and the Camera page's capture rows: a
// version that is the kernel release (os-release names none) passes, any other as systemVersionAllowsCameras says.
bool runningSystemAllowsCameras(std::string_view version);

} // namespace cameraprobe
