// Calendar differences across daylight-saving changes, the documents folder, file-system attributes and process
// information.
#include "foundation/NSCalendar.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSPathUtilities.h"
#include "foundation/NSProcessInfo.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

using testsupport::ScopedEnvironment;

using testsupport::ScopedDeviceRoot;
using testsupport::TempDir;

// Seconds are not in the mask, so the components report second as NSDateComponentUndefined.
constexpr unsigned long kDayHourMinute = NSCalendarUnitDay | NSCalendarUnitHour | NSCalendarUnitMinute;

// A day is counted on reaching the same wall-clock time on a later date, not after 86400 seconds.
// Spring forward: the next day's 12:00 is 23 hours later, so 26 hours gives 1 day 3 hours, while
// UTC gives 1 day 2 hours. Fall back: 24 hours after 12:00 lands at 11:00 the next day, so 0 days
// 24 hours. "Seconds are dropped": 93784.9 = 86400 + 7200 + 180 + 4.9, so 1, 2, 3, and the 4.9 s
// are discarded.
TEST(CalendarTest, DaysAreCalendarDaysOfTheTimeZone) {
    struct Case {
        const char* name;
        const char* zone;
        double from;    // seconds since the epoch
        double seconds; // elapsed
        long day, hour, minute;
    } cases[] = {
        // 2024-03-30 12:00 CET; the clocks go forward that night, so 26 hours later is the next day 15:00 CEST.
        {"spring forward", "Europe/Berlin", 1711796400, 26 * 3600, 1, 3, 0},
        {"same span in UTC", "UTC", 1711796400, 26 * 3600, 1, 2, 0},
        // 2024-10-26 12:00 CEST; the clocks go back that night: 24 hours later is not yet 12:00 the next day.
        {"fall back", "Europe/Berlin", 1729936800, 24 * 3600, 0, 24, 0},
        {"fall back, a day and an hour", "Europe/Berlin", 1729936800, 25 * 3600 + 180, 1, 0, 3},
        {"seconds are dropped", "UTC", 0, 93784.9, 1, 2, 3},
        {"no time", "UTC", 1e9, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // The zone is given explicitly, so TZ plays no part in these rows.
        const NSCalendar calendar("en_US", c.zone);
        const NSDate from(c.from);
        const auto components = calendar.components_fromDate_toDate_options(
            kDayHourMinute, from, from.dateByAddingTimeInterval(c.seconds), 0);
        EXPECT_EQ(components.day, c.day) << c.name;
        EXPECT_EQ(components.hour, c.hour) << c.name;
        EXPECT_EQ(components.minute, c.minute) << c.name;
        EXPECT_EQ(components.second, NSDateComponentUndefined) << c.name;
    }
}

// The user's calendar counts days, hours and minutes with the C library's rules for the system's zone; they must
// agree with the calendar's own rules for that zone, across daylight-saving changes in both directions.
TEST(CalendarTest, SystemZoneCountsAsTheCalendarDoes) {
    // The zones include offsets or changes that are not whole hours, as well as UTC.
    const char* zones[] = {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Asia/Kolkata", "UTC"};
    // The first two starts are the Berlin spring-forward and fall-back moments used above.
    const double starts[] = {1711796400, 1729936800, 1710054000, 1730613600, 1e9, 1696089600};
    // Spans include fractions of a second, spans of many months over several clock changes, and
    // negative spans where the end is before the start.
    const double spans[] = {0,
                            59,
                            3599.5,
                            23 * 3600,
                            24 * 3600,
                            25 * 3600 + 180,
                            26 * 3600,
                            86400 * 40 + 7,
                            86400 * 400 + 3 * 3600 + 61,
                            -25 * 3600,
                            -86400 * 3 - 1};
    constexpr unsigned long kAll = kDayHourMinute | NSCalendarUnitSecond;
    for (const char* zone : zones) {
        // TZ is set for each zone before currentCalendar is asked, so the system calendar uses
        // that zone.
        ScopedEnvironment env;
        env.set("TZ", zone);
        // The reference calendar takes the zone by name and applies its own rules.
        const NSCalendar calendarRules("en_US", zone);
        for (double start : starts) {
            for (double span : spans) {
                // Without the day unit, whole days must be counted as hours, which is checked as
                // well.
                for (unsigned long units : {kDayHourMinute, kAll, NSCalendarUnitHour | NSCalendarUnitMinute}) {
                    const NSDate from(start);
                    const NSDate to = from.dateByAddingTimeInterval(span);
                    const auto expected = calendarRules.components_fromDate_toDate_options(units, from, to, 0);
                    const auto counted =
                        NSCalendar::currentCalendar().components_fromDate_toDate_options(units, from, to, 0);
                    const std::string where = std::string(zone) + " from " + std::to_string(start) + " for " +
                                              std::to_string(span) + " units " + std::to_string(units);
                    EXPECT_EQ(counted.day, expected.day) << where;
                    EXPECT_EQ(counted.hour, expected.hour) << where;
                    EXPECT_EQ(counted.minute, expected.minute) << where;
                    EXPECT_EQ(counted.second, expected.second) << where;
                }
            }
        }
    }
}

// 93784 seconds is 1 day 2 hours 3 minutes and 4 seconds. The calendar system changes how dates
// are named, not the elapsed counts.
TEST(CalendarTest, OtherCalendarSystemsCountTheSameDays) {
    const NSCalendar buddhist("th_TH@calendar=buddhist", "Asia/Bangkok");
    const auto components =
        buddhist.components_fromDate_toDate_options(kDayHourMinute, NSDate(1e9), NSDate(1e9 + 93784), 0);
    EXPECT_EQ(components.day, 1);
    EXPECT_EQ(components.hour, 2);
    EXPECT_EQ(components.minute, 3);
}

// Returns the last path found, or an empty string when no path is found, as with the empty domain
// mask below.
std::string documentsDirectory(bool expandTilde = true) {
    const auto paths = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, expandTilde);
    return paths.empty() ? std::string() : paths.back();
}

// Lookup order: an absolute XDG_DOCUMENTS_DIR from the environment, then the folder named in
// user-dirs.dirs under XDG_CONFIG_HOME with $HOME expanded, then ~/Documents, then the home
// folder. A configured folder is used only if it exists, and a relative environment value is
// skipped.
TEST(DocumentsDirectoryTest, XdgThenUserDirsThenDocumentsThenHome) {
    TempDir home;
    ScopedEnvironment env;
    env.set("HOME", home.path().string());
    env.set("XDG_CONFIG_HOME", (home.path() / "config").string());
    // The variable is removed, so a value from the surrounding environment cannot steer the first
    // checks.
    env.set("XDG_DOCUMENTS_DIR", std::nullopt);

    // No Documents folder and no user-dirs file yet, so the home folder itself is returned.
    EXPECT_EQ(documentsDirectory(), home.path().string()) << "nothing but the home folder";

    std::filesystem::create_directories(home.path() / "Documents");
    EXPECT_EQ(documentsDirectory(), (home.path() / "Documents").string());
    // Without tilde expansion the home part is written as "~".
    EXPECT_EQ(documentsDirectory(false), "~/Documents");
    EXPECT_EQ(NSStringByExpandingTildeInPath("~/Documents"), (home.path() / "Documents").string());

    std::filesystem::create_directories(home.path() / "Dokumente");
    home.write("config/user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(documentsDirectory(), (home.path() / "Dokumente").string()) << "the user's folder names";

    home.write("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Gone\"\n");
    // The configured folder is missing, so the answer falls back to Documents, which still exists.
    EXPECT_EQ(documentsDirectory(), (home.path() / "Documents").string()) << "a configured folder that is missing";

    std::filesystem::create_directories(home.path() / "elsewhere");
    env.set("XDG_DOCUMENTS_DIR", (home.path() / "elsewhere").string());
    EXPECT_EQ(documentsDirectory(), (home.path() / "elsewhere").string()) << "the environment first";

    env.set("XDG_DOCUMENTS_DIR", "relative/folder");
    EXPECT_EQ(documentsDirectory(), (home.path() / "Documents").string()) << "a relative folder is ignored";

    // With an empty domain mask, no path is returned.
    EXPECT_TRUE(NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSSearchPathDomainMask(0), true).empty());
}

// Size must be positive and free space no larger than size. A missing path and an empty path give
// no attributes.
TEST(FileManagerTest, LiveFileSystemAttributes) {
    TempDir dir;
    const auto attributes = NSFileManager::defaultManager().attributesOfFileSystemForPath(dir.path().string());
    ASSERT_TRUE(attributes);
    EXPECT_GT(attributes->at(NSFileSystemSize), 0u);
    EXPECT_LE(attributes->at(NSFileSystemFreeSize), attributes->at(NSFileSystemSize));
    EXPECT_FALSE(NSFileManager::defaultManager().attributesOfFileSystemForPath((dir.path() / "missing").string()));
    EXPECT_FALSE(NSFileManager::defaultManager().attributesOfFileSystemForPath(""));
}

// With a device root holding device.json, the captured sizes answer for any path, even one absent
// from the root.
TEST(FileManagerTest, CapturedFileSystemAnswersForEveryPath) {
    TempDir root;
    root.write("device.json", R"({"documentsFileSystem": {"size": 64000000000, "free": 1000}})");
    ScopedDeviceRoot scoped(root.path());
    const auto attributes = NSFileManager::defaultManager().attributesOfFileSystemForPath("/home/user/Documents");
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->at(NSFileSystemSize), 64000000000u);
    EXPECT_EQ(attributes->at(NSFileSystemFreeSize), 1000u);
}

// meminfo reports kB, so 3016732 becomes 3016732 × 1024 bytes. The online list "0-3,6" names
// processors 0, 1, 2, 3 and 6, five in all. No uptime file gives 0.
TEST(ProcessInfoTest, CapturedDeviceWithoutDescription) {
    // Only files: physical memory from MemTotal, processors from the online list, no running time.
    TempDir root;
    root.write("proc/meminfo", "MemTotal:        3016732 kB\nMemFree:          409612 kB\n");
    root.write("sys/devices/system/cpu/online", "0-3,6\n");
    ScopedDeviceRoot scoped(root.path());
    // processInfo is asked after the device root is set.
    const auto& info = NSProcessInfo::processInfo();
    EXPECT_EQ(info.physicalMemory(), 3016732ull * 1024);
    EXPECT_EQ(info.activeProcessorCount(), 5u);
    EXPECT_EQ(info.systemUptime(), 0.0);
}

TEST(ProcessInfoTest, LiveMachine) {
    const auto& info = NSProcessInfo::processInfo();
    EXPECT_GT(info.physicalMemory(), 0u);
    EXPECT_GE(info.activeProcessorCount(), 1u);
    const double first = info.systemUptime();
    EXPECT_GT(first, 0.0);
    // The second reading may not be earlier than the first.
    EXPECT_GE(info.systemUptime(), first); // a monotonic clock
}

} // namespace
