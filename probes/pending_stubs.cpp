// TEMPORARY: empty bodies until each group of queries lands; each owner deletes its group from here.
#include "deviceBase.h"

#include <nlohmann/json.hpp>

// -- device database and identity --
deviceBase::deviceBase() {}
deviceBase::deviceBase(OfflineTag) {}
void deviceBase::populateDeviceStringWithJSON_forDeviceIdentifier(const nlohmann::json&, const std::string&) {}
const nlohmann::json* deviceBase::valueForKeyPath_inDictionary(std::string_view, const nlohmann::json&) { return nullptr; }
std::optional<nlohmann::json> deviceBase::JSONFromFile() { return std::nullopt; }
std::string deviceBase::toMD5(std::string_view) { return {}; }
std::optional<std::string> deviceBase::getPropertyValue(std::string_view) const { return std::nullopt; }
std::optional<std::string> deviceBase::getSysInfoByName(const char*) { return std::nullopt; }
std::optional<std::string> deviceBase::hwmodel() { return std::nullopt; }
std::optional<std::string> deviceBase::getOSBuildNumber() { return std::nullopt; }
deviceBase::PropertyDictionary deviceBase::deviceString() const { return {}; }
std::string deviceBase::deviceIdentifier() const { return "Tavrin_" + deviceStringData_; }

// -- system queries --
uint64_t deviceBase::getFreeRAMSize() const { return 0; }
uint64_t deviceBase::getTotalRAMSize() const { return 0; }
uint64_t deviceBase::getMemorySize() const { return 0; }
uint64_t deviceBase::getRealMemorySize() const { return 0; }
uint64_t deviceBase::getFreeMemorySize() const { return 0; }
std::string deviceBase::sizeToReadable(uint64_t) { return {}; }
uint64_t deviceBase::nominalCapacity(uint64_t g) { return g; }
bool deviceBase::isUnlocked() const { return false; }
unsigned long deviceBase::getActiveProcessorCount() const { return 0; }
std::string deviceBase::getUptime() const { return "0d 0h 0m"; }
std::string deviceBase::getRealUptime() const { return "0d 0h 0m"; }
std::string deviceBase::uptimeText(int64_t) { return "0d 0h 0m"; }
std::string deviceBase::getBatteryStatus() const { return "Unknown"; }
std::string deviceBase::getBatteryLevel() const { return "Unknown"; }
std::string deviceBase::batteryLevelText(float) { return "Unknown"; }
std::string deviceBase::mmToInches(std::string_view) { return "0.00"; }
std::string deviceBase::gToOunches(std::string_view) { return "0.00"; }

// -- cameras --
std::optional<std::map<std::string, std::shared_ptr<DeviceCameraData>>> deviceBase::detectDeviceCameras() const {
    return std::nullopt;
}
