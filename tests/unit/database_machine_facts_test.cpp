// The device record completed by the machine's own facts: the facts worded as the database words them, the
// record's own values winning, and an unknown machine standing on its own facts above its architecture's record.
#include "TestSupport.h"

#include "deviceBase.h"
#include "foundation/NSLog.h"
#include "host/MachineFacts.h"

#include <gtest/gtest.h>

using testsupport::ScopedDeviceRoot;
using testsupport::TempDir;
using Properties = deviceBase::PropertyDictionary;

namespace {

// Reads a captured file from a named device fixture, so a test can assemble a new machine from
// real pieces of other captured ones.
std::string fixtureFile(const std::string& device, const std::string& path) {
    return testsupport::readFile(testsupport::deviceFixture(device) / path);
}

// Each case runs machineProperties on hand-filled facts and compares the whole map, so an extra
// key, a missing key or a different wording fails. The empty facts case shows that unknown facts
// give no key at all.
TEST(MachineProperties, FactsAreWordedAsTheDatabaseWordsThem) {
    host::MachineFacts laptop;
    laptop.model = "ThinkPad T14 Gen 1";
    laptop.cpuName = "Intel(R) Core(TM) i7-8565U CPU @ 1.80GHz";
    laptop.cpuMaker = "Intel";
    laptop.instructionSet = "x86-64";
    laptop.cpuMegahertz = 4600;
    laptop.cpuCores = 4;
    laptop.cpuThreads = 8;
    laptop.gpuNames = {"Intel Corporation CometLake-U GT2 [UHD Graphics]", "NVIDIA Corporation TU117M"};
    laptop.gpuMegahertz = 1100;
    // The panel facts are width and height in millimetres, pixels across and down, then refresh.
    // 309 by 174 mm has a diagonal of about 354.6 mm, which is 13.96 inches and prints as "14.0
    // inches". 1920 by 1080 pixels over that diagonal is about 157.8, which prints as PPI "158". A
    // refresh of 60.02 rounds to "60 Hz".
    laptop.panel = host::EdidFacts{309, 174, 1920, 1080, 60.02};
    laptop.bluetoothController = "Intel Corp. AX201 Bluetooth";

    host::MachineFacts phone;
    phone.cpuName = "Cortex-A76 + Cortex-A55";
    phone.cpuMicroarchitecture = "Cortex-A76 + Cortex-A55";
    phone.cpuCores = 8;
    phone.cpuThreads = 8;
    // 68 by 136 mm is about 152.1 mm, or 5.99 inches, so "6.0 inches". 720 by 1440 is about 1610
    // diagonal pixels, about 269 per inch. This portrait panel's ratio is expected long side
    // first, as "18:9".
    phone.panel = host::EdidFacts{68, 136, 720, 1440, 59.94};
    // The Low Energy flag shows as smartBluetooth "Yes". The laptop leaves it unset and gets no
    // such row.
    phone.bluetoothLowEnergy = true;

    host::MachineFacts oddPanel;
    oddPanel.cpuThreads = 2; // cores unknown
    // With no millimetre sizes there is no screenSize or PPI row, and a refresh of 0 gives no
    // refresh row. 1366 by 768 is still expected as "16:9", although it reduces to 683:384.
    oddPanel.panel = host::EdidFacts{std::nullopt, std::nullopt, 1366, 768, 0};
    host::MachineFacts squarish;
    // 400 by 300 mm has a 500 mm diagonal, 19.69 inches, printed "19.7 inches". 1280 by 1000
    // reduces by 40 to 32:25. About 1624 diagonal pixels over 19.69 inches gives 83 PPI.
    squarish.panel = host::EdidFacts{400, 300, 1280, 1000, 75};

    const struct {
        const char* name;
        host::MachineFacts facts;
        Properties expected;
    } cases[] = {
        {"laptop with two GPUs and a 14-inch panel",
         laptop,
         {{"deviceModel", "ThinkPad T14 Gen 1"},
          {"cpuType", "Intel(R) Core(TM) i7-8565U CPU @ 1.80GHz"},
          {"cpuManuf", "Intel"},
          {"cpuInstset", "x86-64"},
          {"cpuSpeed", "4600"},
          {"totalCpuCoreCount", "4 (8 threads)"},
          {"gpuType", "Intel Corporation CometLake-U GT2 [UHD Graphics], NVIDIA Corporation TU117M"},
          {"gpuSpeed", "1100"},
          {"horizontalRes", "1920"},
          {"verticalRes", "1080"},
          {"refresh", "60 Hz"},
          {"aspectRatio", "16:9"},
          {"screenSize", "14.0 inches"},
          {"PPI", "158"},
          {"bluetoothController", "Intel Corp. AX201 Bluetooth"}}},
        {"portrait phone panel, one thread per core, LE said",
         phone,
         {{"cpuType", "Cortex-A76 + Cortex-A55"},
          {"cpuMicro", "Cortex-A76 + Cortex-A55"},
          {"totalCpuCoreCount", "8"},
          {"horizontalRes", "720"},
          {"verticalRes", "1440"},
          {"refresh", "60 Hz"},
          {"aspectRatio", "18:9"},
          {"screenSize", "6.0 inches"},
          {"PPI", "269"},
          {"smartBluetooth", "Yes"}}},
        {"panel without a size, no refresh; threads only",
         oddPanel,
         {{"totalCpuCoreCount", "2"}, {"horizontalRes", "1366"}, {"verticalRes", "768"}, {"aspectRatio", "16:9"}}},
        {"a ratio panels are not sold by is reduced",
         squarish,
         {{"horizontalRes", "1280"},
          {"verticalRes", "1000"},
          {"refresh", "75 Hz"},
          {"aspectRatio", "32:25"},
          {"screenSize", "19.7 inches"},
          {"PPI", "83"}}},
        {"nothing known", host::MachineFacts{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(deviceBase::machineProperties(c.facts), c.expected) << c.name;
}

// Ultrawide monitors by the ratio they are sold as, not their reduced fraction.
TEST(MachineProperties, UltrawidePanelsAreNamedAsSold) {
    // Each case is a pixel size and the ratio name expected for it. The last two show that
    // ordinary ratios come out as before.
    const struct {
        unsigned horizontal;
        unsigned vertical;
        const char* expected;
    } cases[] = {
        {2560, 1080, "21:9"}, {3440, 1440, "21:9"}, {3840, 1600, "21:9"}, {5120, 2160, "21:9"},
        {5120, 1440, "32:9"}, {3840, 1080, "32:9"}, {1920, 1080, "16:9"}, {1280, 1000, "32:25"},
    };
    for (const auto& c : cases) {
        host::MachineFacts facts;
        // Only pixel counts and a refresh are given, so this checks the ratio naming apart from
        // size and PPI.
        facts.panel = host::EdidFacts{std::nullopt, std::nullopt, c.horizontal, c.vertical, 60};
        // at throws when aspectRatio is missing, which gtest reports as a failure of this test
        // rather than as a wrong value.
        EXPECT_EQ(deviceBase::machineProperties(facts).at("aspectRatio"), c.expected)
            << c.horizontal << "x" << c.vertical;
    }
}

// The generation's node, the caches by size and sharing, each disk by model, size and kind, and a container.
TEST(MachineProperties, GenerationCachesDisksAndContainerAreWorded) {
    host::MachineFacts facts;
    facts.cpuMicroarchitecture = "Tiger Lake";
    facts.cpuTechnology = "10 nm";
    // Each cache is level, kind, size in bytes, instance count, and processors sharing each
    // instance. The two L2 entries are joined with " + " in one row. The single L3 instance drops
    // the "×" count and the word "each". 1280 KiB prints as "1.25 MB".
    facts.caches = {
        {1, "Data", 48 * 1024, 4, 2},           {1, "Instruction", 32 * 1024, 4, 2},
        {2, "Unified", 1280 * 1024, 4, 2},      {2, "Unified", 2 * 1024 * 1024, 2, 4}, // a hybrid's second kind of L2
        {3, "Unified", 12 * 1024 * 1024, 1, 8},
    };
    // Each disk is device name, optional model, size in bytes and kind. 1000204886016 bytes over
    // 2^30 is 931.51, printed in GB with two decimals. A disk without a model prints only size and
    // kind: 21474836480 bytes gives "20.00 GB, virtio".
    facts.disks = {{"nvme0n1", "Samsung SSD 980 PRO 1TB", 1000204886016ull, host::DiskKind::nvme},
                   {"vda", std::nullopt, 21474836480ull, host::DiskKind::virtio},
                   {"mmcblk2", "DG4032", 31268536320ull, host::DiskKind::emmc}};
    // Running inside a container is reported as inContainer "Yes".
    facts.inContainer = true;
    const Properties expected = {
        {"cpuMicro", "Tiger Lake"},
        {"cpuSize", "10 nm"},
        {"cacheL1d", "48 KB × 4, each shared by 2 processors"},
        {"cacheL1i", "32 KB × 4, each shared by 2 processors"},
        {"cacheL2", "1.25 MB × 4, each shared by 2 processors + 2 MB × 2, each shared by 4 processors"},
        {"cacheL3", "12 MB, shared by 8 processors"},
        {"disk0", "Samsung SSD 980 PRO 1TB (931.51 GB, NVMe)"},
        {"disk1", "20.00 GB, virtio"},
        {"disk2", "DG4032 (29.12 GB, eMMC)"},
        {"inContainer", "Yes"},
    };
    EXPECT_EQ(deviceBase::machineProperties(facts), expected);

    host::MachineFacts cpuidOnly; // sizes without sharing, as a virtual machine's processor describes them
    // With instance count and sharing both 0, only the size is printed, so 32 MiB prints as "32
    // MB" with nothing after it.
    cpuidOnly.caches = {{1, "Data", 48 * 1024, 0, 0}, {3, "Unified", 32 * 1024 * 1024, 0, 0}};
    EXPECT_EQ(deviceBase::machineProperties(cpuidOnly), (Properties{{"cacheL1d", "48 KB"}, {"cacheL3", "32 MB"}}));
}

// The figures behind the cache and disk rows are the facts' own numbers: one cache's size and its sharing count
// (null where the machine does not say, or where a hybrid's groups differ in it), each disk's size, kind word
// and model.
TEST(MachineProperties, CacheAndDiskFiguresAreTheFactsOwnNumbers) {
    using Cache = deviceBase::CacheFigures;
    using Disk = deviceBase::DiskFigures;
    host::MachineFacts facts;
    // Groups of the same level and kind must be merged by machineCacheFigures into one row. A
    // figure survives only where every group of that row gives the same value.
    facts.caches = {
        {1, "Data", 48 * 1024, 4, 2},           {1, "Data", 48 * 1024, 8, 2},           // two groups that agree
        {2, "Unified", 1280 * 1024, 4, 2},      {2, "Unified", 2 * 1024 * 1024, 2, 2},  // that differ in size only
        {3, "Unified", 12 * 1024 * 1024, 1, 8}, {3, "Unified", 12 * 1024 * 1024, 1, 4}, // in sharing only
        {1, "Instruction", 32 * 1024, 0, 0}, // without sharing (a processor's own description)
    };
    // L1d keeps both figures. L1i has no sharing to report. L2 loses its size, since 1.25 MB
    // differs from 2 MB. L3 loses its sharing, since 8 differs from 4.
    const std::map<std::string, Cache, std::less<>> caches = {
        {"cacheL1d", {48 * 1024, 2}},
        {"cacheL1i", {32 * 1024, std::nullopt}},
        {"cacheL2", {std::nullopt, 2}},
        {"cacheL3", {12 * 1024 * 1024, std::nullopt}},
    };
    EXPECT_EQ(deviceBase::machineCacheFigures(facts), caches);

    // Nine disks, sda through sdi, each 512 bytes shifted left by its index, so a row's size shows
    // which disk filled it. The size assertion below shows that rows stop at kDiskRowCount.
    for (size_t i = 0; i < 9; ++i) // a ninth disk has no row, so no figures
        facts.disks.push_back({"sd" + std::string(1, char('a' + i)), std::nullopt, 512ull << i, host::DiskKind::hdd});
    facts.disks[0] = {"nvme0n1", "Samsung SSD 980 PRO 1TB", 1000204886016ull, host::DiskKind::nvme};
    facts.disks[1] = {"mmcblk1", "SD32G", 31914983424ull, host::DiskKind::sdCard};
    // 64 shifted left by 30 is 64 GiB. The usb kind is worded "USB".
    facts.disks[2] = {"sdc", "", 64ull << 30, host::DiskKind::usb}; // an empty model is none
    const auto disks = deviceBase::machineDiskFigures(facts);
    ASSERT_EQ(disks.size(), deviceBase::kDiskRowCount);
    EXPECT_EQ(disks.at("disk0"), (Disk{1000204886016ull, "NVMe", "Samsung SSD 980 PRO 1TB"}));
    EXPECT_EQ(disks.at("disk1"), (Disk{31914983424ull, "SD card", "SD32G"}));
    EXPECT_EQ(disks.at("disk2"), (Disk{64ull << 30, "USB", std::nullopt}));
    // disk7 keeps its filler entry: 512 shifted left by 7 is 65536 bytes, kind "HDD", no model.
    EXPECT_EQ(disks.at("disk7"), (Disk{512ull << 7, "HDD", std::nullopt}));
}

// Each fixture is opened offline as the device root. Kept values are ones the record holds where
// the machine's facts differ. Filled values come only from the machine.
TEST(RecordCompletion, TheRecordsOwnValuesWinAndFactsFillTheRest) {
    const struct {
        const char* device;
        Properties kept;   // the record's value although the machine says otherwise
        Properties filled; // absent from the record, given by the machine
    } cases[] = {
        {"thinkpad-t14",
         {{"deviceModel", "ThinkPad T14 Gen 1 (Intel)"},
          {"cpuType", "Intel Core i5-10210U / i5-10310U / i7-10510U / i7-10610U"},
          {"totalCpuCoreCount", "4 (8 threads)"},
          {"gpuType", "Intel UHD Graphics"},
          {"screenSize", "14.0 inches"},
          {"horizontalRes", "1920"},
          {"PPI", "157"}},
         {{"cpuSpeed", "3421"}, {"gpuSpeed", "1100"}}},
        {"dell-xps13",
         {{"cpuType", "Intel Core i3-1115G4 / i5-1135G7 / i7-1165G7 / i7-1185G7"},
          {"totalCpuCoreCount", "2 or 4 (4 or 8 threads)"},
          {"gpuType", "Intel Iris Xe Graphics"}},
         {{"cpuSpeed", "2800"}, {"gpuSpeed", "1300"}}},
        {"pinephone", {{"cpuType", "Allwinner A64"}, {"cpuSpeed", "1152"}, {"deviceModel", "PinePhone (1.2)"}}, {}},
    };
    for (const auto& c : cases) {
        // The root is scoped so the next case opens another device, and deviceBase is built inside
        // that scope because it reads the machine at construction.
        ScopedDeviceRoot root(testsupport::deviceFixture(c.device));
        deviceBase db{deviceBase::OfflineTag{}};
        for (const auto& [key, value] : c.kept) EXPECT_EQ(db.getPropertyValue(key), value) << c.device << " " << key;
        for (const auto& [key, value] : c.filled) EXPECT_EQ(db.getPropertyValue(key), value) << c.device << " " << key;
    }
}

// A machine the database does not know, written file by file.
struct UnknownMachine {
    // The temporary directory serves as the device root, so only the files a test writes into it
    // exist for the machine.
    TempDir dir;
    UnknownMachine(const std::string& architecture, const std::string& cpuinfo) {
        // device.json gives the kernel's machine name. These tests expect that architecture to
        // choose the fallback record.
        dir.write("device.json", R"({"uname": {"machine": ")" + architecture + R"("}})");
        dir.write("proc/cpuinfo", cpuinfo);
    }
};

// The captured EPYC's listing as bare metal shows it: without the flag that marks a processor under a hypervisor.
std::string withoutHypervisorFlag(std::string cpuinfo) {
    // Each pass searches from the start again, which works because the previous match is already
    // erased. The loop ends once no " hypervisor" is left.
    for (auto at = cpuinfo.find(" hypervisor"); at != std::string::npos; at = cpuinfo.find(" hypervisor"))
        cpuinfo.erase(at, std::string_view(" hypervisor").size());
    return cpuinfo;
}

TEST(RecordCompletion, AnUnknownMachineStandsOnItsOwnFactsAboveItsArchitecturesRecord) {
    LogCapture log;
    // The listing comes from a virtual machine's capture with the flag removed. The processor then
    // reads as bare metal, so the model comes from the DMI files rather than the "Virtual machine"
    // wording seen in the third block.
    UnknownMachine laptop("x86_64", withoutHypervisorFlag(fixtureFile("microvm-epyc", "proc/cpuinfo")));
    laptop.dir.write("sys/class/dmi/id/sys_vendor", "Framework\n");
    laptop.dir.write("sys/class/dmi/id/product_name", "Laptop 16 (AMD Ryzen 7040 Series)\n");
    laptop.dir.write("sys/class/drm/card0-eDP-1/status", "connected\n");
    // The captured EDID supplies the panel, so the screen size and PPI below come from it and not
    // from any record.
    laptop.dir.write("sys/class/drm/card0-eDP-1/edid", fixtureFile("thinkpad-t14", "sys/class/drm/card0-eDP-1/edid"));
    {
        ScopedDeviceRoot root(laptop.dir.path());
        deviceBase db{deviceBase::OfflineTag{}};
        // The identifier tried is "Tavrin_", then the vendor, a comma and the product name, with
        // the files' trailing newlines gone. The miss is logged before the architecture's record
        // is used.
        EXPECT_TRUE(log.contains(
            "No matching device found for identifier: Tavrin_Framework,Laptop 16 (AMD Ryzen 7040 Series)"));
        EXPECT_EQ(db.getPropertyValue("deviceModel"), "Laptop 16 (AMD Ryzen 7040 Series)")
            << "the machine's own name, not the architecture's";
        EXPECT_EQ(db.getPropertyValue("cpuType"), "AMD EPYC");
        EXPECT_EQ(db.getPropertyValue("cpuManuf"), "AMD");
        EXPECT_EQ(db.getPropertyValue("screenSize"), "15.5 inches");
        EXPECT_EQ(db.getPropertyValue("PPI"), "283");
        // Where the machine is silent, the architecture's record speaks.
        EXPECT_EQ(db.getPropertyValue("aiCap"), "Not supported");
        // Present but empty, which differs from absent: the architecture's record holds this field
        // blank.
        EXPECT_EQ(db.getPropertyValue("backMp"), "");
        // The identity property is the machine's vendor and product, without the "Tavrin_" prefix.
        EXPECT_EQ(db.getPropertyValue("deviceString"), "Framework,Laptop 16 (AMD Ryzen 7040 Series)");
    }

    UnknownMachine board("aarch64", fixtureFile("pinephone", "proc/cpuinfo"));
    // Device-tree strings end in a NUL byte. The length argument keeps that byte, which a
    // constructor from the bare literal would stop before.
    board.dir.write("proc/device-tree/compatible", std::string("acme,devboard\0", 14));
    board.dir.write("proc/device-tree/model", std::string("ACME Development Board\0", 23));
    {
        ScopedDeviceRoot root(board.dir.path());
        deviceBase db{deviceBase::OfflineTag{}};
        EXPECT_EQ(db.getPropertyValue("deviceModel"), "ACME Development Board");
        EXPECT_EQ(db.getPropertyValue("cpuInstset"), "ARMv8-A") << "the machine's word beats \"ARMv8-A (AArch64)\"";
        EXPECT_EQ(db.getPropertyValue("cpuMicro"), "Cortex-A53");
        // The captured listing names four processors.
        EXPECT_EQ(db.getPropertyValue("totalCpuCoreCount"), "4");
    }

    // A machine named by its architecture matches the architecture's record itself; it is still a stand-in.
    {
        // Clearing first keeps the earlier blocks' misses from satisfying the check below.
        log.clear();
        ScopedDeviceRoot root(testsupport::deviceFixture("microvm-epyc"));
        deviceBase db{deviceBase::OfflineTag{}};
        // No miss is logged, so a record matched without any fallback.
        EXPECT_FALSE(log.contains("No matching device found"));
        EXPECT_EQ(db.getPropertyValue("deviceModel"), "Virtual machine")
            << "no model of its own, but its processor runs under a hypervisor";
        EXPECT_EQ(db.getPropertyValue("cpuType"), "AMD EPYC");
        EXPECT_EQ(db.getPropertyValue("cpuSpeed"), "2096");
        EXPECT_EQ(db.getPropertyValue("totalCpuCoreCount"), "8");
    }

    // No record for the architecture either: the machine's facts alone, and no identity properties.
    UnknownMachine riscv("riscv64", "processor\t: 0\nhart\t\t: 0\nisa\t\t: rv64imafdc\n");
    // The same NUL-terminated form as above: 16 characters plus the terminator.
    riscv.dir.write("proc/device-tree/compatible", std::string("acme,riscv-board\0", 17));
    riscv.dir.write("proc/device-tree/model", std::string("ACME RISC-V Board\0", 18));
    {
        log.clear();
        ScopedDeviceRoot root(riscv.dir.path());
        deviceBase db{deviceBase::OfflineTag{}};
        // The identifier is built from the device tree's compatible string. No record and no
        // architecture record match it.
        EXPECT_TRUE(log.contains("No matching device found for identifier: Tavrin_acme,riscv-board"));
        EXPECT_EQ(db.getPropertyValue("deviceModel"), "ACME RISC-V Board");
        // A single processor entry in the listing gives "1", with no threads suffix.
        EXPECT_EQ(db.getPropertyValue("totalCpuCoreCount"), "1");
        // No record was applied, so neither the identity property nor a record-only field such as
        // aiCap exists.
        EXPECT_FALSE(db.getPropertyValue("deviceString"));
        EXPECT_FALSE(db.getPropertyValue("aiCap"));
    }
}

} // namespace
