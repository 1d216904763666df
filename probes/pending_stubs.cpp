// TEMPORARY: empty bodies until each group of queries lands; each owner deletes its group from here.
#include "deviceBase.h"

#include <nlohmann/json.hpp>

// -- cameras --
std::optional<std::map<std::string, std::shared_ptr<DeviceCameraData>>> deviceBase::detectDeviceCameras() const {
    return std::nullopt;
}
