// Extreme numbers from files and figures that were never reported. Arithmetic on values from files is checked
// (a temperature of ±2^63, the smallest current, a boot time near the largest instant, the launch counter at its
// maximum); a value outside what its quantity can physically be is not reported; and a figure that was not
// reported leaves its row without a value instead of a made-up 0.
#include "TestSupport.h"

#include "AppDelegate.h"
#include "InfoCatalogue.h"
#include "deviceBase.h"
#include "foundation/NSBundle.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSUserDefaults.h"
#include "host/SystemFiles.h"
#include "host/clock.h"
#include "reachability/Reachability.h"
#include "uikit/PowerSourceDictionary.h"
#include "uikit/PowerSupply.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

using testsupport::ScopedDeviceRoot;
using testsupport::TempDir;

TEST(ImpossibleFiguresTest, PowerSupplyFiguresOutsideWhatTheyCanBeAreNotReported) {
    using Field = std::optional<long long> BatteryReading::*;
    // Each case names the sysfs attribute it writes and, through a pointer to member, the optional
    // field of BatteryReading that should hold it.
    const struct {
        const char* name;
        const char* attribute;
        const char* text;
        Field field;
        std::optional<long long> expected;
    } cases[] = {
        {"temperature of 2^63 - 1 tenths", "temp", "9223372036854775807", &BatteryReading::temp, std::nullopt},
        {"temperature of -2^63 tenths", "temp", "-9223372036854775808", &BatteryReading::temp, std::nullopt},
        {"below absolute zero", "temp", "-2732", &BatteryReading::temp, std::nullopt},
        {"a warm battery", "temp", "315", &BatteryReading::temp, 315},
        {"a frozen one", "temp", "-150", &BatteryReading::temp, -150},
        {"the smallest current", "current_now", "-9223372036854775808", &BatteryReading::currentNow, std::nullopt},
        {"a discharge current", "current_now", "-413000", &BatteryReading::currentNow, -413000},
        {"negative cycle count", "cycle_count", "-1", &BatteryReading::cycleCount, std::nullopt},
        {"no cycles yet", "cycle_count", "0", &BatteryReading::cycleCount, 0},
        {"negative voltage", "voltage_now", "-3700000", &BatteryReading::voltageNow, std::nullopt},
        {"capacity over 2^40 uAh", "charge_full", "1099511627777", &BatteryReading::chargeFull, std::nullopt},
        {"capacity of 2^40 uAh", "charge_full", "1099511627776", &BatteryReading::chargeFull, 1099511627776LL},
        {"negative design energy", "energy_full_design", "-1", &BatteryReading::energyFullDesign, std::nullopt},
        {"power beyond 2^40 uW", "power_now", "-2000000000000", &BatteryReading::powerNow, std::nullopt},
    };
    // Temperatures in tenths are dropped below absolute zero (-2732 tenths is -273.2 degrees) and
    // at both 64-bit extremes. Capacity is capped at 2^40 = 1099511627776: that value passes and
    // one more is dropped. Power of magnitude 2 * 10^12 also exceeds 2^40. Negative counts,
    // voltages and design energies are dropped.
    for (const auto& c : cases) {
        // Type Battery alone is enough for a reading, so the ASSERT holds even when the case's one
        // figure is dropped.
        const auto reading = parseBattery("BAT0", {{"type", "Battery"}, {c.attribute, c.text}});
        ASSERT_TRUE(reading) << c.name;
        // .* applies the case's member pointer to the reading.
        EXPECT_EQ((*reading).*c.field, c.expected) << c.name;
        // The whole way to the registry's units stays defined, whatever survived.
        (void)powerSourceFigures({reading, std::nullopt});
    }
}

TEST(ImpossibleFiguresTest, CurrentIsNegativeWhileDischargingElseKeepsTheHardwaresSign) {
    const struct {
        const char* status;
        const char* currentNow;
        long long amperage;
    } cases[] = {
        {"Discharging", "413000", -413}, {"Discharging", "-413000", -413}, {"Charging", "413000", 413},
        {"Charging", "-250000", -250},   {"Full", "-5000", -5},            {"Not charging", "0", 0},
    };
    for (const auto& c : cases) {
        const auto reading = parseBattery("BAT0", {{"type", "Battery"}, {"status", c.status}, {"current_now", c.currentNow}});
        const auto figures = powerSourceFigures({reading, std::nullopt});
        ASSERT_TRUE(figures) << c.status;
        // Microamps become milliamps by dividing by 1000 (413000 gives 413). While Discharging the
        // result is negative whatever sign the file has; in every other status the file's sign is
        // kept.
        EXPECT_EQ(figures->amperage, c.amperage) << c.status << " " << c.currentNow;
    }
}

TEST(ImpossibleFiguresTest, LaunchCounterThatIsNoWholeCountStartsAgain) {
    TempDir bundle;
    bundle.write("b/Info.json", R"({"CFBundleShortVersionString": "1.0", "CFBundleVersion": "7"})");
    const auto previous = NSBundle::mainBundle().bundlePath();
    // Points the main bundle at a temporary bundle with CFBundleVersion 7, the same as the stored
    // buildNo. The previous path is put back after the loop.
    NSBundle::setMainBundlePath(bundle.path() / "b");
    const struct {
        const char* name;
        const char* stored; // the launchCount value as written in the file
        int64_t after;
    } cases[] = {
        {"a count", "4", 5},
        {"at its maximum", "9223372036854775807", INT64_MAX},
        {"beyond a signed count", "18446744073709551615", 0},
        {"negative", "-1", 0},
        {"the smallest", "-9223372036854775808", 0},
        {"a fraction", "2.5", 0},
        {"a whole number written with a fraction", "3.0", 4},
        {"a text", "\"7\"", 0},
        {"a flag", "true", 0},
        {"null", "null", 0},
    };
    // Only a whole JSON number from 0 to INT64_MAX is taken as a count. It is incremented, except
    // that INT64_MAX stays put instead of wrapping. 3.0 counts as 3 and becomes 4. Anything else
    // is stored as 0: 2^64 - 1, negatives, fractions, strings, booleans and null.
    for (const auto& c : cases) {
        TempDir home;
        const auto file = home.write("UserDefaults.json", std::string(R"({"buildNo": "7", "launchCount": )") + c.stored + "}");
        {
            // The inner block ends defaults and the delegate before reread opens the same file, so
            // the checks below see what went to the file.
            NSUserDefaults defaults(file);
            AppDelegate::Options options;
            options.defaults = &defaults;
            AppDelegate(options).updateLaunchCounter();
        }
        NSUserDefaults reread(file);
        EXPECT_EQ(reread.integerForKey("launchCount"), c.after) << c.name;
        // buildNo stays 7 in every case, including those where the count goes back to 0.
        EXPECT_EQ(reread.stringForKey("buildNo"), "7") << c.name;
    }
    NSBundle::setMainBundlePath(previous);
}

TEST(ImpossibleFiguresTest, TimesFromFilesNeverOverflow) {
    const struct {
        const char* name;
        const char* stat;
        const char* uptime;
        bool capturedTime; // the capture's own instant (boot plus uptime) stands for now
    } cases[] = {
        {"boot time at the largest instant", "btime 9223372036854775807\n", "100.0 0\n", false},
        {"boot time near it plus a long uptime", "btime 9223372036854775000\n", "99999999999.0 0\n", false},
        {"an ordinary capture", "btime 1700000000\n", "3600.5 0\n", true},
    };
    for (const auto& c : cases) {
        TempDir root;
        root.write("proc/stat", std::string("cpu 1 2 3\n") + c.stat);
        root.write("proc/uptime", c.uptime);
        ScopedDeviceRoot scoped(root.path());
        // When btime plus uptime fits, host::time reports that sum with the fraction dropped:
        // 1700000000 + 3600.5 gives 1700003600. Both other cases would pass the largest 64-bit
        // value, and then the clock's own time is expected, within five seconds of std::time.
        const auto now = host::time(nullptr);
        if (c.capturedTime) {
            EXPECT_EQ(now, 1700003600) << c.name;
        } else {
            EXPECT_LE(std::llabs(now - static_cast<int64_t>(std::time(nullptr))), 5) << c.name << ": the clock's own time";
        }
        deviceBase probe(deviceBase::OfflineTag{});
        if (!c.capturedTime) {
            // In those cases the recorded boot lies after the fallback now, so the time since boot
            // is reported as unknown rather than negative.
            EXPECT_EQ(probe.getRealUptime(), std::nullopt) << c.name << ": a boot after now";
        }
    }
}

TEST(ImpossibleFiguresTest, FreeAboveTotalAndVolumesBeyondAnExbibyteAreNotReadings) {
    const auto fields = host::parseMeminfo("MemTotal: 1024 kB\nMemFree: 4096 kB\nMemAvailable: 2048 kB\n");
    // kB values are multiplied by 1024: 1024 kB is 1048576 bytes.
    EXPECT_EQ(fields.memTotal, 1024u * 1024);
    // Free 4096 kB and available 2048 kB both exceed the 1024 kB total, so both are dropped while
    // the total is kept.
    EXPECT_FALSE(fields.memFree);
    EXPECT_FALSE(fields.memAvailable);

    const struct {
        const char* name;
        const char* description;
        bool readable;
    } cases[] = {
        {"an ordinary volume", R"({"documentsFileSystem": {"size": 64000000000, "free": 1000}})", true},
        {"over 2^60 bytes", R"({"documentsFileSystem": {"size": 1152921504606846977, "free": 1000}})", false},
        {"more free than size", R"({"documentsFileSystem": {"size": 1000, "free": 2000}})", false},
    };
    // A volume is refused when its size is above 2^60 bytes (1152921504606846977 is 2^60 + 1) or
    // when its free space exceeds its size.
    for (const auto& c : cases) {
        TempDir root;
        root.write("device.json", c.description);
        ScopedDeviceRoot scoped(root.path());
        EXPECT_EQ(NSFileManager::defaultManager().attributesOfFileSystemForPath("/x").has_value(), c.readable) << c.name;
    }
}

TEST(ImpossibleFiguresTest, FiguresThatWereNotReportedLeaveTheirRowsWithoutAValue) {
    // A captured device whose meminfo has no MemTotal and whose description has no file system, processors or boot
    // time: the rows are there, with no value, rather than "0 MB", "0 Bytes", "0 GB", "0" or "0d 0h 0m".
    TempDir root;
    root.write("proc/meminfo", "MemFree: 512 kB\n");
    root.write("device.json", "{}");
    ScopedDeviceRoot scoped(root.path());
    // The probe, the reachability monitor and an empty overview list are set before buildCatalogue
    // fills the pages.
    InfoCatalogue catalogue;
    catalogue.db = std::make_shared<deviceBase>(deviceBase::OfflineTag{});
    catalogue.internetReachable = Reachability::reachabilityForInternetConnection();
    catalogue.setOverviewItems(std::make_shared<ItemList>());
    catalogue.buildCatalogue(0);
    // The outer optional says whether a row with that key exists, and the inner one is its value.
    // The first matching row on any detail page answers.
    auto value = [&](std::string_view key) -> std::optional<std::optional<std::string>> {
        for (const auto& page : *catalogue.detailPages())
            for (const auto& item : page)
                if (item->keyName == key) return item->infoValue;
        return std::nullopt; // no such row
    };
    for (const char* key :
         {"totalRAM", "freeRAM", "totalStorage", "freeStorage", "memoryModel", "activeCores", "activeTime", "upTime"}) {
        const auto row = value(key);
        ASSERT_TRUE(row) << key << ": the row is there";
        EXPECT_EQ(*row, std::nullopt) << key;
    }
    // The overview's memoryModel row must likewise carry no value.
    for (const auto& item : *catalogue.overviewItems()) {
        if (item->keyName == "memoryModel") {
            EXPECT_EQ(item->infoValue, std::nullopt) << "the overview's Memory";
        }
    }
}

} // namespace
