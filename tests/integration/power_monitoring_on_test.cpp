// When battery monitoring is already on before the listener's worker runs, the listener registers no observer
// and never posts, whatever the battery does.
#include "TestSupport.h"
#include "UIDeviceThread.h"

#include "foundation/NSNotificationCenter.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSThread.h"
#include "uikit/BatteryMonitor.h"
#include "uikit/UIDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

TEST(ListenerWithMonitoringOnTest, RegistersNothingAndNeverPosts) {
    testsupport::TempDir tree;
    std::filesystem::copy(testsupport::deviceFixture("dell-xps13"), tree.path(), std::filesystem::copy_options::recursive);
    testsupport::ScopedDeviceRoot root(tree.path());

    int posts = 0;
    NSNotificationCenter::defaultCenter().addObserver(&posts, UIDeviceThreadNotification, nullptr,
                                                      [&](const NSNotification&) { ++posts; });
    UIDevice::currentDevice().setBatteryMonitoringEnabled(true); // switched on elsewhere first

    auto& listener = UIDeviceThread::sharedUIDevice();
    listener.startListener();
    std::atomic<bool> workerDone{false};
    listener.listenerThread()->performBlock([&] { workerDone = true; }, false); // queued after the worker
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntil([&] { return workerDone.load(); }, 10));
    EXPECT_EQ(BatteryMonitor::shared().observerCount(), 0u);

    std::ofstream(tree.path() / "sys/class/power_supply/BAT0/status") << "Discharging\n";
    ASSERT_TRUE(BatteryMonitor::shared().postChangeEvent());
    NSRunLoop::mainRunLoop().runForInterval(0.3);
    EXPECT_EQ(posts, 0);
    NSNotificationCenter::defaultCenter().removeObserver(&posts);
}
