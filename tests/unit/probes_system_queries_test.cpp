// The probe's system queries: the exact arithmetic of every answer, the captured devices' answers, the fall-backs
// for missing and garbled system files, and a sanity check of the live machine.
#include "deviceBase.h"

#include "TestSupport.h"
#include "uikit/UIDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>

namespace {

using testsupport::deviceFixture;
using testsupport::ScopedDeviceRoot;
using testsupport::TempDir;

// Uptimes are measured in the user's calendar; fixing the zone keeps a daylight-saving change in the next days out
// of these expectations (the calendar's own handling of one is tested with the calendar).
const bool kUtc = [] {
    // Overwrite flag 1 replaces any TZ inherited from the environment, and tzset makes the C
    // library read it again. As the initializer of a namespace-scope constant, this runs during
    // static initialization.
    setenv("TZ", "UTC", 1);
    tzset();
    return true;
}();

TEST(SystemQueriesTest, StorageRoundsToNominalCapacity) {
    struct Case {
        const char* name;
        uint64_t bytes;
        uint64_t expected;
    } cases[] = {
        {"15.9 GB", 15'900'000'000, 16},   {"31.9 GB", 31'900'000'000, 32},   {"63.9 GB", 63'900'000'000, 64},
        {"127.9 GB", 127'900'000'000, 128}, {"255.9 GB", 255'900'000'000, 256}, {"240.5 GB", 240'500'000'000, 240},
        {"499 GB", 499'000'000'000, 499},   {"11.9 GB", 11'900'000'000, 11},   {"12 GB", 12'000'000'000, 16},
        {"17.99 GB", 17'999'999'999, 16},  {"18 GB", 18'000'000'000, 18},     {"25.9 GB", 25'999'999'999, 25},
        {"34.9 GB", 34'999'999'999, 32},   {"100.9 GB", 100'999'999'999, 100}, {"139.9 GB", 139'999'999'999, 128},
        {"241 GB", 241'000'000'000, 256},  {"260 GB", 260'000'000'000, 260},   {"0 bytes", 0, 0},
    };
    TempDir root;
    deviceBase probe(deviceBase::OfflineTag{});
    // nominalCapacity works on whole decimal gigabytes, bytes / 10^9 truncated. From the cases,
    // 12, 15 and 17 snap to 16, while 31 and 34 go to 32. 127 and 139 go to 128, and 241 and 255
    // go to 256. Sizes such as 11, 18, 25, 240, 260 and 499 keep their whole gigabytes.
    for (const auto& c : cases) {
        root.write("device.json", "{\"documentsFileSystem\": {\"size\": " + std::to_string(c.bytes) + ", \"free\": 1}}");
        ScopedDeviceRoot scoped(root.path()); // a fresh root re-reads the description
        EXPECT_EQ(probe.getMemorySize(), c.expected) << c.name;
        // The raw size in bytes, while getMemorySize gives the nominal gigabytes.
        EXPECT_EQ(probe.getRealMemorySize(), c.bytes) << c.name;
        EXPECT_EQ(deviceBase::nominalCapacity(c.bytes / 1'000'000'000), c.expected) << c.name;
    }
}

TEST(SystemQueriesTest, SizeToReadableUsesDecimalThresholdsAndBinaryUnits) {
    struct Case {
        const char* name;
        uint64_t bytes;
        const char* expected;
    } cases[] = {
        {"zero", 0, "0 Bytes"},
        {"just below a million", 999'999, "999999 Bytes"},
        {"a million", 1'000'000, "976.56 KB"},
        // 9,999,999 becomes 10,000,000 in single precision: 10,000,000 / 1024 = 9765.625, printed half-to-even.
        {"just below ten million", 9'999'999, "9765.62 KB"},
        {"ten million", 10'000'000, "9.54 MB"},
        {"just below a billion", 999'999'999, "953.67 MB"},
        {"a billion", 1'000'000'000, "0.93 GB"},
        {"64 billion", 64'000'000'000, "59.60 GB"},
        {"largest count", UINT64_MAX, "17179869184.00 GB"},
    };
    // Below 10^6 bytes the count is printed whole as Bytes. From 10^6 it is divided by 1024 (KB),
    // from 10^7 by 1024^2 (MB), and from 10^9 by 1024^3 (GB), with two decimals. 10^6 / 1024 =
    // 976.5625 gives 976.56. UINT64_MAX becomes 2^64 in single precision, so it gives exactly 2^34
    // GB.
    for (const auto& c : cases) EXPECT_EQ(deviceBase::sizeToReadable(c.bytes), c.expected) << c.name;
}

TEST(SystemQueriesTest, UptimeTextDropsSeconds) {
    struct Case {
        const char* name;
        int64_t seconds;
        const char* expected;
    } cases[] = {
        {"unreadable boot time", -1, "0d 0h 0m"},
        {"zero", 0, "0d 0h 0m"},
        {"seconds only", 59, "0d 0h 0m"},
        {"one minute", 60, "0d 0h 1m"},
        {"one day two hours three minutes", 93'784, "1d 2h 3m"},
        {"a second before a day", 86'399, "0d 23h 59m"},
        {"a day", 86'400, "1d 0h 0m"},
        {"a year", 365 * 86'400 + 3'661, "365d 1h 1m"},
    };
    // Seconds are cut, not rounded: 93784 = 86400 + 7200 + 180 + 4 gives 1d 2h 3m. Days never roll
    // over into a larger unit (365d), and -1 reads as zero.
    for (const auto& c : cases) EXPECT_EQ(deviceBase::uptimeText(c.seconds), c.expected) << c.name;
}

TEST(SystemQueriesTest, BatteryLevelRoundsHalvesAwayFromZero) {
    struct Case {
        const char* name;
        float level;
        const char* expected;
    } cases[] = {
        {"no reading", -1.0f, "Unknown"},
        {"85.5 rounds up", 0.855f, "86 %"},
        {"12.5 rounds up, not to even", 0.125f, "13 %"},
        {"84.5 rounds up, not to even", 0.845f, "85 %"},
        {"full", 1.0f, "100 %"},
        {"empty", 0.0f, "0 %"},
        {"just below a half", 0.57f, "57 %"},
    };
    // The fraction is scaled to percent, and halves round away from zero, so 0.125 gives 13 where
    // rounding to even would give 12. The -1 level reads Unknown.
    for (const auto& c : cases) EXPECT_EQ(deviceBase::batteryLevelText(c.level), c.expected) << c.name;
}

TEST(SystemQueriesTest, ConversionsReadTheLeadingNumber) {
    struct Case {
        const char* name;
        const char* text;
        const char* inches;
        const char* ounces;
    } cases[] = {
        {"millimetres of a phone", "146.7", "5.78", "5.17"},
        {"grams of a phone", "174", "6.85", "6.14"},
        {"no number", "n/a", "0.00", "0.00"},
        {"empty", "", "0.00", "0.00"},
        {"leading spaces and a unit", "  7.4 mm", "0.29", "0.26"},
        {"negative", "-10", "-0.39", "-0.35"},
    };
    for (const auto& c : cases) {
        // The leading number is read after any spaces, with what follows it ignored and 0 when
        // there is none. It is then printed with two decimals: 146.7 / 25.4 = 5.7756 gives 5.78
        // inches, and 174 g gives 6.14 ounces, as when dividing by about 28.35.
        EXPECT_EQ(deviceBase::mmToInches(c.text), c.inches) << c.name;
        EXPECT_EQ(deviceBase::gToOunches(c.text), c.ounces) << c.name;
    }
}

TEST(SystemQueriesTest, CapturedDevices) {
    struct Case {
        const char* device;
        uint64_t totalRAM, freeRAM;
        unsigned long processors;
        uint64_t storage, freeStorage, nominal;
        const char* uptime;
        const char* realUptime;
        const char* systemVersion;
        UIUserInterfaceIdiom idiom;
    } cases[] = {
        // Suspended for long stretches: the running time lags the time since boot.
        {"pinephone", 3072, 1800, 4, 31'268'536'320, 12'000'000'000, 32, "1d 2h 3m", "2d 2h 0m", "12",
         UIUserInterfaceIdiom::Phone},
        {"thinkpad-t14", 16384, 12288, 8, 250'375'106'560, 131'072'000'000, 256, "3d 4h 0m", "3d 4h 1m", "22.04",
         UIUserInterfaceIdiom::Pad},
        // No physical memory or processor count in its description: MemTotal and the online-CPU list answer.
        {"dell-xps13", 15624, 9216, 8, 511'101'108'224, 123'456'789'012, 511, "0d 12h 34m", "0d 12h 35m", "39",
         UIUserInterfaceIdiom::Pad},
        {"qemu-vm", 4096, 3584, 2, 21'003'583'488, 15'000'000'000, 21, "0d 0h 10m", "0d 0h 10m", "12",
         UIUserInterfaceIdiom::Pad},
    };
    deviceBase probe(deviceBase::OfflineTag{});
    for (const auto& c : cases) {
        // Each fixture is a captured device tree, and the same probe answers under each root in
        // turn. RAM figures are in MB. Storage 250375106560 bytes is 250 whole gigabytes, which
        // snaps to 256.
        ScopedDeviceRoot root(deviceFixture(c.device));
        EXPECT_EQ(probe.getTotalRAMSize(), c.totalRAM) << c.device;
        EXPECT_EQ(probe.getFreeRAMSize(), c.freeRAM) << c.device;
        EXPECT_EQ(probe.getActiveProcessorCount(), c.processors) << c.device;
        EXPECT_EQ(probe.getRealMemorySize(), c.storage) << c.device;
        EXPECT_EQ(probe.getFreeMemorySize(), c.freeStorage) << c.device;
        EXPECT_EQ(probe.getMemorySize(), c.nominal) << c.device;
        EXPECT_EQ(probe.getUptime(), c.uptime) << c.device;
        EXPECT_EQ(probe.getRealUptime(), c.realUptime) << c.device;
        EXPECT_EQ(UIDevice::currentDevice().systemVersion(), c.systemVersion) << c.device;
        EXPECT_EQ(UIDevice::currentDevice().userInterfaceIdiom(), c.idiom) << c.device;
        EXPECT_FALSE(probe.isUnlocked()) << c.device; // a capture carries no record of its desktop's handlers
    }
}

// One probe's answers, in the order answersUnder fills them. The two uptimes stay optional so that
// a missing running or boot time shows as nullopt.
struct Answers {
    uint64_t totalRAM, freeRAM;
    unsigned long processors;
    uint64_t storage, freeStorage, nominal;
    std::optional<std::string> uptime, realUptime;
};

// The root is set before the probe is built, and both end on return, so the answers reflect only
// this root.
Answers answersUnder(const std::filesystem::path& root) {
    ScopedDeviceRoot scoped(root);
    deviceBase probe(deviceBase::OfflineTag{});
    return {probe.getTotalRAMSize(), probe.getFreeRAMSize(), probe.getActiveProcessorCount(), probe.getRealMemorySize(),
            probe.getFreeMemorySize(), probe.getMemorySize(), probe.getUptime(), probe.getRealUptime()};
}

// Zero is the fallback for every numeric answer, and nullopt for both uptimes.
void expectFallbacks(const Answers& answers, const char* name) {
    EXPECT_EQ(answers.totalRAM, 0u) << name;
    EXPECT_EQ(answers.freeRAM, 0u) << name;
    EXPECT_EQ(answers.processors, 0u) << name;
    EXPECT_EQ(answers.storage, 0u) << name;
    EXPECT_EQ(answers.freeStorage, 0u) << name;
    EXPECT_EQ(answers.nominal, 0u) << name;
    EXPECT_EQ(answers.uptime, std::nullopt) << name << ": no running time, no made-up 0d 0h 0m";
    EXPECT_EQ(answers.realUptime, std::nullopt) << name << ": no boot time, no made-up 0d 0h 0m";
}

TEST(SystemQueriesTest, MissingSystemFilesGiveFallbacks) {
    TempDir empty;
    expectFallbacks(answersUnder(empty.path()), "empty tree");
}

TEST(SystemQueriesTest, GarbledSystemFilesGiveFallbacks) {
    struct Case {
        const char* name;
        const char* deviceJson;
    } cases[] = {
        {"not JSON", "{\"physicalMemory\": 17179869184,"},
        {"not an object", "[1, 2, 3]"},
        {"wrong types", R"({"physicalMemory": "lots", "activeProcessorCount": "eight", "systemUptime": "long",
                           "documentsFileSystem": {"size": "big", "free": null}})"},
        {"negative numbers", R"({"physicalMemory": -1, "activeProcessorCount": -4, "systemUptime": -60,
                                "documentsFileSystem": {"size": -5, "free": -5}})"},
        {"file system without its free size", R"({"documentsFileSystem": {"size": 64000000000}})"},
        {"file system not an object", R"({"documentsFileSystem": 64000000000})"},
    };
    // Every system file is garbled along with device.json, so no answer can be rescued from
    // another source. MemTotal has no number, btime is text, uptime has no number, and the CPU
    // range is unfinished.
    for (const auto& c : cases) {
        TempDir root;
        root.write("device.json", c.deviceJson);
        root.write("proc/meminfo", "MemTotal: many kB\nMemFree: 12\n\xff\xfe\n");
        root.write("proc/stat", "cpu 1 2 3\nbtime soon\n");
        root.write("proc/uptime", "up for ages\n");
        root.write("sys/devices/system/cpu/online", "0-x\n");
        expectFallbacks(answersUnder(root.path()), c.name);
    }
}

TEST(SystemQueriesTest, AvailableRamIsWhatTheKernelCanGiveToPrograms) {
    struct Case {
        const char* name;
        const char* meminfo;
        uint64_t freeRAM; // MB
    } cases[] = {
        {"MemAvailable where the kernel reports it",
         "MemTotal:        3016732 kB\nMemFree:          409612 kB\nMemAvailable:    1843200 kB\n", 1800},
        {"MemAvailable before MemFree", "MemAvailable:    2097152 kB\nMemFree:          102400 kB\n", 2048},
        {"old kernel without MemAvailable: MemFree", "MemTotal:  125128 kB\nMemFree:     81920 kB\n", 80},
        {"garbled MemAvailable: MemFree", "MemFree:     81920 kB\nMemAvailable: lots kB\n", 80},
    };
    // MemAvailable is used whichever line comes first. MemFree is used when MemAvailable is
    // missing or unreadable. kB divide by 1024 into whole MB: 1843200 kB gives 1800 MB, and 81920
    // kB gives 80.
    for (const auto& c : cases) {
        TempDir root;
        root.write("proc/meminfo", c.meminfo);
        EXPECT_EQ(answersUnder(root.path()).freeRAM, c.freeRAM) << c.name;
    }
}

TEST(SystemQueriesTest, SystemNameFromOsRelease) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        const char* expected;
    } cases[] = {
        {"quoted NAME", {{"etc/os-release", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"}}, "Debian GNU/Linux"},
        {"plain NAME in /usr/lib", {{"usr/lib/os-release", "NAME=Fedora\nVERSION_ID=40\n"}}, "Fedora"},
        {"/etc wins over /usr/lib", {{"etc/os-release", "NAME=Ubuntu\n"}, {"usr/lib/os-release", "NAME=Other\n"}}, "Ubuntu"},
        {"no NAME", {{"etc/os-release", "ID=arch\n"}}, "Linux"},
        {"empty NAME", {{"etc/os-release", "NAME=\n"}}, "Linux"},
        {"no os-release", {}, "Linux"},
    };
    // NAME has its quotes removed, and etc/os-release is read before usr/lib/os-release. No NAME,
    // an empty NAME or no file at all gives Linux.
    for (const auto& c : cases) {
        TempDir root;
        for (const auto& [file, text] : c.files) root.write(file, text);
        ScopedDeviceRoot scoped(root.path());
        EXPECT_EQ(UIDevice::currentDevice().systemName(), c.expected) << c.name;
    }
}

TEST(SystemQueriesTest, BootTimeOfZeroReadsAsUnknown) {
    TempDir root;
    // A btime of 0 reads as unknown even though the uptime file is valid.
    root.write("proc/stat", "cpu 1 2 3\nbtime 0\n");
    root.write("proc/uptime", "600.00 1200.00\n");
    EXPECT_EQ(answersUnder(root.path()).realUptime, std::nullopt);
}

TEST(SystemQueriesTest, SystemVersionFallsBackToTheKernelRelease) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        const char* expected;
    } cases[] = {
        {"os-release", {{"etc/os-release", "ID=debian\nVERSION_ID=\"12\"\n"}, {"proc/sys/kernel/osrelease", "6.1.0\n"}}, "12"},
        {"os-release in /usr/lib", {{"usr/lib/os-release", "VERSION_ID=40\n"}}, "40"},
        {"rolling release without a version", {{"etc/os-release", "ID=arch\nBUILD_ID=rolling\n"},
                                               {"proc/sys/kernel/osrelease", "6.9.1-arch1-1\n"}},
         "6.9.1-arch1-1"},
        {"garbled os-release", {{"etc/os-release", "\xff\xfe\x00garbage"}, {"proc/sys/kernel/osrelease", "6.1.0\n"}}, "6.1.0"},
        {"kernel release from the description", {{"device.json", R"({"uname": {"release": "6.6.0-pinephone"}})"}},
         "6.6.0-pinephone"},
        {"nothing", {}, ""},
    };
    // VERSION_ID from os-release, quotes removed, comes first. Without it a kernel release is
    // used, from the osrelease file with its newline trimmed or from the description's uname. With
    // nothing at all the version is empty.
    for (const auto& c : cases) {
        TempDir root;
        for (const auto& [file, text] : c.files) root.write(file, text);
        ScopedDeviceRoot scoped(root.path());
        EXPECT_EQ(UIDevice::currentDevice().systemVersion(), c.expected) << c.name;
    }
}

TEST(SystemQueriesTest, IdiomFromTheDescribedScreen) {
    struct Case {
        const char* name;
        const char* deviceJson;
        UIUserInterfaceIdiom expected;
    } cases[] = {
        {"phone", R"({"screen": {"widthPoints": 360}})", UIUserInterfaceIdiom::Phone},
        {"just below a pad", R"({"screen": {"widthPoints": 767.5}})", UIUserInterfaceIdiom::Phone},
        {"pad", R"({"screen": {"widthPoints": 768}})", UIUserInterfaceIdiom::Pad},
        {"no screen", "{}", UIUserInterfaceIdiom::Phone},
        {"garbled width", R"({"screen": {"widthPoints": "wide"}})", UIUserInterfaceIdiom::Phone},
    };
    // A width of 768 points or more means Pad, so 767.5 is still Phone. A missing screen or a
    // non-numeric width also gives Phone.
    for (const auto& c : cases) {
        TempDir root;
        root.write("device.json", c.deviceJson);
        ScopedDeviceRoot scoped(root.path());
        EXPECT_EQ(UIDevice::currentDevice().userInterfaceIdiom(), c.expected) << c.name;
    }
}

// Turns d h m text into minutes: 1d 2h 3m is 1440 + 120 + 3 = 1563. Text not in exactly that form
// gives -1, which the ASSERT_GE checks below reject.
int64_t minutesOf(const std::string& text) {
    static const std::regex kPattern(R"((\d+)d (\d+)h (\d+)m)");
    std::smatch match;
    if (!std::regex_match(text, match, kPattern)) return -1;
    return std::stoll(match[1]) * 1440 + std::stoll(match[2]) * 60 + std::stoll(match[3]);
}

TEST(SystemQueriesTest, LiveMachineAnswersAreReal) {
    deviceBase probe(deviceBase::OfflineTag{});
    const auto total = probe.getTotalRAMSize();
    // Only bounds can be checked on the live machine, since its figures are not known in advance.
    EXPECT_GT(total, 0u);
    EXPECT_LE(probe.getFreeRAMSize(), total);
    EXPECT_GE(probe.getActiveProcessorCount(), 1u);
    // The test main points the documents folder at a temporary folder, which lies on a real file system.
    EXPECT_GT(probe.getRealMemorySize(), 0u);
    EXPECT_LE(probe.getFreeMemorySize(), probe.getRealMemorySize());
    // value_or("") turns a missing uptime into text that parses as -1.
    const auto running = minutesOf(probe.getUptime().value_or(""));
    const auto sinceBoot = minutesOf(probe.getRealUptime().value_or(""));
    ASSERT_GE(running, 0);
    ASSERT_GE(sinceBoot, 0);
    // Running time leaves out suspended time, so it never exceeds the time since boot (a minute's slack for the
    // two readings falling on either side of a minute).
    EXPECT_LE(running, sinceBoot + 1);
    EXPECT_FALSE(UIDevice::currentDevice().systemVersion().empty());
    // The tests run without a GUI application: no screen to ask, so a phone.
    EXPECT_EQ(UIDevice::currentDevice().userInterfaceIdiom(), UIUserInterfaceIdiom::Phone);
}

} // namespace
