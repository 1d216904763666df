// TEMPORARY: empty bodies until the power-supply readings, battery monitoring and URL-scheme query land; each
// owner deletes its part.
#include "PowerSupply.h"
#include "UIApplication.h"
#include "UIDevice.h"

// -- system queries owner --
struct UIDevice::Impl {};
UIDevice::UIDevice() : impl_(new Impl) {}
UIDevice::~UIDevice() { delete impl_; }
UIDevice& UIDevice::currentDevice() {
    static UIDevice device;
    return device;
}
std::string UIDevice::systemName() const { return "Linux"; }
std::string UIDevice::systemVersion() const { return ""; }
UIUserInterfaceIdiom UIDevice::userInterfaceIdiom() const { return UIUserInterfaceIdiom::Phone; }
float UIDevice::batteryLevel() const { return -1; }
UIDeviceBatteryState UIDevice::batteryState() const { return UIDeviceBatteryState::Unknown; }
bool UIApplication::canOpenURL(std::string_view) const { return false; }
// -- battery monitoring owner --
bool UIDevice::isBatteryMonitoringEnabled() const { return false; }
void UIDevice::setBatteryMonitoringEnabled(bool) {}
void UIDevice::addObserver_forKeyPath_options_context(const void*, std::string, unsigned, void*, KVOHandler) {}
void UIDevice::removeObserver_forKeyPath(const void*, std::string_view) {}
void UIDevice::batteryDidChange() {}
