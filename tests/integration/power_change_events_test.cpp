// On the live machine, battery monitoring listens to the kernel's power-supply events through libudev. The library
// is loaded, and the events' source opened, only after the first reading, on the monitoring thread: the reading
// reaches the observers without waiting for either.
#include "foundation/NSRunLoop.h"
#include "foundation/NSThread.h"
#include "host/DeviceRoot.h"
#include "uikit/UIDevice.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

bool mapped(const std::string& library) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/" + library) != std::string::npos) return true;
    return false;
}

TEST(BatteryChangeEvents, OnTheLiveMachineTheirSourceOpensAfterTheFirstReading) {
    ASSERT_TRUE(host::deviceRootIsLive());
    NSThread monitoring([] { NSRunLoop::currentRunLoop().run(); });
    monitoring.start();

    const bool before = mapped("libudev.so.1");
    bool atFirstReading = true;
    monitoring.performBlock(
        [&] {
            UIDevice::currentDevice().setBatteryMonitoringEnabled(true);
            atFirstReading = mapped("libudev.so.1");
        },
        true);
    bool afterwards = false;
    // Queued behind the opening that the switch queued on the monitoring thread.
    monitoring.performBlock([&] { afterwards = mapped("libudev.so.1"); }, true);
    monitoring.performBlock([] { UIDevice::currentDevice().setBatteryMonitoringEnabled(false); }, true);

    if (!before) EXPECT_FALSE(atFirstReading) << "libudev was loaded before the first reading";
    EXPECT_TRUE(afterwards) << "the change events' source never opened";
}

} // namespace
