// What kind of machine this is: virtual machines named from DMI, the device tree, sysfs and the processor's
// signature; processor generations from family/model/stepping and ARM parts; hybrid core counts; caches; disks;
// and reads that fail. Tables of cases over written device trees; tests/fixtures/machine-kinds/PROVENANCE.md names
// where each written value comes from.
#include "TestSupport.h"

#include "host/MachineFacts.h"
#include "host/ProcessorGenerations.h"
#include "host/VirtualMachine.h"

#include <gtest/gtest.h>

using testsupport::ScopedDeviceRoot;
using testsupport::TempDir;

namespace {

// Same chained writer as in the other host tests: each file() call writes under the temporary
// directory and returns the tree.
struct Tree {
    TempDir dir;
    Tree& file(const std::string& path, const std::string& content) {
        dir.write(path, content);
        return *this;
    }
};

// Reads one file from a named device fixture, relative to its root.
std::string fixtureFile(const std::string& device, const std::string& path) {
    return testsupport::readFile(testsupport::deviceFixture(device) / path);
}

// The x86 rows follow the vendors' published family/model numbers; one case per generation boundary that a
// reused model number makes (stepping decides) and the fixture devices' own processors.
TEST(MachineKinds, X86GenerationsFromFamilyModelStepping) {
    const struct {
        const char* name;
        host::X86Signature signature;
        std::optional<std::string> microarchitecture;
        std::optional<std::string> node;
    } cases[] = {
        {"Core i7-11700 (the issue's virtual machine host)", {"GenuineIntel", 6, 167, 1}, "Rocket Lake", "14 nm"},
        {"Core i7-8565U (thinkpad-t14 fixture)", {"GenuineIntel", 6, 142, 11}, "Whiskey Lake", "14 nm"},
        {"Core i5-10210U", {"GenuineIntel", 6, 142, 12}, "Comet Lake", "14 nm"},
        {"Core i5-8250U", {"GenuineIntel", 6, 142, 10}, "Kaby Lake R", "14 nm"},
        {"Core i7-7500U", {"GenuineIntel", 6, 142, 9}, "Kaby Lake", "14 nm"},
        {"Core i7-1165G7 (dell-xps13 fixture)", {"GenuineIntel", 6, 140, 1}, "Tiger Lake", "10 nm"},
        {"Core i9-9900K", {"GenuineIntel", 6, 158, 13}, "Coffee Lake", "14 nm"},
        {"Core i7-7700K", {"GenuineIntel", 6, 158, 9}, "Kaby Lake", "14 nm"},
        {"Core i7-2600K", {"GenuineIntel", 6, 42, 7}, "Sandy Bridge", "32 nm"},
        {"Core i7-4770", {"GenuineIntel", 6, 60, 3}, "Haswell", "22 nm"},
        {"Xeon Gold 6130", {"GenuineIntel", 6, 85, 4}, "Skylake-SP", "14 nm"},
        {"Xeon Gold 6230", {"GenuineIntel", 6, 85, 7}, "Cascade Lake", "14 nm"},
        {"Core i7-1260P", {"GenuineIntel", 6, 154, 3}, "Alder Lake", "Intel 7"},
        {"Core i9-13900K", {"GenuineIntel", 6, 183, 1}, "Raptor Lake", "Intel 7"},
        {"Core Ultra 7 155H", {"GenuineIntel", 6, 170, 4}, "Meteor Lake", "Intel 4"},
        {"Core Ultra 7 258V", {"GenuineIntel", 6, 189, 1}, "Lunar Lake", "TSMC N3B"},
        {"Xeon Platinum 8480+", {"GenuineIntel", 6, 143, 8}, "Sapphire Rapids", "Intel 7"},
        {"Celeron N4020", {"GenuineIntel", 6, 122, 8}, "Goldmont Plus", "14 nm"},
        {"Ryzen 7 1700", {"AuthenticAMD", 23, 1, 1}, "Zen", "14 nm"},
        {"Ryzen 7 2700X", {"AuthenticAMD", 23, 8, 2}, "Zen+", "12 nm"},
        {"Ryzen 7 3700X", {"AuthenticAMD", 23, 113, 0}, "Zen 2", "7 nm"},
        {"Ryzen 7 4800U", {"AuthenticAMD", 23, 96, 1}, "Zen 2", "7 nm"},
        {"Ryzen 7 5800X", {"AuthenticAMD", 25, 33, 0}, "Zen 3", "7 nm"},
        {"Ryzen 7 6800U", {"AuthenticAMD", 25, 68, 1}, "Zen 3+", "6 nm"},
        {"Ryzen 9 7950X", {"AuthenticAMD", 25, 97, 2}, "Zen 4", "5 nm"},
        {"Ryzen 7 7840U (Framework 13 of the shared DMI tables)", {"AuthenticAMD", 25, 116, 1}, "Zen 4", "4 nm"},
        {"EPYC 9005 (microvm-epyc fixture)", {"AuthenticAMD", 26, 2, 1}, "Zen 5", "4 nm"},
        {"FX-8350", {"AuthenticAMD", 21, 2, 0}, "Piledriver", "32 nm"},
        {"Hygon C86", {"HygonGenuine", 24, 0, 1}, "Zen (Dhyana)", "14 nm"},
        {"Intel model the table does not know", {"GenuineIntel", 6, 255, 0}, std::nullopt, std::nullopt},
        {"NetBurst family", {"GenuineIntel", 15, 4, 1}, std::nullopt, std::nullopt},
        {"another vendor", {"CentaurHauls", 6, 15, 0}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto generation = host::x86Generation(c.signature);
        // microarchitecture is wrapped in an optional only to compare with the row; node is
        // already optional and is compared as it is.
        EXPECT_EQ(generation ? std::optional(generation->microarchitecture) : std::nullopt, c.microarchitecture)
            << c.name;
        EXPECT_EQ(generation ? generation->node : std::nullopt, c.node) << c.name;
    }
    // armCoreNode takes implementer and part; only the two rows whose implementer is not 0x41
    // expect a node.
    EXPECT_EQ(host::armCoreNode(0x61, 0x023), "5 nm") << "Firestorm (M1)";
    EXPECT_EQ(host::armCoreNode(0x51, 0x001), "4 nm") << "Oryon";
    EXPECT_EQ(host::armCoreNode(0x41, 0xd03), std::nullopt) << "a licensed core is made on many processes";
}

// A vendor alone does not decide. The same vendor string gives a virtual machine with one product
// and nothing with another, and the cloud row carries the product into the name.
TEST(MachineKinds, VirtualMachinesByTheirFirmwareStrings) {
    const struct {
        const char* vendor;
        const char* product;
        std::optional<std::string> expected;
    } dmi[] = {
        {"QEMU", "Standard PC (Q35 + ICH9, 2009)", "QEMU/KVM virtual machine"},
        {"QEMU", "Standard PC (i440FX + PIIX, 1996)", "QEMU/KVM virtual machine"},
        {"Red Hat", "KVM", "QEMU/KVM virtual machine"},
        {"VMware, Inc.", "VMware Virtual Platform", "VMware virtual machine"},
        {"VMware, Inc.", "VMware20,1", "VMware virtual machine"},
        {"Microsoft Corporation", "Virtual Machine", "Hyper-V virtual machine"},
        {"innotek GmbH", "VirtualBox", "VirtualBox virtual machine"},
        {"Xen", "HVM domU", "Xen virtual machine"},
        {"Amazon EC2", "m5.large", "Amazon EC2 instance (m5.large)"},
        {"Google", "Google Compute Engine", "Google Compute Engine virtual machine"},
        // Real machines of the shared DMI tables.
        {"Microsoft Corporation", "Surface Pro 7", std::nullopt},
        {"LENOVO", "20S0CTO1WW", std::nullopt},
        {"Dell Inc.", "XPS 13 9310", std::nullopt},
        {"Framework", "Laptop (12th Gen Intel Core)", std::nullopt},
        {"Valve", "Jupiter", std::nullopt},
        {"System manufacturer", "System Product Name", std::nullopt},
    };
    for (const auto& c : dmi)
        EXPECT_EQ(host::virtualMachineFromDmi(c.vendor, c.product), c.expected) << c.vendor << " / " << c.product;

    // A virtual compatible string is named with the string itself in parentheses; an ordinary
    // board's list gives nothing.
    EXPECT_EQ(host::virtualMachineFromDeviceTree({"linux,dummy-virt"}), "virtual machine (linux,dummy-virt)");
    EXPECT_EQ(host::virtualMachineFromDeviceTree({"pine64,pinephone-1.2", "allwinner,sun50i-a64"}), std::nullopt);
    // sys/hypervisor/type values: a known one is named, an unknown one gives nothing.
    EXPECT_EQ(host::virtualMachineFromHypervisorType("xen"), "Xen virtual machine");
    EXPECT_EQ(host::virtualMachineFromHypervisorType("s390"), std::nullopt);

    // Signatures are twelve bytes; the first is built with an explicit length because its last
    // three bytes are NULs, which a plain C string would drop.
    const struct {
        std::string signature;
        std::optional<std::string> expected;
    } signatures[] = {
        {std::string("KVMKVMKVM\0\0\0", 12), "QEMU/KVM virtual machine"},
        {"Microsoft Hv", "Hyper-V virtual machine"},
        {"VMwareVMware", "VMware virtual machine"},
        {"XenVMMXenVMM", "Xen virtual machine"},
        {"VBoxVBoxVBox", "VirtualBox virtual machine"},
        {"bhyve bhyve ", "bhyve virtual machine"},
        {"NotAKnownOne", std::nullopt},
    };
    for (const auto& c : signatures) EXPECT_EQ(host::virtualMachineFromSignature(c.signature), c.expected);
}

// The Device row's name through the reader, over written trees: the sources in their order.
TEST(MachineKinds, VirtualMachineReaderTakesTheSourcesInOrder) {
    const std::string flagged = fixtureFile("microvm-epyc", "proc/cpuinfo"); // has the hypervisor flag
    const std::string bare = fixtureFile("thinkpad-t14", "proc/cpuinfo");    // has not
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::optional<std::string> expected;
    } cases[] = {
        {"QEMU DMI",
         {{"sys/class/dmi/id/sys_vendor", "QEMU\n"},
          {"sys/class/dmi/id/product_name", "Standard PC (Q35 + ICH9, 2009)\n"},
          {"proc/cpuinfo", flagged}},
         "QEMU/KVM virtual machine"},
        {"EC2 DMI beats the signature",
         {{"sys/class/dmi/id/sys_vendor", "Amazon EC2\n"},
          {"sys/class/dmi/id/product_name", "m5.large\n"},
          {"proc/cpuinfo", flagged},
          {"device.json", R"({"hypervisorSignature": "KVMKVMKVM"})"}},
         "Amazon EC2 instance (m5.large)"},
        {"ARM guest by its device tree",
         {{"proc/device-tree/compatible", std::string("linux,dummy-virt\0", 17)}},
         "virtual machine (linux,dummy-virt)"},
        {"Xen paravirtual guest", {{"sys/hypervisor/type", "xen\n"}}, "Xen virtual machine"},
        {"flag and a recorded signature",
         {{"proc/cpuinfo", flagged}, {"device.json", R"({"hypervisorSignature": "Microsoft Hv"})"}},
         "Hyper-V virtual machine"},
        {"flag alone", {{"proc/cpuinfo", flagged}, {"device.json", "{}"}}, "Virtual machine"},
        {"real laptop", {{"proc/cpuinfo", bare}, {"sys/class/dmi/id/sys_vendor", "LENOVO\n"}}, std::nullopt},
    };
    // A fresh tree for each row, so no file from one row carries into the next.
    for (const auto& c : cases) {
        Tree tree;
        for (const auto& [path, content] : c.files) tree.file(path, content);
        ScopedDeviceRoot root(tree.dir.path());
        // false skips the PCI name lookup, which these rows do not need.
        const auto facts = host::machineFacts(false);
        EXPECT_EQ(facts.virtualMachine, c.expected) << c.name;
        // When a virtual machine is found, its name also becomes the model.
        if (c.expected) EXPECT_EQ(facts.model, c.expected) << c.name << ": the Device row names the machine";
    }
}

TEST(MachineKinds, ContainersAreNotedBesideTheMachine) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        bool expected;
    } cases[] = {
        {"Docker's marker", {{".dockerenv", ""}}, true},
        {"Podman's marker", {{"run/.containerenv", ""}}, true},
        {"recorded by the capture", {{"device.json", R"({"container": true})"}}, true},
        {"no marker", {{"device.json", R"({"container": false})"}}, false},
    };
    for (const auto& c : cases) {
        Tree tree;
        tree.file("proc/cpuinfo", fixtureFile("microvm-epyc", "proc/cpuinfo"));
        for (const auto& [path, content] : c.files) tree.file(path, content);
        ScopedDeviceRoot root(tree.dir.path());
        const auto facts = host::machineFacts(false);
        EXPECT_EQ(facts.inContainer, c.expected) << c.name;
        EXPECT_EQ(facts.virtualMachine, "Virtual machine") << c.name << ": the machine stays named";
    }
}

// /proc/cpuinfo of ARM machines: one "CPU implementer"/"CPU part" pair per processor.
std::string armCpuinfo(const std::vector<std::pair<unsigned, unsigned>>& cores) {
    std::string text;
    for (size_t i = 0; i < cores.size(); ++i) {
        char line[256];
        std::snprintf(line, sizeof line,
                      "processor\t: %zu\nBogoMIPS\t: 48.00\nFeatures\t: fp asimd evtstrm\nCPU implementer\t: 0x%02x\n"
                      "CPU architecture: 8\nCPU variant\t: 0x0\nCPU part\t: 0x%03x\nCPU revision\t: 4\n\n",
                      i, cores[i].first, cores[i].second);
        text += line;
    }
    return text;
}

TEST(MachineKinds, HybridProcessorsCountEachKindOfCore) {
    const std::pair<unsigned, unsigned> a53{0x41, 0xd03}, a72{0x41, 0xd08}, a55{0x41, 0xd05}, a76{0x41, 0xd0b},
        icestorm{0x61, 0x022}, firestorm{0x61, 0x023}, oryon{0x51, 0x001};
    const struct {
        const char* name;
        std::string cpuinfo;
        std::optional<std::string> microarchitecture;
        std::optional<std::string> node;
    } cases[] = {
        {"RK3399 (Pinebook Pro)", armCpuinfo({a53, a53, a53, a53, a72, a72}), "4 × Cortex-A53 + 2 × Cortex-A72",
         std::nullopt},
        {"six little and two big cores", armCpuinfo({a55, a55, a55, a55, a55, a55, a76, a76}),
         "6 × Cortex-A55 + 2 × Cortex-A76", std::nullopt},
        {"Apple M1 under Asahi Linux",
         armCpuinfo({icestorm, icestorm, icestorm, icestorm, firestorm, firestorm, firestorm, firestorm}),
         "4 × Icestorm-M1 + 4 × Firestorm-M1", "5 nm"},
        {"Snapdragon X Elite", armCpuinfo(std::vector(12, oryon)), "Oryon", "4 nm"},
        {"PinePhone (one kind)", fixtureFile("pinephone", "proc/cpuinfo"), "Cortex-A53", std::nullopt},
    };
    // The expected text counts each kind of core as "N × name" joined by " + ". In these rows the
    // kinds follow the order they appear in the listing, a single kind is named without a count,
    // and a node is expected only for implementers 0x61 and 0x51.
    for (const auto& c : cases) {
        Tree tree;
        tree.file("proc/cpuinfo", c.cpuinfo);
        ScopedDeviceRoot root(tree.dir.path());
        const auto facts = host::machineFacts(false);
        EXPECT_EQ(facts.cpuMicroarchitecture, c.microarchitecture) << c.name;
        EXPECT_EQ(facts.cpuTechnology, c.node) << c.name;
    }

    // Intel's hybrids: cpu_core and cpu_atom list the performance and efficiency processors; the performance
    // cores run two threads each. A Core i7-1260P: 4 P-cores (8 threads) and 8 E-cores.
    std::string cpuinfo;
    // Sixteen identical blocks of family 6, model 154, stepping 3, so the listing alone cannot
    // tell the two kinds of core apart.
    for (int cpu = 0; cpu < 16; ++cpu)
        cpuinfo += "processor\t: " + std::to_string(cpu) +
                   "\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 154\nmodel name\t: 12th Gen Intel(R) "
                   "Core(TM) i7-1260P\nstepping\t: 3\nflags\t\t: fpu lm\n\n";
    Tree alderLake;
    alderLake.file("proc/cpuinfo", cpuinfo)
        .file("sys/devices/cpu_core/cpus", "0-7\n")
        .file("sys/devices/cpu_atom/cpus", "8-15\n");
    for (int cpu = 0; cpu < 16; ++cpu) {
        const std::string base = "sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
        // Processors 0 to 7 get core_id (cpu / 2) * 4, so the pairs share 0, 4, 8 and 12: four
        // cores of two threads. Processors 8 to 15 get 16 to 23, one each: eight cores. Together
        // that makes 12 cores and 16 threads.
        alderLake.file(base + "core_id", std::to_string(cpu < 8 ? (cpu / 2) * 4 : 16 + cpu - 8) + "\n")
            .file(base + "physical_package_id", "0\n");
    }
    {
        ScopedDeviceRoot root(alderLake.dir.path());
        const auto facts = host::machineFacts(false);
        EXPECT_EQ(facts.cpuMicroarchitecture, "Alder Lake (4 × Golden Cove + 8 × Gracemont)");
        EXPECT_EQ(facts.cpuTechnology, "Intel 7");
        EXPECT_EQ(facts.cpuCores, 12u);
        EXPECT_EQ(facts.cpuThreads, 16u);
    }
    // The same processor in a virtual machine, without the hybrid folders: the generation alone.
    Tree guest;
    guest.file("proc/cpuinfo", cpuinfo);
    ScopedDeviceRoot root(guest.dir.path());
    EXPECT_EQ(host::machineFacts(false).cpuMicroarchitecture, "Alder Lake");
}

// The cache folders of a Core i7-1165G7 (4 cores, 8 threads): per core 48 KiB L1 data, 32 KiB L1 instruction and
// 1.25 MiB L2, shared by the core's two threads; 12 MiB L3 for all.
TEST(MachineKinds, CachesBySizeAndSharing) {
    Tree laptop;
    laptop.file("proc/cpuinfo", fixtureFile("dell-xps13", "proc/cpuinfo"));
    struct Index {
        const char* level;
        const char* type;
        const char* size;
    };
    const Index indexes[] = {
        {"1", "Data", "48K"}, {"1", "Instruction", "32K"}, {"2", "Unified", "1280K"}, {"3", "Unified", "12288K"}};
    // Four cache indexes per processor for eight processors. L1 and L2 are shared between
    // processors n and n + 4, so processor 5 writes "1,5"; L3 is shared by "0-7".
    for (int cpu = 0; cpu < 8; ++cpu) {
        for (int i = 0; i < 4; ++i) {
            const std::string base =
                "sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cache/index" + std::to_string(i) + "/";
            const std::string shared = i == 3 ? "0-7" : std::to_string(cpu % 4) + "," + std::to_string(cpu % 4 + 4);
            laptop.file(base + "level", std::string(indexes[i].level) + "\n")
                .file(base + "type", std::string(indexes[i].type) + "\n")
                .file(base + "size", std::string(indexes[i].size) + "\n")
                .file(base + "shared_cpu_list", shared + "\n");
        }
    }
    {
        ScopedDeviceRoot root(laptop.dir.path());
        const auto facts = host::machineFacts(false);
        // Fields are level, type, bytes, then two counts. The eight processors' L1 and L2 lists
        // fall into four distinct sets of two, and L3 into one set of eight, which gives 4, 2 and
        // 1, 8.
        const std::vector<host::CacheFacts> expected = {
            {1, "Data", 48 * 1024, 4, 2},
            {1, "Instruction", 32 * 1024, 4, 2},
            {2, "Unified", 1280 * 1024, 4, 2},
            {3, "Unified", 12 * 1024 * 1024, 1, 8},
        };
        EXPECT_EQ(facts.caches, expected);
    }
    // A virtual machine without cache folders: what the capture recorded from the processor, sizes only.
    Tree guest;
    // Without cache folders the sizes come from device.json. The level 9 entry and the one with a
    // text level are dropped, the instance count is 0, and sharedBy is kept where given and 0
    // otherwise.
    guest.file("proc/cpuinfo", fixtureFile("microvm-epyc", "proc/cpuinfo"))
        .file("device.json", R"({"processorCaches": [{"level": 1, "type": "Data", "bytes": 49152},
                                 {"level": 2, "type": "Unified", "bytes": 1048576, "sharedBy": 2},
                                 {"level": 9, "type": "Unified", "bytes": 1}, {"level": "x"}]})");
    // This root stays until the end of the test; the parseCacheSize checks below read no files.
    ScopedDeviceRoot root(guest.dir.path());
    const std::vector<host::CacheFacts> recorded = {{1, "Data", 49152, 0, 0}, {2, "Unified", 1048576, 0, 2}};
    EXPECT_EQ(host::machineFacts(false).caches, recorded) << "garbled entries are left out";

    // Sizes carry K or M suffixes in powers of 1024; a suffix with no number and a zero size give
    // nothing.
    EXPECT_EQ(host::parseCacheSize("48K\n"), 48u * 1024);
    EXPECT_EQ(host::parseCacheSize("1M"), 1024u * 1024);
    EXPECT_EQ(host::parseCacheSize("K"), std::nullopt);
    EXPECT_EQ(host::parseCacheSize("0K"), std::nullopt);
}

// /sys/block of four machines, listed as the kernel's class directories are (shorter names first) (written from the
// kernel's attribute layout): an NVMe laptop, a virtio guest and an eMMC phone with an SD card; loop, zram and an
// eMMC's boot areas are not disks.
TEST(MachineKinds, DisksOfLaptopsGuestsAndPhones) {
    using host::DiskKind;
    // Sizes are in 512-byte sectors, so the expected bytes are the size file times 512. Shorter
    // names come first in the expected order. Names drop trailing spaces, and the vendor joins the
    // model unless it is "ATA". loop, zram, sr0, the eMMC's boot and rpmb areas and a zero-size
    // device are left out.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<host::DiskFacts> expected;
    } cases[] = {
        {"NVMe laptop",
         {{"sys/block/nvme0n1/size", "1953525168\n"},
          {"sys/block/nvme0n1/queue/rotational", "0\n"},
          {"sys/block/nvme0n1/device/model", "Samsung SSD 980 PRO 1TB                 \n"},
          {"sys/block/loop0/size", "8\n"},
          {"sys/block/zram0/size", "16777216\n"},
          {"sys/block/sda/size", "61457664\n"},
          {"sys/block/sda/queue/rotational", "1\n"},
          {"sys/block/sda/device/vendor", "SanDisk \n"},
          {"sys/block/sda/device/model", "Ultra Fit       \n"},
          {"device.json",
           R"({"blockDevicePaths": {"sda": "/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host0/target0:0:0/0:0:0:0/block/sda"}})"}},
         {{"sda", "SanDisk Ultra Fit", 61457664ull * 512, DiskKind::usb},
          {"nvme0n1", "Samsung SSD 980 PRO 1TB", 1953525168ull * 512, DiskKind::nvme}}},
        {"virtio guest (rotational although it is no disk)",
         {{"sys/block/vda/size", "41943040\n"},
          {"sys/block/vda/queue/rotational", "1\n"},
          {"sys/block/vda/device/vendor", "0x1af4\n"},
          {"sys/block/sr0/size", "2097151\n"}},
         {{"vda", std::nullopt, 41943040ull * 512, DiskKind::virtio}}},
        {"eMMC phone with an SD card",
         {{"sys/block/mmcblk2/size", "61071360\n"},
          {"sys/block/mmcblk2/device/name", "DG4032\n"},
          {"sys/block/mmcblk2/device/type", "MMC\n"},
          {"sys/block/mmcblk2boot0/size", "8192\n"},
          {"sys/block/mmcblk2boot1/size", "8192\n"},
          {"sys/block/mmcblk2rpmb/size", "8192\n"},
          {"sys/block/mmcblk0/size", "124735488\n"},
          {"sys/block/mmcblk0/device/name", "SC64G\n"},
          {"sys/block/mmcblk0/device/type", "SD\n"},
          {"sys/block/mmcblk1/size", "0\n"}},
         {{"mmcblk0", "SC64G", 124735488ull * 512, DiskKind::sdCard},
          {"mmcblk2", "DG4032", 61071360ull * 512, DiskKind::emmc}}},
        {"SATA drives: ATA is no maker",
         {{"sys/block/sda/size", "1953525168\n"},
          {"sys/block/sda/queue/rotational", "1\n"},
          {"sys/block/sda/device/vendor", "ATA     \n"},
          {"sys/block/sda/device/model", "WDC WD10EZEX-08W\n"},
          {"sys/block/sdb/size", "976773168\n"},
          {"sys/block/sdb/queue/rotational", "0\n"},
          {"sys/block/sdb/device/vendor", "ATA     \n"},
          {"sys/block/sdb/device/model", "Samsung SSD 860\n"}},
         {{"sda", "WDC WD10EZEX-08W", 1953525168ull * 512, DiskKind::hdd},
          {"sdb", "Samsung SSD 860", 976773168ull * 512, DiskKind::ssd}}},
    };
    // vda is expected as virtio although rotational reads 1, and the first row's sda is USB
    // because device.json records a path under usb2. The SATA pair's kinds follow rotational, and
    // the MMC kinds follow device/type.
    for (const auto& c : cases) {
        Tree tree;
        // Written before the row's files, so a row that writes its own device.json replaces this
        // empty one.
        tree.file("device.json", "{}");
        for (const auto& [path, content] : c.files) tree.file(path, content);
        ScopedDeviceRoot root(tree.dir.path());
        EXPECT_EQ(host::machineFacts(false).disks, c.expected) << c.name;
    }
}

// A file that exists but cannot be read is not a missing fact: the fact names it, and its rows can say so.
TEST(MachineKinds, UnreadableFilesAreToldFromMissingOnes) {
    Tree tree;
    // Writing a file under proc/cpuinfo makes proc/cpuinfo a directory, so the reader finds
    // something there that it cannot read.
    tree.file("device.json", "{}").file("proc/cpuinfo/not-a-file", "a directory where a file belongs");
    {
        ScopedDeviceRoot root(tree.dir.path());
        const auto facts = host::machineFacts(false);
        ASSERT_EQ(facts.readFailures.size(), 1u);
        EXPECT_EQ(facts.readFailures[0].fact, "processor");
        // The failure names the path as seen from the device root, not the temporary directory.
        EXPECT_EQ(facts.readFailures[0].file, "/proc/cpuinfo");
        EXPECT_EQ(facts.readFailures[0].reason, "is a directory");
    }
    Tree missing;
    missing.file("device.json", "{}");
    ScopedDeviceRoot root(missing.dir.path());
    EXPECT_TRUE(host::machineFacts(false).readFailures.empty()) << "a missing file is a fact the machine lacks";
}

} // namespace
