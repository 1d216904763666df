// The battery refresher under ThreadSanitizer: battery notifications posted from several threads at once while the
// main thread reads and refreshes the same rows. Every write to the catalogue must happen on the main thread.
#include "InfoCatalogue.h"

#include "deviceBase.h"
#include "TestSupport.h"

#include "foundation/NSNotificationCenter.h"
#include "foundation/NSRunLoop.h"
#include "uikit/UIDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(CatalogueBatteryRefreshTsan, NotificationsFromManyThreadsWriteOnlyOnTheMainThread) {
    testsupport::TempDir tree;
    tree.write("device.json", R"({"uname": {"machine": "test,laptop"}})");
    tree.write("sys/class/power_supply/BAT0/type", "Battery\n");
    tree.write("sys/class/power_supply/BAT0/capacity", "42\n");
    tree.write("sys/class/power_supply/BAT0/status", "Discharging\n");
    testsupport::ScopedDeviceRoot root(tree.path());

    auto* catalogue = new InfoCatalogue; // queued work may outlive the test body; it lives with the process
    catalogue->db = std::make_shared<deviceBase>(deviceBase::OfflineTag{});
    catalogue->buildCatalogue(1);
    UIDevice::currentDevice().setBatteryMonitoringEnabled(true);

    std::atomic<int> reloads{0};
    int observer = 0;
    auto& center = NSNotificationCenter::defaultCenter();
    center.addObserver(&observer, UIDeviceBatteryLevelDidChangeNotification, nullptr,
                       [catalogue](const NSNotification& n) { catalogue->checkBatteryStatus(&n); });
    center.addObserver(&observer, "reload_data", nullptr, [&](const NSNotification&) { ++reloads; });

    constexpr int kThreads = 4, kPostsEach = 25;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([] {
            for (int i = 0; i < kPostsEach; ++i) {
                NSNotificationCenter::defaultCenter().postNotificationName(UIDeviceBatteryLevelDidChangeNotification,
                                                                           &UIDevice::currentDevice());
            }
        });
    }
    // Meanwhile the main thread reads the rows, as a redraw would, and refreshes them itself.
    const auto& batteryPage = catalogue->detailPages()->at(6);
    size_t seen = 0;
    for (int i = 0; i < 50; ++i) {
        for (const auto& item : batteryPage) seen += item->infoValue ? item->infoValue->size() : 0;
        catalogue->checkBatteryStatus(nullptr);
        NSRunLoop::mainRunLoop().runForInterval(0.001);
    }
    for (auto& poster : posters) poster.join();
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntil([&] { return reloads.load() >= 50 + kThreads * kPostsEach; }, 30.0))
        << reloads.load();
    EXPECT_GT(seen, 0u);
    EXPECT_EQ(batteryPage[1]->infoValue, "42 %");
    center.removeObserver(&observer);
    UIDevice::currentDevice().setBatteryMonitoringEnabled(false);
}

} // namespace
