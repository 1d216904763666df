// The power-supply class: which supplies are the battery and the adapter, what they read, how a reading maps to
// the platform's battery level and state, and the captured devices' answers through UIDevice and the probe.
#include "uikit/PowerSupply.h"
#include "uikit/UIDevice.h"

#include "TestSupport.h"
#include "deviceBase.h"
#include "host/DebugLog.h"
#include "host/HostLog.h"

#include <gtest/gtest.h>

namespace {

using testsupport::deviceFixture;
using testsupport::ScopedDeviceRoot;
using testsupport::TempDir;

// The base is a present, discharging battery at 57 percent. Each extra entry overrides or adds one
// attribute, so a case states only what differs.
PowerSupplyAttributes battery(PowerSupplyAttributes extra = {}) {
    PowerSupplyAttributes attributes{{"type", "Battery"}, {"present", "1"}, {"status", "Discharging"}, {"capacity", "57"}};
    for (auto& [key, value] : extra) attributes[key] = value;
    return attributes;
}

TEST(PowerSupplyTest, BatteryAttributes) {
    struct Case {
        const char* name;
        PowerSupplyAttributes attributes;
        bool isBattery;
        std::optional<int> capacity;
        bool present;
    } cases[] = {
        {"plain battery", battery(), true, 57, true},
        {"capacity 0 and 100 are readings", battery({{"capacity", "0"}}), true, 0, true},
        {"capacity 100", battery({{"capacity", "100"}}), true, 100, true},
        {"capacity above 100", battery({{"capacity", "101"}}), true, std::nullopt, true},
        {"negative capacity", battery({{"capacity", "-1"}}), true, std::nullopt, true},
        {"garbled capacity", battery({{"capacity", "5O"}}), true, std::nullopt, true},
        {"empty capacity", battery({{"capacity", ""}}), true, std::nullopt, true},
        {"absent battery", battery({{"present", "0"}}), true, 57, false},
        {"no present attribute", PowerSupplyAttributes{{"type", "Battery"}, {"capacity", "3"}}, true, 3, true},
        {"mouse battery", battery({{"scope", "Device"}}), false, std::nullopt, false},
        {"system scope", battery({{"scope", "System"}}), true, 57, true},
        {"mains is no battery", PowerSupplyAttributes{{"type", "Mains"}, {"online", "1"}}, false, std::nullopt, false},
        {"no type", PowerSupplyAttributes{{"capacity", "50"}}, false, std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto reading = parseBattery("BAT0", c.attributes);
        ASSERT_EQ(reading.has_value(), c.isBattery) << c.name;
        // Cases that are no battery stop after the has_value check.
        if (!reading) continue;
        EXPECT_EQ(reading->name, "BAT0") << c.name;
        EXPECT_EQ(reading->capacityPercent, c.capacity) << c.name;
        EXPECT_EQ(reading->present, c.present) << c.name;
    }
}

TEST(PowerSupplyTest, BatteryFiguresAreAbsentWhenGarbled) {
    // A garbled figure is dropped on its own while the others stay. "garbage" drops energy_full, a
    // leading space in voltage_now is accepted and a negative current keeps its sign. "12.5" is no
    // whole number, so temp is absent, and attributes never given, such as charge_now, are absent
    // too.
    const auto reading = parseBattery("BAT0", battery({{"energy_now", "49450000"},
                                                       {"energy_full", "garbage"},
                                                       {"voltage_now", " 12229000"},
                                                       {"current_now", "-413000"},
                                                       {"temp", "12.5"}}));
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->energyNow, 49450000);
    EXPECT_FALSE(reading->energyFull);
    EXPECT_EQ(reading->voltageNow, 12229000);
    EXPECT_EQ(reading->currentNow, -413000);
    EXPECT_FALSE(reading->temp);
    EXPECT_FALSE(reading->chargeNow);
}

TEST(PowerSupplyTest, AdapterAttributes) {
    struct Case {
        const char* name;
        PowerSupplyAttributes attributes;
        bool isAdapter;
        bool online;
        std::optional<std::string> usbType;
    } cases[] = {
        {"mains on", {{"type", "Mains"}, {"online", "1"}}, true, true, std::nullopt},
        {"mains off", {{"type", "Mains"}, {"online", "0"}}, true, false, std::nullopt},
        {"programmable supply online", {{"type", "USB"}, {"online", "2"}}, true, true, std::nullopt},
        {"usb type chosen", {{"type", "USB"}, {"online", "0"}, {"usb_type", "[C] PD PD_PPS"}}, true, false, "C"},
        {"usb type chosen later", {{"type", "USB"}, {"usb_type", "C [PD] PD_PPS PD_DRP"}}, true, false, "PD"},
        {"single usb type", {{"type", "USB"}, {"usb_type", "SDP"}}, true, false, "SDP"},
        {"usb type list without a choice", {{"type", "USB"}, {"usb_type", "C PD"}}, true, false, std::nullopt},
        {"broken brackets", {{"type", "USB"}, {"usb_type", "[C PD"}}, true, false, std::nullopt},
        {"older usb kind", {{"type", "USB_C"}, {"online", "1"}}, true, true, std::nullopt},
        {"wireless charger", {{"type", "Wireless"}, {"online", "1"}}, true, true, std::nullopt},
        {"garbled online", {{"type", "Mains"}, {"online", "yes"}}, true, false, std::nullopt},
        {"battery is no adapter", battery(), false, false, std::nullopt},
        {"ups is no adapter", {{"type", "UPS"}, {"online", "1"}}, false, false, std::nullopt},
        {"device-scope supply", {{"type", "USB"}, {"scope", "Device"}}, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto reading = parseAdapter("AC", c.attributes);
        ASSERT_EQ(reading.has_value(), c.isAdapter) << c.name;
        if (!reading) continue;
        EXPECT_EQ(reading->online, c.online) << c.name;
        EXPECT_EQ(reading->usbType, c.usbType) << c.name;
    }
}

TEST(PowerSupplyTest, LevelAndStateOfASnapshot) {
    auto snapshotOf = [](std::optional<std::string> status, std::optional<int> capacity, bool present,
                         std::optional<bool> adapterOnline) {
        PowerSupplySnapshot snapshot;
        if (status) {
            BatteryReading reading;
            reading.status = *status;
            reading.capacityPercent = capacity;
            reading.present = present;
            snapshot.battery = reading;
        }
        if (adapterOnline) {
            AdapterReading adapter;
            adapter.online = *adapterOnline;
            snapshot.adapter = adapter;
        }
        return snapshot;
    };
    struct Case {
        const char* name;
        PowerSupplySnapshot snapshot;
        float level;
        UIDeviceBatteryState state;
    } cases[] = {
        {"discharging", snapshotOf("Discharging", 57, true, false), 0.57f, UIDeviceBatteryState::Unplugged},
        {"charging", snapshotOf("Charging", 98, true, true), 0.98f, UIDeviceBatteryState::Charging},
        {"full", snapshotOf("Full", 100, true, true), 1.0f, UIDeviceBatteryState::Full},
        {"held at a charge limit on mains", snapshotOf("Not charging", 80, true, true), 0.8f, UIDeviceBatteryState::Full},
        {"not charging without adapter information", snapshotOf("Not charging", 80, true, std::nullopt), 0.8f,
         UIDeviceBatteryState::Full},
        {"not charging with the adapter off-line", snapshotOf("Not charging", 80, true, false), 0.8f,
         UIDeviceBatteryState::Unplugged},
        {"unknown status", snapshotOf("Unknown", 50, true, true), 0.5f, UIDeviceBatteryState::Unknown},
        {"no status", snapshotOf("", 50, true, true), 0.5f, UIDeviceBatteryState::Unknown},
        {"no capacity reading", snapshotOf("Charging", std::nullopt, true, true), -1.0f, UIDeviceBatteryState::Charging},
        {"battery not present", snapshotOf("Not charging", 100, false, false), -1.0f, UIDeviceBatteryState::Unknown},
        {"no battery", snapshotOf(std::nullopt, std::nullopt, true, true), -1.0f, UIDeviceBatteryState::Unknown},
    };
    for (const auto& c : cases) {
        // FLOAT_EQ allows for values like 0.57 not being exact in a float.
        EXPECT_FLOAT_EQ(batteryLevelFrom(c.snapshot), c.level) << c.name;
        EXPECT_EQ(batteryStateFrom(c.snapshot), c.state) << c.name;
    }
}

TEST(PowerSupplyTest, CapturedDevices) {
    struct Case {
        const char* device;
        std::optional<std::string> battery;
        std::optional<int> capacity;
        std::string status;
        std::optional<std::string> adapter;
        bool adapterOnline;
    } cases[] = {
        {"thinkpad-t14", "BAT0", 98, "Discharging", "AC", false},
        {"dell-xps13", "BAT0", 98, "Charging", "ucsi-source-psy-USBC000:001", false},
        {"pinephone", "axp20x-battery", 99, "Discharging", "axp20x-usb", false},
        {"qemu-vm", std::nullopt, std::nullopt, "", std::nullopt, false},
    };
    for (const auto& c : cases) {
        // The root holds for this pass and is undone when the loop body ends, before the next
        // fixture is set.
        ScopedDeviceRoot root(deviceFixture(c.device));
        const auto snapshot = readPowerSupplies();
        ASSERT_EQ(snapshot.battery.has_value(), c.battery.has_value()) << c.device;
        if (snapshot.battery) {
            EXPECT_EQ(snapshot.battery->name, *c.battery) << c.device;
            EXPECT_EQ(snapshot.battery->capacityPercent, c.capacity) << c.device;
            EXPECT_EQ(snapshot.battery->status, c.status) << c.device;
            EXPECT_TRUE(snapshot.battery->present) << c.device;
        }
        ASSERT_EQ(snapshot.adapter.has_value(), c.adapter.has_value()) << c.device;
        if (snapshot.adapter) {
            EXPECT_EQ(snapshot.adapter->name, *c.adapter) << c.device;
            EXPECT_EQ(snapshot.adapter->online, c.adapterOnline) << c.device;
        }
    }
}

// The snapshot keeps the raw micro-unit figures; the conversion to registry units belongs to
// powerSourceFigures.
TEST(PowerSupplyTest, CapturedFiguresKeepTheirUnits) {
    {
        ScopedDeviceRoot root(deviceFixture("thinkpad-t14"));
        const auto battery = readPowerSupplies().battery;
        ASSERT_TRUE(battery);
        EXPECT_EQ(battery->energyNow, 49450000);
        EXPECT_EQ(battery->energyFullDesign, 47520000);
        EXPECT_EQ(battery->powerNow, 4830000);
        EXPECT_FALSE(battery->chargeNow);
    }
    {
        ScopedDeviceRoot root(deviceFixture("dell-xps13"));
        const auto snapshot = readPowerSupplies();
        // The second machine reports charge, so its energy figures are absent, and its adapter is
        // USB type C at 5000000 µV.
        ASSERT_TRUE(snapshot.battery && snapshot.adapter);
        EXPECT_EQ(snapshot.battery->chargeNow, 3692000);
        EXPECT_EQ(snapshot.battery->chargeFullDesign, 4474000);
        EXPECT_FALSE(snapshot.battery->energyNow);
        EXPECT_EQ(snapshot.adapter->type, "USB");
        EXPECT_EQ(snapshot.adapter->usbType, "C");
        EXPECT_EQ(snapshot.adapter->voltageNow, 5000000);
    }
}

// A board whose battery connector is empty, as its driver reports it (Olimex Lime2, AXP209), beside a wireless
// mouse's battery and a second, present battery: the present system battery is the one.
TEST(PowerSupplyTest, ChoosesThePresentSystemBattery) {
    TempDir tree;
    const std::string cls = "sys/class/power_supply/";
    // Each attribute file ends in a newline, and the reader strips it, as the matches on name and
    // status show.
    for (auto [file, value] : {std::pair{"axp20x-battery/type", "Battery"},
                               {"axp20x-battery/present", "0"},
                               {"axp20x-battery/status", "Not charging"},
                               {"axp20x-battery/capacity", "100"},
                               {"hidpp_battery_0/type", "Battery"},
                               {"hidpp_battery_0/scope", "Device"},
                               {"hidpp_battery_0/capacity", "30"},
                               {"hidpp_battery_0/status", "Discharging"}})
        tree.write(cls + file, std::string(value) + "\n");
    {
        ScopedDeviceRoot root(tree.path());
        const auto snapshot = readPowerSupplies();
        // With only an absent battery and a device-scope one, the absent battery is returned,
        // reading -1 and Unknown; the device-scope battery is never chosen.
        ASSERT_TRUE(snapshot.battery);
        EXPECT_EQ(snapshot.battery->name, "axp20x-battery");
        EXPECT_FALSE(snapshot.battery->present);
        EXPECT_EQ(batteryLevelFrom(snapshot), -1.0f);
        EXPECT_EQ(batteryStateFrom(snapshot), UIDeviceBatteryState::Unknown);
    }
    // The added battery has no present attribute, so it counts as present and wins over the absent
    // one, even though its name sorts last.
    tree.write(cls + "zz-battery/type", "Battery\n");
    tree.write(cls + "zz-battery/capacity", "64\n");
    tree.write(cls + "zz-battery/status", "Charging\n");
    // This is a fresh root after the first scope ended, and it reads the newly written files.
    ScopedDeviceRoot root(tree.path());
    const auto snapshot = readPowerSupplies();
    ASSERT_TRUE(snapshot.battery);
    EXPECT_EQ(snapshot.battery->name, "zz-battery");
    EXPECT_FLOAT_EQ(batteryLevelFrom(snapshot), 0.64f);
}

TEST(PowerSupplyTest, MissingClassOrUnreadableEntriesReadAsNoSupply) {
    TempDir tree;
    {
        // A root without the power_supply class folder reads as no battery and no adapter, with no
        // error.
        ScopedDeviceRoot root(tree.path());
        const auto snapshot = readPowerSupplies();
        EXPECT_FALSE(snapshot.battery);
        EXPECT_FALSE(snapshot.adapter);
    }
    // A stray file and a dangling link in the class folder, and a supply whose attributes are folders.
    tree.write("sys/class/power_supply/README", "not a supply\n");
    // The dangling link and the attributes that are folders cannot be read, so those entries give
    // no supply.
    std::filesystem::create_directory_symlink(tree.path() / "nowhere", tree.path() / "sys/class/power_supply/BAT9");
    std::filesystem::create_directories(tree.path() / "sys/class/power_supply/BAT1/type");
    std::filesystem::create_directories(tree.path() / "sys/class/power_supply/BAT1/capacity");
    ScopedDeviceRoot root(tree.path());
    const auto snapshot = readPowerSupplies();
    EXPECT_FALSE(snapshot.battery);
    EXPECT_FALSE(snapshot.adapter);
}

// With the debug channel on, every supply that gives no reading, or a figure short, says why, once; off, the same
// tree logs nothing.
TEST(PowerSupplyTest, TheDebugChannelSaysWhyASupplyGivesNoReading) {
    TempDir tree;
    const std::string cls = "sys/class/power_supply/";
    // AC reads cleanly. Each of the other four fails in its own way: a capacity with a percent
    // sign, an absent battery, device scope and a missing type.
    for (auto [file, value] : {std::pair{"AC/type", "Mains"},
                               {"AC/online", "1"},
                               {"BAT1/type", "Battery"},
                               {"BAT1/present", "1"},
                               {"BAT1/capacity", "57%"},
                               {"axp20x-battery/type", "Battery"},
                               {"axp20x-battery/present", "0"},
                               {"hidpp_battery_0/type", "Battery"},
                               {"hidpp_battery_0/scope", "Device"},
                               {"mystery/status", "Charging"}})
        tree.write(cls + file, std::string(value) + "\n");
    ScopedDeviceRoot root(tree.path());
    // This check guards against a channel left on by an earlier test.
    EXPECT_FALSE(debugLoggingEnabled()) << "off by default";
    // The guard's destructor turns the channel off even when an ASSERT below ends the test early.
    struct ChannelOff {
        ~ChannelOff() { setDebugLogging(false); }
    } channelOff;
    {
        LogCapture log;
        setDebugLogging(true);
        const auto snapshot = readPowerSupplies();
        // BAT1 is still chosen with its capacity absent, so a bad figure costs only that figure.
        ASSERT_TRUE(snapshot.battery);
        EXPECT_EQ(snapshot.battery->name, "BAT1");
        EXPECT_FALSE(snapshot.battery->capacityPercent);
        // The second read and readEachPowerSupply go over the same tree again, and the log must
        // not grow.
        readPowerSupplies();
        readEachPowerSupply();
        // AC adds no line, and the absent battery's line is worded differently from the others.
        EXPECT_EQ(log.lines(), (std::vector<std::string>{
                                   "debug: power supply BAT1: capacity \"57%\" is not a number",
                                   "debug: Battery \"axp20x-battery\": not present",
                                   "debug: power supply hidpp_battery_0: device scope, skipped",
                                   "debug: power supply mystery: no type attribute, skipped",
                               }))
            << "each reason once, however often the supplies are read";
    }
    // The channel is turned off before a fresh capture of the same tree.
    setDebugLogging(false);
    LogCapture log;
    readPowerSupplies();
    readEachPowerSupply();
    EXPECT_EQ(log.lines(), std::vector<std::string>{}) << "nothing is said with the channel off";
}

// The whole road, through UIDevice and the probe, with monitoring switched on and off.
class BatteryQueriesTest : public ::testing::Test {
protected:
    // The current device is shared, so monitoring is switched off after each test to leave it off
    // for the next.
    void TearDown() override { UIDevice::currentDevice().setBatteryMonitoringEnabled(false); }
};

TEST_F(BatteryQueriesTest, CapturedDevicesWithMonitoringOn) {
    struct Case {
        const char* device;
        float level;
        UIDeviceBatteryState state;
        const char* levelText;
        const char* statusText;
    } cases[] = {
        {"thinkpad-t14", 0.98f, UIDeviceBatteryState::Unplugged, "98 %", "Discharging"},
        {"dell-xps13", 0.98f, UIDeviceBatteryState::Charging, "98 %", "Charging"},
        {"pinephone", 0.99f, UIDeviceBatteryState::Unplugged, "99 %", "Discharging"},
        {"qemu-vm", -1.0f, UIDeviceBatteryState::Unknown, "Unknown", "Unknown"},
    };
    // The probe is made once, off-line, and answers from whichever fixture root is current at each
    // call.
    deviceBase probe(deviceBase::OfflineTag{});
    for (const auto& c : cases) {
        ScopedDeviceRoot root(deviceFixture(c.device));
        auto& device = UIDevice::currentDevice();
        // Monitoring is switched on for this fixture and off again at the end of each pass.
        device.setBatteryMonitoringEnabled(true);
        ASSERT_TRUE(device.isBatteryMonitoringEnabled());
        EXPECT_FLOAT_EQ(device.batteryLevel(), c.level) << c.device;
        EXPECT_EQ(device.batteryState(), c.state) << c.device;
        // The level text is a whole percent with a space before the sign. Both texts read
        // "Unknown" on the machine without a battery.
        EXPECT_EQ(probe.getBatteryLevel(), c.levelText) << c.device;
        EXPECT_EQ(probe.getBatteryStatus(), c.statusText) << c.device;
        device.setBatteryMonitoringEnabled(false);
    }
}

TEST_F(BatteryQueriesTest, UnknownWhileMonitoringIsOff) {
    ScopedDeviceRoot root(deviceFixture("dell-xps13"));
    auto& device = UIDevice::currentDevice();
    device.setBatteryMonitoringEnabled(false);
    // With monitoring off, a fixture that has a battery still reads -1 and Unknown, and the probe
    // says Unknown for both.
    EXPECT_EQ(device.batteryLevel(), -1.0f);
    EXPECT_EQ(device.batteryState(), UIDeviceBatteryState::Unknown);
    deviceBase probe(deviceBase::OfflineTag{});
    EXPECT_EQ(probe.getBatteryLevel(), "Unknown");
    EXPECT_EQ(probe.getBatteryStatus(), "Unknown");
}

TEST_F(BatteryQueriesTest, FullAndHeldBatteries) {
    TempDir tree;
    tree.write("sys/class/power_supply/AC/type", "Mains\n");
    tree.write("sys/class/power_supply/AC/online", "1\n");
    tree.write("sys/class/power_supply/BAT0/type", "Battery\n");
    tree.write("sys/class/power_supply/BAT0/capacity", "100\n");
    tree.write("sys/class/power_supply/BAT0/status", "Full\n");
    // The files are rewritten between checks without a new root, and each probe call reads them
    // again.
    ScopedDeviceRoot root(tree.path());
    auto& device = UIDevice::currentDevice();
    device.setBatteryMonitoringEnabled(true);
    deviceBase probe(deviceBase::OfflineTag{});
    EXPECT_EQ(probe.getBatteryLevel(), "100 %");
    // "Full" shows as "Fully Charged".
    EXPECT_EQ(probe.getBatteryStatus(), "Fully Charged");

    tree.write("sys/class/power_supply/BAT0/capacity", "80\n");
    tree.write("sys/class/power_supply/BAT0/status", "Not charging\n");
    EXPECT_EQ(probe.getBatteryLevel(), "80 %");
    // "Not charging" at 80 percent with the mains adapter online also shows as "Fully Charged".
    EXPECT_EQ(probe.getBatteryStatus(), "Fully Charged");

    tree.write("sys/class/power_supply/BAT0/capacity", "garbage\n");
    tree.write("sys/class/power_supply/BAT0/status", "Discharging\n");
    tree.write("sys/class/power_supply/AC/online", "0\n");
    // A garbled capacity gives an Unknown level while the status still reads through.
    EXPECT_EQ(probe.getBatteryLevel(), "Unknown");
    EXPECT_EQ(probe.getBatteryStatus(), "Discharging");

    // The battery is pulled out of the tree altogether.
    std::filesystem::remove_all(tree.path() / "sys/class/power_supply/BAT0");
    // With the battery's folder gone, both level and status read Unknown.
    EXPECT_EQ(probe.getBatteryLevel(), "Unknown");
    EXPECT_EQ(probe.getBatteryStatus(), "Unknown");
}

} // namespace
