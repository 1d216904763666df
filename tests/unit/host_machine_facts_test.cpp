// The machine's own facts: the /proc/cpuinfo parser and the ARM core names over captured listings, the EDID
// parser over captured panels and monitors, the small sysfs parsers, and the readers over device trees.
#include "TestSupport.h"

#include "host/MachineFacts.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <sstream>

using testsupport::ScopedDeviceRoot;
using testsupport::TempDir;

namespace {

// Reads one file from a captured device's fixture directory; the path is relative to that device's
// root, as in "proc/cpuinfo".
std::string fixtureFile(const std::string& device, const std::string& path) {
    return testsupport::readFile(testsupport::deviceFixture(device) / path);
}

// "00 ff ..." -> bytes.
std::string hexBytes(std::string_view hex) {
    std::string bytes;
    // Tokens are split on any whitespace, so the raw strings' line breaks and leading newline are
    // skipped. Each token is read as base 16, so "00 ff" gives the two bytes 0x00 and 0xff;
    // std::stoi throws on a token that is not hex.
    std::istringstream in{std::string(hex)};
    std::string pair;
    while (in >> pair) bytes.push_back(static_cast<char>(std::stoi(pair, nullptr, 16)));
    return bytes;
}

// A Samsung monitor ("SAMSUNG", 1920x1080 at 60 Hz) whose preferred timing claims 1210 x 680 mm while the basic
// block says 70 x 39 cm. Base block of the EDID in https://github.com/fastfetch-cli/fastfetch/issues/1406.
const std::string kSamsungMonitor = hexBytes(R"(
00 ff ff ff ff ff ff 00 4c 2d 39 0f 00 08 00 00 04 1c 01 03 80 46 27 78 0a 23 ad a4 54 4d 99 26
0f 47 4a bd ef 80 71 4f 81 c0 81 00 81 80 95 00 a9 c0 b3 00 01 01 02 3a 80 18 71 38 2d 40 58 2c
45 00 ba a8 42 00 00 1e 66 21 56 aa 51 00 1e 30 46 8f 33 00 ba a8 42 00 00 1e 00 00 00 fd 00 18
4b 0f 51 17 00 0a 20 20 20 20 20 20 00 00 00 fc 00 53 41 4d 53 55 4e 47 0a 20 20 20 20 20 01 09)");

// A 1366x768 display behind a Raspberry Pi whose basic block gives no size ("image size is variable"). Base block
// of the EDID in https://github.com/raspberrypi/linux/issues/6142.
const std::string kVariableSizeDisplay = hexBytes(R"(
00 ff ff ff ff ff ff 00 49 f7 00 00 00 00 00 00 01 1a 01 03 80 00 00 00 0a d7 a5 a2 59 4a 96 24
14 50 54 af ce 00 81 c0 01 01 01 01 01 01 01 01 01 01 01 01 01 01 7f 21 56 aa 51 00 1e 30 46 8f
33 00 3f 43 21 00 00 1e a9 1a 00 a0 50 00 16 30 30 20 37 00 20 56 00 00 00 1a 00 00 00 fd 00 32
4c 1e 50 10 00 0a 20 20 20 20 20 20 00 00 00 fc 00 41 41 41 0a 20 20 20 20 20 20 20 20 0a 01 6f)");

// Each case feeds parseCpuinfo one listing and compares every field of CpuinfoFields. The expected
// values are built by lambdas that start from a default-constructed struct, so any field a case
// leaves unset is expected at its default.
TEST(MachineFacts, CpuinfoOfCapturedMachines) {
    struct Case {
        const char* name;
        std::string text;
        host::CpuinfoFields expected;
    };
    const auto intel = [] {
        host::CpuinfoFields f;
        f.processorCount = 1;
        f.modelName = "11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz";
        f.vendorId = "GenuineIntel";
        f.megahertz = 2800.0;
        f.longMode = true;
        f.coresPerPackage = 4;
        f.threadsPerPackage = 8;
        f.packages = 1;
        return f;
    }();
    const auto epyc = [] {
        host::CpuinfoFields f;
        f.processorCount = 8;
        f.modelName = "AMD EPYC";
        f.vendorId = "AuthenticAMD";
        f.megahertz = 2096.013;
        f.longMode = true;
        f.coresPerPackage = 8;
        f.threadsPerPackage = 8;
        f.packages = 1;
        return f;
    }();
    const auto allwinner = [] {
        host::CpuinfoFields f;
        f.processorCount = 4;
        f.hardware = "sun50iw1p1";
        f.armArchitecture = 8;
        // Four copies of one implementer and part pair, one for each processor block in the
        // listing.
        f.armCores.assign(4, {0x41, 0xd03});
        return f;
    }();
    const auto oldAndroid = [] {
        // An old Android kernel: eight numbered entries, then the fields of one core, the SoC in "Hardware".
        host::CpuinfoFields f;
        f.processorCount = 8;
        f.hardware = "Qualcomm Technologies, Inc MSM8976SG";
        f.armArchitecture = 8;
        // Only one pair although eight processors are counted: the listing has eight processor
        // lines but a single implementer and part.
        f.armCores = {{0x41, 0xd03}};
        return f;
    }();
    // The last two rows expect a default-constructed result. One is an empty listing. In the
    // other, the processor number and MHz are not numbers, the part comes before any implementer
    // and vendor_id is blank.
    const Case cases[] = {
        {"Intel laptop, one block cut inside the flags (dell-xps13)", fixtureFile("dell-xps13", "proc/cpuinfo"), intel},
        {"virtual machine on an AMD host, this machine's capture", fixtureFile("microvm-epyc", "proc/cpuinfo"), epyc},
        {"four Cortex-A53 under a vendor kernel (pinephone)", fixtureFile("pinephone", "proc/cpuinfo"), allwinner},
        // https://github.com/hrw/arm-socs-table/issues/30 (ZTE Nubia Z17 Lite, 2022-11-14).
        {"old Android kernel with one block for eight processors",
         "Processor\t: AArch64 Processor rev 4 (aarch64)\nprocessor\t: 0\nprocessor\t: 1\nprocessor\t: 2\nprocessor\t: "
         "3\nprocessor\t: 4\nprocessor\t: 5\nprocessor\t: 6\nprocessor\t: 7\nFeatures\t: fp asimd evtstrm aes pmull "
         "sha1 sha2 crc32 \nCPU implementer\t: 0x41\nCPU architecture: 8\nCPU variant\t: 0x0\nCPU part\t: 0xd03\nCPU "
         "revision\t: 4\n\nHardware\t: Qualcomm Technologies, Inc MSM8976SG\n",
         oldAndroid},
        {"empty file", "", {}},
        {"garbled numbers and a part without an implementer",
         "processor : one\ncpu MHz : fast\nCPU part : 0xd03\nCPU implementer : 65\nvendor_id : \n",
         {}},
    };
    for (const auto& c : cases) {
        const auto got = host::parseCpuinfo(c.text);
        EXPECT_EQ(got.processorCount, c.expected.processorCount) << c.name;
        EXPECT_EQ(got.modelName, c.expected.modelName) << c.name;
        EXPECT_EQ(got.vendorId, c.expected.vendorId) << c.name;
        EXPECT_EQ(got.hardware, c.expected.hardware) << c.name;
        // MHz is optional: presence is compared first, then the values with EXPECT_DOUBLE_EQ,
        // which allows a few units in the last place for a value read from text.
        EXPECT_EQ(got.megahertz.has_value(), c.expected.megahertz.has_value()) << c.name;
        if (got.megahertz && c.expected.megahertz) {
            EXPECT_DOUBLE_EQ(*got.megahertz, *c.expected.megahertz) << c.name;
        }
        EXPECT_EQ(got.armArchitecture, c.expected.armArchitecture) << c.name;
        EXPECT_EQ(got.armCores, c.expected.armCores) << c.name;
        EXPECT_EQ(got.longMode, c.expected.longMode) << c.name;
        EXPECT_EQ(got.coresPerPackage, c.expected.coresPerPackage) << c.name;
        EXPECT_EQ(got.threadsPerPackage, c.expected.threadsPerPackage) << c.name;
        EXPECT_EQ(got.packages, c.expected.packages) << c.name;
    }
}

// x86VendorName is expected to ignore the spaces padding a vendor string. For ARM, a known
// implementer with an unknown part gives a maker but no core name, and an unknown implementer
// gives neither.
TEST(MachineFacts, MakersAndCoresAreNamedAsTheSystemToolsNameThem) {
    EXPECT_EQ(host::x86VendorName("GenuineIntel"), "Intel");
    EXPECT_EQ(host::x86VendorName("AuthenticAMD"), "AMD");
    EXPECT_EQ(host::x86VendorName("  Shanghai  "), "Zhaoxin") << "the padded twelve-byte string";
    EXPECT_EQ(host::x86VendorName("SomethingNew"), std::nullopt);
    const struct {
        host::ArmCoreId core;
        std::optional<std::string> maker;
        std::optional<std::string> name;
    } cores[] = {
        {{0x41, 0xd03}, "ARM", "Cortex-A53"},           {{0x41, 0xd0b}, "ARM", "Cortex-A76"},
        {{0x41, 0xd05}, "ARM", "Cortex-A55"},           {{0x41, 0xb76}, "ARM", "ARM1176"},
        {{0x51, 0x805}, "Qualcomm", "Kryo-4XX-Silver"}, {{0x61, 0x023}, "Apple", "Firestorm-M1"},
        {{0x48, 0xd01}, "HiSilicon", "TaiShan-v110"},   {{0x41, 0xfff}, "ARM", std::nullopt},
        {{0x99, 0xd03}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cores) {
        EXPECT_EQ(host::armImplementerName(c.core.implementer), c.maker) << std::hex << c.core.implementer;
        EXPECT_EQ(host::armCoreName(c.core), c.name) << std::hex << c.core.implementer << "/" << c.core.part;
    }
}

TEST(MachineFacts, SmallSysfsValues) {
    // parsePciId needs the 0x prefix and a value that fits in 16 bits: "0x18086" has five hex
    // digits and is refused.
    EXPECT_EQ(host::parsePciId("0x8086\n"), 0x8086);
    EXPECT_EQ(host::parsePciId("8086"), std::nullopt) << "the kernel always writes the prefix";
    EXPECT_EQ(host::parsePciId("0x18086"), std::nullopt);
    // Decimal attributes accept a trailing newline but not a sign or an empty string.
    EXPECT_EQ(host::parseDecimalAttribute("3400000\n"), 3400000u);
    EXPECT_EQ(host::parseDecimalAttribute("-1"), std::nullopt);
    EXPECT_EQ(host::parseDecimalAttribute(""), std::nullopt);
    // parseDpmClockListing returns the highest clock among the numbered lines, whether or not that
    // line carries the * mark: 500, 1100 and 2100 give 2100. In the second listing the "S:" and
    // "bad" lines are skipped, leaving 500, and the unit is matched in either letter case.
    EXPECT_EQ(host::parseDpmClockListing("0: 500Mhz\n1: 1100Mhz *\n2: 2100Mhz\n"), 2100u);
    EXPECT_EQ(host::parseDpmClockListing("0: 500MHz\nS: 200Mhz\nbad\n"), 500u);
    EXPECT_EQ(host::parseDpmClockListing("garbage"), std::nullopt);
    // The explicit length keeps the embedded NULs, which a constructor from a plain C string would
    // stop at. The list is split on NUL, and empty pieces give no entries, as the "\0\0" case
    // shows.
    EXPECT_EQ(host::parseDeviceTreeStrings(std::string("allwinner,sun50i-a64-mali\0arm,mali-400\0", 39)),
              (std::vector<std::string>{"allwinner,sun50i-a64-mali", "arm,mali-400"}));
    EXPECT_TRUE(host::parseDeviceTreeStrings(std::string("\0\0", 2)).empty());
    // The kernel lists one line per LMP feature page, then an "LE:" line for a low-energy controller.
    EXPECT_EQ(host::parseBluetoothFeatures(" 0: bf fe 0f fe db ff 7b 87\n 1: 07 00 00 00 00 00 00 00\n"
                                           "LE: bf 59 00 00 00 00 00 00\n"),
              true);
    // A listing with a page 0 line but no LE line gives false; an empty one gives no answer at
    // all.
    EXPECT_EQ(host::parseBluetoothFeatures(" 0: ff ff 8f fe 9b ff 59 83\n"), false);
    EXPECT_EQ(host::parseBluetoothFeatures(""), std::nullopt);
}

// Results are compared in two steps: the refresh against refresh[] with a tolerance, then
// everything else exactly after the refresh is zeroed, which is why every expected value ends in
// 0. The monitor row expects 700 x 390 mm, the basic block's size, over the 1210 x 680 mm its
// timing claims. The variable-size row takes the timing's 575 x 323.
TEST(MachineFacts, EdidOfCapturedPanelsAndMonitors) {
    const std::string sharp = fixtureFile("thinkpad-t14", "sys/class/drm/card0-eDP-1/edid");
    // Asserted first so that indexing byte 127 below stays in range.
    ASSERT_EQ(sharp.size(), 128u);
    std::string badChecksum = sharp;
    // Byte 127 is the base block's checksum, which under the EDID standard makes all 128 bytes sum
    // to zero modulo 256; adding one breaks that sum.
    badChecksum[127] = static_cast<char>(badChecksum[127] + 1);
    std::string noPreferredTiming = kVariableSizeDisplay;
    // In the EDID layout bytes 54 and 55 hold the first detailed descriptor's pixel clock, and a
    // zero clock marks that descriptor as not a timing; byte 127, the checksum, is adjusted as
    // well.
    noPreferredTiming[54] = noPreferredTiming[55] = 0;
    noPreferredTiming[127] = static_cast<char>(noPreferredTiming[127] + 0x7f + 0x21);

    const struct {
        const char* name;
        std::string bytes;
        std::optional<host::EdidFacts> expected;
    } cases[] = {
        {"laptop panel: size from the preferred timing", sharp, host::EdidFacts{344, 194, 3840, 2160, 0}},
        {"monitor whose timing size disagrees with the basic block", kSamsungMonitor,
         host::EdidFacts{700, 390, 1920, 1080, 0}},
        {"variable size in the basic block: the timing's size", kVariableSizeDisplay,
         host::EdidFacts{575, 323, 1366, 768, 0}},
        {"bad checksum", badChecksum, std::nullopt},
        {"no preferred timing", noPreferredTiming, std::nullopt},
        {"short", sharp.substr(0, 127), std::nullopt},
        {"wrong header", std::string(128, '\0'), std::nullopt},
        {"empty file of a disconnected connector", "", std::nullopt},
    };
    // Indexed by case position. Only the first three cases parse, and every later case is expected
    // to fail and reach continue before the lookup. A new case that parses needs a row among the
    // first ones and a matching refresh value here.
    const double refresh[] = {59.9966, 60.0, 59.9644};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        auto got = host::parseEdid(c.bytes);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (!got) continue;
        EXPECT_NEAR(got->refreshHertz, refresh[i], 0.001) << c.name;
        got->refreshHertz = 0;
        EXPECT_EQ(*got, *c.expected) << c.name;
    }
}

// Fixture files under tests/fixtures/edid hold hex text, decoded with hexBytes; TAVRIN_SOURCE_DIR
// gives the directory they are found under.
std::string edidFixture(const std::string& name) {
    return hexBytes(testsupport::readFile(std::filesystem::path(TAVRIN_SOURCE_DIR) / "tests/fixtures/edid" / name));
}

// Real panels and written sinks (tests/fixtures/edid/PROVENANCE.md), with the size, mode and rate that their
// decoded listings give.
TEST(MachineFacts, EdidWithDisplayIdInterlacedTimingsAndPlaceholderSizes) {
    // Byte 255 is the checksum of the second 128-byte block, the extension; raising it by one
    // leaves the base block intact. The expected result is still no facts, since this fixture
    // keeps its timings only in that extension.
    std::string badExtension = edidFixture("written-oled-displayid20-only.hex");
    badExtension[255] = static_cast<char>(badExtension[255] + 1);
    const struct {
        const char* name;
        std::string bytes;
        std::optional<host::EdidFacts> expected;
        double refresh;
    } cases[] = {
        {"DisplayID 1.3 timing not marked preferred: the base block's mode",
         edidFixture("csot-mne007za1-displayid13.hex"), host::EdidFacts{301, 188, 2880, 1800, 0}, 60.000966},
        {"DisplayID 2.0 preferred timing of the same size at 120 Hz", edidFixture("csot-mne007za3-displayid20.hex"),
         host::EdidFacts{301, 188, 2880, 1800, 0}, 120.0},
        {"16 x 9 cm that is the true size", edidFixture("nri-7inch-16x9cm.hex"), host::EdidFacts{154, 86, 1024, 600, 0},
         59.993},
        {"timings and image size only in DisplayID 2.0", edidFixture("written-oled-displayid20-only.hex"),
         host::EdidFacts{308, 205, 3120, 2080, 0}, 120.0},
        {"DisplayID extension with a bad checksum: no timing left", badExtension, std::nullopt, 0},
        {"interlaced 1080i with a 16 x 9 cm aspect placeholder", edidFixture("written-tv-1080i-16x9cm.hex"),
         host::EdidFacts{698, 392, 1920, 1080, 0}, 30.0},
        {"DisplayID marks a larger mode preferred", edidFixture("written-monitor-displayid13-larger.hex"),
         host::EdidFacts{597, 336, 3840, 2160, 0}, 60.0},
    };
    // Same two-step comparison as above, with each row carrying its own refresh; the interlaced
    // row expects 30 Hz.
    for (const auto& c : cases) {
        auto got = host::parseEdid(c.bytes);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (!got) continue;
        EXPECT_NEAR(got->refreshHertz, c.refresh, 0.001) << c.name;
        got->refreshHertz = 0;
        EXPECT_EQ(*got, *c.expected) << c.name;
    }
}

// A machine written file by file.
struct Tree {
    TempDir dir;
    // Returns the Tree so writes can be chained; each write goes through TempDir::write under the
    // temporary directory.
    Tree& file(const std::string& path, const std::string& content) {
        dir.write(path, content);
        return *this;
    }
};

// Each tree is read inside a ScopedDeviceRoot, which points the readers at the tree for the
// scope's lifetime; the blocks keep one root alive at a time.
TEST(MachineFacts, ReadersFollowTheDeviceRoot) {
    const std::string sharp = fixtureFile("thinkpad-t14", "sys/class/drm/card0-eDP-1/edid");
    const std::string epyc = fixtureFile("microvm-epyc", "proc/cpuinfo");

    // A laptop with two cores of two threads each, cpufreq, an Intel GPU, a monitor and a built-in panel, and a
    // Bluetooth controller on USB.
    Tree laptop;
    // The processor listing comes from a different fixture than the DMI strings; each group of
    // expectations below follows its own source.
    laptop.file("sys/class/dmi/id/sys_vendor", "LENOVO\n")
        .file("sys/class/dmi/id/product_name", "20S0CTO1WW\n")
        .file("sys/class/dmi/id/product_version", "ThinkPad T14 Gen 1\n")
        .file("proc/cpuinfo", fixtureFile("dell-xps13", "proc/cpuinfo"))
        .file("sys/devices/system/cpu/online", "0-3\n");
    for (int cpu = 0; cpu < 4; ++cpu) {
        const std::string base = "sys/devices/system/cpu/cpu" + std::to_string(cpu);
        // core_id is cpu / 2, so processors 0 and 1 share core 0 and processors 2 and 3 share core
        // 1: two cores, four threads. cpuinfo_max_freq is in kHz, so processor 3's 4700000 becomes
        // the expected 4700 MHz.
        laptop.file(base + "/topology/core_id", std::to_string(cpu / 2) + "\n")
            .file(base + "/topology/physical_package_id", "0\n")
            .file(base + "/cpufreq/cpuinfo_max_freq", cpu == 3 ? "4700000\n" : "4200000\n");
    }
    // The GPU clock is read from gt_RP0_freq_mhz as written. Both connectors are connected, so the
    // expected panel depends on which connector is built in, not on status.
    laptop.file("sys/class/drm/card0/device/vendor", "0x8086\n")
        .file("sys/class/drm/card0/device/device", "0x9b41\n")
        .file("sys/class/drm/card0/gt_RP0_freq_mhz", "1100\n")
        .file("sys/class/drm/card0-HDMI-A-1/status", "connected\n")
        .file("sys/class/drm/card0-HDMI-A-1/edid", kSamsungMonitor)
        .file("sys/class/drm/card0-eDP-1/status", "connected\n")
        .file("sys/class/drm/card0-eDP-1/edid", sharp)
        .file("sys/class/bluetooth/hci0/device/.keep", "")
        .file("sys/class/bluetooth/hci0/manufacturer", "Intel Corp.\n")
        .file("sys/class/bluetooth/hci0/product", "Bluetooth wireless interface\n")
        .file("sys/class/bluetooth/hci0:256/.keep", "")
        .file("sys/kernel/debug/bluetooth/hci0/features", " 0: bf fe 0f fe db ff 7b 87\nLE: bf 59 00 00 00 00 00 00\n");
    {
        ScopedDeviceRoot root(laptop.dir.path());
        const auto facts = host::machineFacts();
        EXPECT_EQ(facts.model, "ThinkPad T14 Gen 1") << "Lenovo's marketing name is the product version";
        EXPECT_EQ(facts.cpuName, "11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz");
        EXPECT_EQ(facts.cpuMaker, "Intel");
        EXPECT_EQ(facts.instructionSet, "x86-64");
        EXPECT_EQ(facts.cpuMicroarchitecture, "Tiger Lake") << "family 6, model 140";
        EXPECT_EQ(facts.cpuTechnology, "10 nm");
        EXPECT_EQ(facts.virtualMachine, std::nullopt) << "no hypervisor flag, no virtual DMI strings";
        EXPECT_EQ(facts.cpuMegahertz, 4700u) << "the highest cpufreq maximum beats cpu MHz";
        EXPECT_EQ(facts.cpuCores, 2u);
        EXPECT_EQ(facts.cpuThreads, 4u);
        EXPECT_EQ(facts.gpuNames, std::vector<std::string>{"Intel Corporation CometLake-U GT2 [UHD Graphics]"});
        EXPECT_EQ(facts.gpuMegahertz, 1100u);
        ASSERT_TRUE(facts.panel);
        EXPECT_EQ(facts.panel->horizontalPixels, 3840u) << "the built-in panel before the monitor";
        EXPECT_EQ(facts.bluetoothController, "Intel Corp. Bluetooth wireless interface");
        EXPECT_EQ(facts.bluetoothLowEnergy, true) << "the kernel's feature listing says so";
        // Without naming, the PCI ID database is not consulted, and the clock is still read.
        const auto unnamed = host::machineFacts(false);
        EXPECT_TRUE(unnamed.gpuNames.empty());
        EXPECT_EQ(unnamed.gpuMegahertz, 1100u);
    }

    // A board: device-tree model, ARM cores without topology, a display engine and a Mali by its compatible with a
    // devfreq ceiling, a monitor only.
    Tree board;
    // The model string ends in a NUL, so its length is given; the expected model has no NUL, so
    // the reader drops it.
    board.file("proc/device-tree/model", std::string("Pine64 PinePhone (1.2)\0", 23))
        .file("sys/class/dmi/id/product_name", "ignored when the device tree names the machine\n")
        .file("proc/cpuinfo", fixtureFile("pinephone", "proc/cpuinfo"))
        .file("sys/class/drm/card0/device/of_node/compatible", std::string("allwinner,sun50i-a64-display-engine\0", 36))
        .file("sys/class/drm/card1/device/of_node/compatible",
              std::string("allwinner,sun50i-a64-mali\0arm,mali-400\0", 39))
        .file("sys/class/drm/card1/device/drm/renderD128/.keep", "")
        .file("sys/class/drm/card1/device/devfreq/1c40000.gpu/max_freq", "432000000\n")
        .file("sys/class/drm/card1-HDMI-A-1/status", "connected\n")
        .file("sys/class/drm/card1-HDMI-A-1/edid", kSamsungMonitor)
        .file("sys/class/drm/card1-DSI-1/status", "disconnected\n")
        .file("sys/class/drm/card1-DSI-1/edid", sharp)
        .file("sys/class/bluetooth/hci0/device/of_node/compatible", std::string("realtek,rtl8723cs-bt\0", 21));
    {
        ScopedDeviceRoot root(board.dir.path());
        const auto facts = host::machineFacts();
        EXPECT_EQ(facts.model, "Pine64 PinePhone (1.2)");
        EXPECT_EQ(facts.cpuName, "sun50iw1p1") << "the vendor kernel's SoC name";
        EXPECT_EQ(facts.cpuMicroarchitecture, "Cortex-A53");
        EXPECT_EQ(facts.cpuMaker, "ARM");
        EXPECT_EQ(facts.instructionSet, "ARMv8-A");
        EXPECT_EQ(facts.cpuCores, 4u);
        EXPECT_EQ(facts.cpuThreads, 4u);
        EXPECT_EQ(facts.cpuMegahertz, std::nullopt);
        EXPECT_EQ(facts.gpuNames, std::vector<std::string>{"arm,mali-400"}) << "the display engine renders nothing";
        EXPECT_EQ(facts.gpuMegahertz, 432u);
        ASSERT_TRUE(facts.panel);
        EXPECT_EQ(facts.panel->horizontalPixels, 1920u) << "a disconnected panel is not the screen";
        EXPECT_EQ(facts.bluetoothController, "realtek,rtl8723cs-bt") << "a serial controller by its node";
        EXPECT_EQ(facts.bluetoothLowEnergy, std::nullopt) << "no feature listing, nothing said";
    }

    // Firmware placeholders are not names; a virtual machine's processor without topology files.
    Tree desktop;
    // Placeholder vendor and product strings and a listing without the hypervisor flag: no model
    // at all.
    desktop.file("sys/class/dmi/id/sys_vendor", "System manufacturer\n")
        .file("sys/class/dmi/id/product_name", "To be filled by O.E.M.\n")
        .file("proc/cpuinfo", fixtureFile("thinkpad-t14", "proc/cpuinfo"));
    {
        ScopedDeviceRoot root(desktop.dir.path());
        EXPECT_EQ(host::machineFacts().model, std::nullopt);
    }
    // Overwrites only the listing and keeps the placeholder DMI files, so the model changes only
    // because the new listing carries the hypervisor flag.
    desktop.file("proc/cpuinfo", epyc);
    {
        ScopedDeviceRoot root(desktop.dir.path());
        const auto facts = host::machineFacts();
        EXPECT_EQ(facts.model, "Virtual machine") << "the placeholders name nothing; the hypervisor flag remains";
        EXPECT_EQ(facts.cpuName, "AMD EPYC");
        EXPECT_EQ(facts.cpuMegahertz, 2096u) << "cpu MHz when cpufreq is silent";
        EXPECT_EQ(facts.cpuCores, 8u);
        EXPECT_EQ(facts.cpuThreads, 8u);
        EXPECT_TRUE(facts.gpuNames.empty());
        EXPECT_FALSE(facts.panel);
    }

    // Nothing at all.
    Tree empty;
    // device.json holds an empty object and nothing else exists, so every reader finds no file.
    empty.file("device.json", "{}");
    ScopedDeviceRoot root(empty.dir.path());
    const auto facts = host::machineFacts();
    EXPECT_FALSE(facts.model || facts.cpuName || facts.cpuMaker || facts.cpuMegahertz || facts.cpuCores ||
                 facts.cpuThreads || facts.panel || facts.bluetoothController);
    EXPECT_TRUE(facts.gpuNames.empty());
}

// Reads the host's own PCI ID list, so the first expectation holds only where that list has the
// entry.
TEST(MachineFacts, PciNamesComeFromTheSystemsDatabase) {
    EXPECT_EQ(host::pciDeviceName(0x8086, 0x9a49), "Intel Corporation TigerLake-LP GT2 [Iris Xe Graphics]");
    EXPECT_EQ(host::pciDeviceName(0x10de, 0x1f9c), host::pciDeviceName(0x10de, 0x1f9c)) << "asked twice, one answer";
    EXPECT_EQ(host::pciDeviceName(0xffff, 0x0001), std::nullopt);
}

// A name is the vendor's and the device's from the vendor's own block; whatever else the list holds names nothing.
TEST(MachineFacts, PciNamesAreReadFromTheVendorsBlockOnly) {
    // The list below mixes entries that must match with lines that look like entries. These
    // include a comment holding a vendor number, a vendor line ending in a space and CR, and a
    // subsystem line. They also include a commented-out device, a device without a name, a very
    // long line, a class line, and a last line without a newline.
    TempDir dir;
    // A filler vendor block long enough that the entries after it cross the reader's 64 KiB pieces.
    std::string filler = "0001  Filler vendor\n";
    // Each filler device number is i padded to four digits, as "0007" for 7. The text is read as
    // hex, so device 3999 becomes ID 0x3999, which the fourth case looks up. At about 25 bytes a
    // line, 4000 lines run past 64 KiB.
    for (int i = 0; i < 4000; ++i) filler += "\t" + std::string(4 - std::to_string(i % 10000).size(), '0') +
                                             std::to_string(i % 10000) + "  Filler device " + std::to_string(i) + "\n";
    const auto list = dir.write("pci.ids", "# comment 8086  Not a vendor\n" + filler +
                                               "8086  Intel Corporation \r\n"
                                               "\t0001  Subsystem-only\n"
                                               "\t\t9b41 0002  Lenovo subsystem, not a device\n"
                                               "#\t9b40  commented out\n"
                                               "\t9b41  CometLake-U GT2 [UHD Graphics]\r\n"
                                               "\t9a49\n"
                                               "\t" + std::string(5000, 'x') + "\n"
                                               "10de  NVIDIA Corporation\n"
                                               "\t1f9c  TU117M\n"
                                               "C 03  Display controller\n"
                                               "\t00  VGA compatible controller\n"
                                               "abcd  Last vendor\n"
                                               "\tef01  Last device without a line break");
    struct Case {
        uint16_t vendor;
        uint16_t device;
        std::optional<std::string> expected;
    } cases[] = {
        {0x8086, 0x9b41, "Intel Corporation CometLake-U GT2 [UHD Graphics]"},
        {0x10de, 0x1f9c, "NVIDIA Corporation TU117M"},
        {0xabcd, 0xef01, "Last vendor Last device without a line break"},
        {0x0001, 0x3999, "Filler vendor Filler device 3999"},
        {0x8086, 0x9b40, std::nullopt},  // only in a comment
        {0x8086, 0x9a49, std::nullopt},  // listed without a name
        {0x8086, 0x1f9c, std::nullopt},  // another vendor's device
        {0x8086, 0x0002, std::nullopt},  // a subsystem is no device
        {0x0003, 0x0000, std::nullopt},  // a class ("C 03") is no vendor
        {0xffff, 0x0001, std::nullopt},  // unknown vendor
    };
    // The name joins the vendor's and the device's names with one space, with trailing spaces and
    // CR removed, as the first case shows.
    for (const auto& c : cases)
        EXPECT_EQ(host::pciDeviceNameIn(list, c.vendor, c.device), c.expected) << std::hex << c.vendor << ":" << c.device;

    // Lists that cannot be read, or are no list, name nothing and never block.
    const auto fifo = dir.path() / "fifo.ids";
    // A FIFO with no writer blocks a plain open for reading, so this path checks that the lookup
    // returns instead of waiting.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // 18 bytes: a NUL, two high bytes, a vendor line without a name and a device whose name is
    // only spaces; the directory itself and a missing path follow in the loop.
    const auto garbled = dir.write("garbled.ids", std::string("\0\xff\x80\n8086\n\t9b41  \n8086  \n", 18));
    for (const auto& path : {fifo, garbled, dir.path(), dir.path() / "missing.ids"})
        EXPECT_EQ(host::pciDeviceNameIn(path, 0x8086, 0x9b41), std::nullopt) << path;
}

} // namespace
