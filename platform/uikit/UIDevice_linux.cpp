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

std::string UIDevice::systemName() const { return "Linux"; }

std::string UIDevice::systemVersion() const {
    // /usr/lib/os-release is where the file lives when /etc/os-release is absent (os-release(5)).
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        if (const auto text = host::readDeviceFile(file, 64u << 10)) {
            if (auto version = host::parseOsReleaseValue(*text, "VERSION_ID")) return *version;
            break; // the file is there but names no version: the kernel release speaks for the system
        }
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
