// Battery monitoring under a captured root: the switch reads the battery at once on the calling thread, through
// that thread's default allocator; key-value observers hear the state before the level, with a new value only when
// they asked for it; and the platform's notifications follow, on the same thread.
#include "TestSupport.h"

#include "corefoundation/CFAllocator.h"
#include "corefoundation/CFDictionary.h"
#include "corefoundation/CFString.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSRunLoop.h"
#include "uikit/BatteryMonitor.h"
#include "uikit/UIDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counts allocations through the counting allocator; it is never reset, so it grows over every
// test run in one process, and the check only asks for more than five.
std::atomic<int> ledgerAllocations{0};
void* countingAllocate(CFIndex size, CFOptionFlags, void*) {
    ++ledgerAllocations;
    // Each call counts one allocation and then takes the memory from malloc, which
    // countingDeallocate frees with free.
    return std::malloc(static_cast<size_t>(size));
}
void countingDeallocate(void* ptr, void*) { std::free(ptr); }

class BatteryMonitorTest : public ::testing::Test {
protected:
    testsupport::TempDir tree;
    std::unique_ptr<testsupport::ScopedDeviceRoot> root;
    std::vector<std::string> events;
    // A reference to the device object that both tests use, so TearDown turns monitoring off and
    // removes the observers the first test registers.
    UIDevice& device = UIDevice::currentDevice();

    void SetUp() override {
        // The fixture is copied so the test can rewrite the battery's capacity file; the
        // ScopedDeviceRoot over the copy must live until after TearDown's removals.
        std::filesystem::copy(testsupport::deviceFixture("dell-xps13"), tree.path(),
                              std::filesystem::copy_options::recursive);
        root = std::make_unique<testsupport::ScopedDeviceRoot>(tree.path());
    }
    void TearDown() override {
        // Each removal pairs with a registration in the first test: this for both key paths and
        // &events for batteryLevel.
        device.setBatteryMonitoringEnabled(false);
        device.removeObserver_forKeyPath(this, "batteryState");
        device.removeObserver_forKeyPath(this, "batteryLevel");
        device.removeObserver_forKeyPath(&events, "batteryLevel");
        NSNotificationCenter::defaultCenter().removeObserver(this);
    }
};

TEST_F(BatteryMonitorTest, SwitchReadsAtOnceAndObserversHearStateThenLevel) {
    // The same handler serves both key paths: it appends the key path and, when the change carries
    // a long (state) or float (level) new value, that value.
    auto handler = [this](std::string_view keyPath, UIDevice&, const NSKeyValueChange& change) {
        std::string entry(keyPath);
        if (const auto* state = std::any_cast<long>(&change.newValue)) entry += "=" + std::to_string(*state);
        if (const auto* level = std::any_cast<float>(&change.newValue)) entry += "=" + std::to_string(*level);
        events.push_back(entry);
    };
    device.addObserver_forKeyPath_options_context(this, "batteryState", NSKeyValueObservingOptionNew, nullptr, handler);
    device.addObserver_forKeyPath_options_context(this, "batteryLevel", NSKeyValueObservingOptionNew, nullptr, handler);
    // Registered without NSKeyValueObservingOptionNew, so its change must carry no new value and
    // it records plain; plain+value would mean a value it never asked for.
    device.addObserver_forKeyPath_options_context(&events, "batteryLevel", 0, nullptr,
                                                  [this](std::string_view, UIDevice&, const NSKeyValueChange& change) {
                                                      events.push_back(change.newValue.has_value() ? "plain+value"
                                                                                                   : "plain");
                                                  });
    for (const char* name : {UIDeviceBatteryStateDidChangeNotification, UIDeviceBatteryLevelDidChangeNotification}) {
        NSNotificationCenter::defaultCenter().addObserver(this, name, nullptr, [this](const NSNotification& n) {
            events.push_back(n.name);
        });
    }

    EXPECT_FALSE(device.isBatteryMonitoringEnabled());
    device.setBatteryMonitoringEnabled(true);
    EXPECT_TRUE(device.isBatteryMonitoringEnabled());
    // Turning monitoring on reports at once and in order: the state, then both level observers in
    // order of registration, then the two notifications; the level is a fraction, 0.98f here.
    EXPECT_EQ(events, (std::vector<std::string>{"batteryState=2", "batteryLevel=" + std::to_string(0.98f), "plain",
                                                UIDeviceBatteryStateDidChangeNotification,
                                                UIDeviceBatteryLevelDidChangeNotification}));

    // A copy: the caller owns the record and must release it.
    CFDictionaryRef record = BatteryMonitor::shared().copyPowerSourceDictionary();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(CFGetAllocator(record), kCFAllocatorSystemDefault) << "this thread's default allocator";
    EXPECT_NE(CFDictionaryGetValue(record, CFSTR("AppleRawMaxCapacity")), nullptr);
    CFRelease(record);

    // A change of the level alone is heard as the level only.
    events.clear();
    // Only the capacity file changes, so the state reads the same and only level events follow.
    std::ofstream(tree.path() / "sys/class/power_supply/BAT0/capacity") << "97\n";
    ASSERT_TRUE(BatteryMonitor::shared().postChangeEvent());
    // Delivery goes through the main run loop, which runs until three events arrive or five
    // seconds pass.
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntil([&] { return events.size() >= 3; }, 5));
    EXPECT_EQ(events, (std::vector<std::string>{"batteryLevel=" + std::to_string(0.97f), "plain",
                                                UIDeviceBatteryLevelDidChangeNotification}));

    // Nothing changed: nobody hears anything.
    events.clear();
    ASSERT_TRUE(BatteryMonitor::shared().postChangeEvent());
    // Runs the loop briefly so any event that should not come has time to arrive before the check.
    NSRunLoop::mainRunLoop().runForInterval(0.1);
    EXPECT_TRUE(events.empty());

    // Off: no reading, no events; the record is gone.
    device.setBatteryMonitoringEnabled(false);
    // With monitoring off, postChangeEvent returns false and there is no record to copy.
    EXPECT_FALSE(BatteryMonitor::shared().postChangeEvent());
    EXPECT_EQ(BatteryMonitor::shared().copyPowerSourceDictionary(), nullptr);
}

TEST_F(BatteryMonitorTest, RecordIsBuiltThroughTheMonitoringThreadsDefaultAllocator) {
    // Only the allocate and deallocate callbacks are set; every other slot of the context is null.
    CFAllocatorContext context{0, nullptr, nullptr, nullptr, nullptr, countingAllocate, nullptr, countingDeallocate, nullptr};
    CFAllocatorRef counting = CFAllocatorCreate(kCFAllocatorSystemDefault, &context);
    CFAllocatorRef recordAllocator = nullptr;
    // The default allocator is set per thread, so it is set inside the monitoring thread before
    // the switch, and the record copied there must come from counting.
    std::thread monitoring([&] {
        CFAllocatorSetDefault(counting);
        UIDevice::currentDevice().setBatteryMonitoringEnabled(true);
        CFDictionaryRef record = BatteryMonitor::shared().copyPowerSourceDictionary();
        recordAllocator = CFGetAllocator(record);
        CFRelease(record);
        UIDevice::currentDevice().setBatteryMonitoringEnabled(false);
    });
    // Joined before recordAllocator is read, since the other thread writes it.
    monitoring.join();
    EXPECT_EQ(recordAllocator, counting);
    EXPECT_GT(ledgerAllocations.load(), 5) << "the record, its numbers, strings and adapter details";
    // The test's own reference to the allocator is released after the record built through it is
    // gone.
    CFRelease(counting);
}

} // namespace
