// A captured device's device.json: any bytes as the description of a device root, then every question that
// reads it (memory, processors, uptime, storage, interfaces, Wi-Fi, cameras, identity).
#include "FuzzSupport.h"

#include "deviceBase.h"
#include "host/DeviceRoot.h"
#include "host/DeviceRootDiscard.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto root = fuzzsupport::scratch() / "device";
    fuzzsupport::writeFile(root / "device.json", fuzzsupport::text(data, size));
    static const bool chosen = host::setDeviceRoot(root);
    (void)chosen;
    host::discardDeviceDescription(); // the next question parses this input
    static deviceBase probe{deviceBase::OfflineTag{}};
    (void)probe.getTotalRAMSize();
    (void)probe.getFreeRAMSize();
    (void)probe.getRealMemorySize();
    (void)probe.getFreeMemorySize();
    (void)probe.getMemorySize();
    (void)probe.getActiveProcessorCount();
    (void)probe.getUptime();
    (void)probe.getRealUptime();
    (void)probe.hasCellular();
    (void)probe.getIPAddresses();
    (void)probe.currentWifiSSID();
    (void)probe.currentWifiBSSID();
    (void)probe.detectDeviceCameras();
    (void)deviceBase::getSysInfoByName("hw.machine");
    (void)deviceBase::hwmodel();
    (void)deviceBase::getOSBuildNumber();
    return 0;
}
