// A captured laptop battery, plugged and unplugged through injected change events: the listener started as at
// launch captures one record per change and the Battery Details rows show its texts.
#include "InfoCatalogue.h"
#include "TestSupport.h"
#include "UIDeviceThread.h"

#include "foundation/NSNotificationCenter.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSThread.h"
#include "uikit/BatteryMonitor.h"
#include "uikit/UIDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

namespace {

// The keys of the Battery Details rows, in the order they are created; every row starts without a
// value and the catalogue fills it.
const char* const kDetailKeys[] = {"designCapacity", "currentCapacity", "wearLevel", "instantAmperage",
                                   "batteryVoltageDetect", "batteryCycleCount", "temperature", "adapterType",
                                   "adapterPower", "batteryDebugData"};

// Copies a captured device tree into a temporary directory and points the device root at it, so
// the test can rewrite the sysfs files between events.
class BatteryDetailsTest : public ::testing::Test {
protected:
    testsupport::TempDir tree;
    // Declared after tree, so it is destroyed first and the device root is released before the
    // directory is removed.
    std::unique_ptr<testsupport::ScopedDeviceRoot> root;
    InfoCatalogue catalogue;
    int captures = 0;
    int reloads = 0;
    // Guards stateNotificationThreads, whose handler runs on the thread that posts the state
    // notification.
    std::mutex threadsMutex;
    std::vector<std::string> stateNotificationThreads;

    void SetUp() override {
        // A German locale uses a decimal comma; the expected texts below still use points.
        setenv("LC_ALL", "de_DE.UTF-8", 1);
        std::filesystem::copy(testsupport::deviceFixture("thinkpad-t14"), tree.path(),
                              std::filesystem::copy_options::recursive);
        // Made only after the copy, so the device root points at a complete tree.
        root = std::make_unique<testsupport::ScopedDeviceRoot>(tree.path());

        auto pages = std::make_shared<PageList>();
        ItemList battery;
        for (const char* key : kDetailKeys) {
            // Rows hidden from the display and the report; the test reads only their values.
            battery.push_back(makeRow({.key = key, .label = key, .section = "Battery Details", .display = false, .report = false}));
        }
        pages->push_back(std::move(battery));
        catalogue.setDetailPages(pages);

        auto& center = NSNotificationCenter::defaultCenter();
        // Each listener capture is counted and handed to the catalogue, which fills the rows.
        center.addObserver(this, UIDeviceThreadNotification, nullptr, [this](const NSNotification& n) {
            ++captures;
            catalogue.powerListenerUpdated(n);
        });
        // Counts redraw requests, one of which is expected per capture.
        center.addObserver(this, "reload_data", nullptr, [this](const NSNotification&) { ++reloads; });
        center.addObserver(this, UIDeviceBatteryStateDidChangeNotification, nullptr, [this](const NSNotification&) {
            std::lock_guard lock(threadsMutex);
            stateNotificationThreads.push_back(NSThread::currentThreadName());
        });
    }
    void TearDown() override {
        NSNotificationCenter::defaultCenter().removeObserver(this);
        unsetenv("LC_ALL");
    }

    // Linear scan of the first page; nullopt when no row has the key, otherwise whatever value the
    // row holds.
    std::optional<std::string> value(const std::string& key) {
        for (const auto& item : (*catalogue.detailPages())[0]) {
            if (item->keyName == key) return item->infoValue;
        }
        return std::nullopt;
    }
    void write(const std::string& relative, const std::string& content) {
        // Overwrites a file under the temporary power_supply tree, adding the trailing newline
        // that kernel attribute files carry.
        std::ofstream(tree.path() / "sys/class/power_supply" / relative) << content << "\n";
    }
    void waitForCapture(int count) {
        ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntil([&] { return captures >= count && reloads >= count; }, 10))
            << "capture " << count;
        // Waiting a little longer lets a duplicate post show up as an extra count.
        NSRunLoop::mainRunLoop().runForInterval(0.1); // a second post would arrive now
        EXPECT_EQ(captures, count) << "one capture per change";
        EXPECT_EQ(reloads, count) << "one redraw per capture";
    }
};

TEST_F(BatteryDetailsTest, PluggedAndUnpluggedLaptopFillsTheRows) {
    // Started the way the application starts it, so the first capture needs no injected event.
    auto& listener = UIDeviceThread::sharedUIDevice();
    listener.startListener();

    // Launch: the battery is discharging, the mains adapter offline.
    waitForCapture(1);
    EXPECT_TRUE(UIDevice::currentDevice().isBatteryMonitoringEnabled());
    const std::map<std::string, std::string> unplugged = {
        {"designCapacity", "4400 mAh"},
        {"currentCapacity", "4579 / 4635 mAh (98.8 %)"},
        {"wearLevel", "0.00 %"},
        {"instantAmperage", "-395.0 mA"},
        {"batteryVoltageDetect", "12.229 V"},
        {"batteryCycleCount", "0"},
        {"adapterType", "Operating on battery"},
        {"adapterPower", "Not connected"},
    };
    for (const auto& [key, text] : unplugged) EXPECT_EQ(value(key), text) << key;
    EXPECT_FALSE(value("temperature")) << "the battery has no temp file: no temperature, not 32.0 °F";
    ASSERT_TRUE(value("batteryDebugData"));
    EXPECT_NE(value("batteryDebugData")->find("IOClass = AppleARMPMUCharger;"), std::string::npos);

    // Plugged in: charging at 2 A.
    write("AC/online", "1");
    write("BAT0/status", "Charging");
    // 24458000 µW at 12.229 V is 24.458 W / 12.229 V = 2.0 A, which is the 2000.0 mA expected
    // below.
    write("BAT0/power_now", "24458000");
    ASSERT_TRUE(BatteryMonitor::shared().postChangeEvent());
    waitForCapture(2);
    EXPECT_EQ(value("adapterType"), "Ac");
    EXPECT_FALSE(value("adapterPower")) << "a mains adapter reports no watts: no made-up 0W";
    EXPECT_EQ(value("instantAmperage"), "2000.0 mA");

    // An event that changes neither state nor level captures nothing.
    write("BAT0/power_now", "12229000");
    ASSERT_TRUE(BatteryMonitor::shared().postChangeEvent());
    NSRunLoop::mainRunLoop().runForInterval(0.2);
    EXPECT_EQ(captures, 2);

    // Unplugged again.
    write("AC/online", "0");
    write("BAT0/status", "Discharging");
    ASSERT_TRUE(BatteryMonitor::shared().postChangeEvent());
    waitForCapture(3);
    EXPECT_EQ(value("adapterType"), "Operating on battery");
    EXPECT_EQ(value("instantAmperage"), "-1000.0 mA");

    // The platform's state notifications came from the listener thread: launch, plug, unplug.
    std::lock_guard lock(threadsMutex);
    // Three notifications: launch, plug and unplug, and none for the event that changed only the
    // power.
    EXPECT_EQ(stateNotificationThreads, (std::vector<std::string>{"UIDeviceThread", "UIDeviceThread", "UIDeviceThread"}));
}

} // namespace
