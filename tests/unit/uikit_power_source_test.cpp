// The power source's registry dictionary from power-supply readings: units, signs, the adapter's details, and
// attributes the driver lacks left out.
#include "uikit/PowerSourceDictionary.h"

#include "corefoundation/CFAllocator.h"
#include "corefoundation/CFDictionary.h"
#include "corefoundation/CFNumber.h"
#include "corefoundation/CFString.h"

#include <gtest/gtest.h>

namespace {

// The figures are in micro-units, as the expectations below read them: 49450000 is 49.45 Wh,
// 12229000 is 12.229 V and 4830000 is 4.83 W. There are no charge or temperature attributes.
BatteryReading energyBattery() { // a ThinkPad's ACPI battery, discharging
    BatteryReading b;
    b.name = "BAT0";
    b.status = "Discharging";
    b.energyNow = 49450000;
    b.energyFull = 50060000;
    b.energyFullDesign = 47520000;
    b.voltageMinDesign = 10800000;
    b.voltageNow = 12229000;
    b.powerNow = 4830000;
    b.cycleCount = 0;
    return b;
}

// Charge and current are in micro-units too: 3692000 becomes 3692 mAh. temp is given in tenths of
// a degree.
BatteryReading chargeBattery() { // a Dell's battery, charging
    BatteryReading b;
    b.name = "BAT0";
    b.status = "Charging";
    b.chargeNow = 3692000;
    b.chargeFull = 3750000;
    b.chargeFullDesign = 4474000;
    b.voltageNow = 12729000;
    b.currentNow = 413000;
    b.cycleCount = 12;
    b.temp = 315;
    return b;
}

AdapterReading adapter(std::string type, std::optional<std::string> usbType, bool online) {
    AdapterReading a;
    a.name = "port";
    a.type = std::move(type);
    a.usbType = std::move(usbType);
    a.online = online;
    return a;
}

TEST(PowerSourceFiguresTest, KernelUnitsBecomeRegistryUnits) {
    const auto energy = powerSourceFigures({energyBattery(), adapter("Mains", std::nullopt, false)});
    ASSERT_TRUE(energy);
    // 49.45 Wh divided by the 10.8 V design minimum is 4.5787 Ah, stored as 4579. 50060000 gives
    // 4635 and 47520000 gives 4400 in the same way.
    EXPECT_EQ(energy->rawCurrentCapacity, 4579) << "49.45 Wh at the design minimum of 10.8 V";
    EXPECT_EQ(energy->rawMaxCapacity, 4635);
    EXPECT_EQ(energy->designCapacity, 4400);
    // 4.83 W over 12.229 V is 0.395 A, stored as -395 mA. The voltage stays in millivolts, 12229.
    EXPECT_EQ(energy->amperage, -395) << "4.83 W at 12.229 V, negative while discharging";
    EXPECT_EQ(energy->voltage, 12229);
    EXPECT_EQ(energy->cycleCount, 0) << "a driver's 0 is its value, not a missing attribute";
    EXPECT_FALSE(energy->temperature);
    // An off-line mains adapter reads as battery power, with no watts.
    EXPECT_EQ(energy->adapterDescription, "batt");
    EXPECT_FALSE(energy->adapterWatts);

    // Charge figures only drop three digits, and the current stays positive while charging.
    const auto charge = powerSourceFigures({chargeBattery(), std::nullopt});
    ASSERT_TRUE(charge);
    EXPECT_EQ(charge->rawCurrentCapacity, 3692);
    EXPECT_EQ(charge->rawMaxCapacity, 3750);
    EXPECT_EQ(charge->designCapacity, 4474);
    EXPECT_EQ(charge->amperage, 413);
    EXPECT_EQ(charge->temperature, 3150) << "tenths of a degree become hundredths";
    EXPECT_EQ(charge->cycleCount, 12);

    // A driver that reports discharge as a negative current keeps one sign convention.
    BatteryReading negative = chargeBattery();
    // A current that is already negative while discharging stays -413 and is not flipped again.
    negative.status = "Discharging";
    negative.currentNow = -413000;
    EXPECT_EQ(powerSourceFigures({negative, std::nullopt})->amperage, -413);

    // Energy without any voltage cannot become charge.
    BatteryReading noVoltage = energyBattery();
    // With neither voltage, the capacities derived from energy, the amperage and the voltage are
    // absent rather than zero.
    noVoltage.voltageMinDesign.reset();
    noVoltage.voltageNow.reset();
    const auto bare = powerSourceFigures({noVoltage, std::nullopt});
    EXPECT_FALSE(bare->rawCurrentCapacity);
    EXPECT_FALSE(bare->amperage);
    EXPECT_FALSE(bare->voltage);

    EXPECT_FALSE(powerSourceFigures({std::nullopt, adapter("Mains", std::nullopt, true)})) << "no battery, no record";
}

TEST(PowerSourceFiguresTest, AdapterDescriptionAndWatts) {
    struct Case {
        const char* name;
        AdapterReading adapter;
        std::optional<long long> powerNow, voltageNow, currentNow, currentMax;
        std::string description;
        std::optional<long long> watts;
    } cases[] = {
        {"mains, no figures", adapter("Mains", std::nullopt, true), {}, {}, {}, {}, "ac", std::nullopt},
        {"USB PD contract", adapter("USB", "PD", true), {}, 20000000, 3250000, 4000000, "usb pd", 65},
        {"PPS counts as PD", adapter("USB", "PD_PPS", true), {}, 20000000, {}, 3000000, "usb pd", 60},
        {"type-C port", adapter("USB", "C", true), {}, 5000000, 3000000, {}, "usb type-c", 15},
        {"dedicated charging port", adapter("USB", "DCP", true), {}, {}, {}, {}, "usb dcp", std::nullopt},
        {"older USB_PD kind", adapter("USB_PD", std::nullopt, true), 45000000, {}, {}, {}, "usb pd", 45},
        {"offline adapter means battery", adapter("USB", "PD", false), {}, 20000000, 3250000, {}, "batt", std::nullopt},
        {"zero current is no figure", adapter("USB", "C", true), {}, 5000000, 0, 0, "usb type-c", std::nullopt},
    };
    for (auto& c : cases) {
        c.adapter.powerNow = c.powerNow;
        c.adapter.voltageNow = c.voltageNow;
        c.adapter.currentNow = c.currentNow;
        c.adapter.currentMax = c.currentMax;
        // Each case runs with the charging battery, after its adapter's figures have been filled
        // in from the case.
        const auto figures = powerSourceFigures({chargeBattery(), c.adapter});
        ASSERT_TRUE(figures) << c.name;
        EXPECT_EQ(figures->adapterDescription, c.description) << c.name;
        EXPECT_EQ(figures->adapterWatts, c.watts) << c.name;
    }
}

TEST(PowerSourceDictionaryTest, EntriesAreNumbersAndMissingAttributesAreLeftOut) {
    BatteryReading battery = energyBattery();
    // With the cycle count cleared, the CycleCount key must be missing rather than hold 0.
    battery.cycleCount.reset();
    CFDictionaryRef record = createPowerSourceDictionary(kCFAllocatorDefault, {battery, std::nullopt});
    ASSERT_NE(record, nullptr);
    auto ioClass = static_cast<CFStringRef>(CFDictionaryGetValue(record, CFSTR("IOClass")));
    EXPECT_STREQ(CFStringGetCStringPtr(ioClass, kCFStringEncodingUTF8), "AppleARMPMUCharger");
    struct Entry {
        const char* key;
        std::optional<long long> value;
    } entries[] = {
        {"AppleRawCurrentCapacity", 4579}, {"AppleRawMaxCapacity", 4635}, {"DesignCapacity", 4400},
        {"InstantAmperage", -395}, {"Amperage", -395}, {"Voltage", 12229}, {"CycleCount", std::nullopt},
        {"Temperature", std::nullopt},
    };
    for (const auto& e : entries) {
        // The test owns this created key and releases it at the end of each pass. CFSTR keys are
        // constants and are never released.
        CFStringRef key = CFStringCreateWithCString(kCFAllocatorDefault, e.key, kCFStringEncodingUTF8);
        CFTypeRef value = CFDictionaryGetValue(record, key);
        if (!e.value) {
            EXPECT_EQ(value, nullptr) << e.key;
        } else {
            long long number = 0;
            ASSERT_NE(value, nullptr) << e.key;
            // CFNumberGetValue returns true only when the number converts to long long without
            // loss.
            EXPECT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberLongLongType, &number));
            EXPECT_EQ(number, *e.value) << e.key;
        }
        CFRelease(key);
    }
    auto details = static_cast<CFDictionaryRef>(CFDictionaryGetValue(record, CFSTR("AdapterDetails")));
    ASSERT_NE(details, nullptr);
    EXPECT_STREQ(CFStringGetCStringPtr(static_cast<CFStringRef>(CFDictionaryGetValue(details, CFSTR("Description"))),
                                       kCFStringEncodingUTF8),
                 "batt");
    EXPECT_EQ(CFDictionaryGetValue(details, CFSTR("Watts")), nullptr);
    // The record came from a Create function, so the test owns it and must release it.
    CFRelease(record);
    // With neither a battery nor an adapter there is no record at all.
    EXPECT_EQ(createPowerSourceDictionary(kCFAllocatorDefault, {}), nullptr);
}

} // namespace
