// The capability record of one camera: the largest still image and the exposure and frame-rate extremes over
// all of its capture formats.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct DeviceCameraData {
    std::optional<std::string> cameraDesc;
    int64_t maxStillResolutionWidth = 0;
    int64_t maxStillResolutionHeight = 0;
    std::optional<std::string> minShutterSpeed;
    std::optional<std::string> maxShutterSpeed;
    std::optional<double> minShutterSeconds; // the figures behind the two texts above
    std::optional<double> maxShutterSeconds;
    std::optional<std::string> maxFrameRateSupported;
    int64_t maxFrameRateAtWidth = 0;
    int64_t maxFrameRateAtHeight = 0;
    float maxStillISO = 0;
    float minStillISO = 0;
};
