// The current device on Linux: its name and version from the files under the device root, and its battery from
// the power-supply class. Battery monitoring (the switch, the udev watch and the observers) lives with the
// battery monitor; this file only reads.
#include "UIDevice.h"

#include "PowerSupply.h"
#include "host/DeviceRoot.h"
#include "host/SystemFiles.h"
#include "host/utsname.h"

struct UIDevice::Impl {};

UIDevice::UIDevice() : impl_(new Impl) {}
UIDevice::~UIDevice() { delete impl_; }

UIDevice& UIDevice::currentDevice() {
    static UIDevice device;
    return device;
}

std::string UIDevice::systemName() const {
    if (const auto text = host::osReleaseText()) {
        if (auto name = host::parseOsReleaseValue(*text, "NAME"); name && !name->empty()) return *name;
    }
    return "Linux"; // what os-release(5) says NAME is when it is not set
}

std::string UIDevice::systemVersion() const {
    if (const auto text = host::osReleaseText()) {
        if (auto version = host::parseOsReleaseValue(*text, "VERSION_ID")) return *version;
        // The file is there but names no version: the kernel release speaks for the system.
    }
    host::utsname name{};
    if (host::uname(&name) != 0) return {};
    return name.release;
}

float UIDevice::batteryLevel() const {
    if (!isBatteryMonitoringEnabled()) return -1.0f;
    return batteryLevelFrom(readPowerSupplies());
}

UIDeviceBatteryState UIDevice::batteryState() const {
    if (!isBatteryMonitoringEnabled()) return UIDeviceBatteryState::Unknown;
    return batteryStateFrom(readPowerSupplies());
}
