// What the machine says about itself, read through the device root: its model, its processor, its graphics, its
// panel and its Bluetooth controller. The results are plain values for the probe to word; nothing here formats
// for display. The parsers take text (bytes for EDID) and never touch the file system, so tests feed them
// captured content.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// ---- processor ----

// One ARM core as /proc/cpuinfo describes it (the MIDR fields).
struct ArmCoreId {
    unsigned implementer = 0;
    unsigned part = 0;
    bool operator==(const ArmCoreId&) const = default;
};

struct CpuinfoFields {
    unsigned processorCount = 0;             // "processor" entries
    std::optional<std::string> modelName;    // x86 "model name" (the first processor's)
    std::optional<std::string> vendorId;     // x86 "vendor_id"
    std::optional<std::string> hardware;     // ARM "Hardware" (vendor kernels name the SoC there)
    std::optional<double> megahertz;         // x86 "cpu MHz", the highest of all processors
    std::optional<unsigned> armArchitecture; // "CPU architecture"
    std::vector<ArmCoreId> armCores;         // one per processor that gives both fields, in file order
    bool longMode = false;                   // the x86 "lm" flag: a 64-bit processor
    bool hypervisor = false;                 // the x86 "hypervisor" flag: running under a hypervisor
    std::optional<unsigned> family;          // x86 "cpu family", "model" and "stepping" (the first processor's)
    std::optional<unsigned> model;
    std::optional<unsigned> stepping;
    std::optional<unsigned> coresPerPackage;   // x86 "cpu cores"
    std::optional<unsigned> threadsPerPackage; // x86 "siblings"
    unsigned packages = 0;                     // distinct x86 "physical id" values
};
CpuinfoFields parseCpuinfo(std::string_view text);

// "GenuineIntel" -> "Intel"; nothing for a vendor string this table does not know.
std::optional<std::string> x86VendorName(std::string_view vendorId);
// The maker behind an ARM implementer code (0x41 -> "ARM"), and the core behind a part number
// (0x41/0xd03 -> "Cortex-A53"), as the system tools name them; nothing when unknown.
std::optional<std::string> armImplementerName(unsigned implementer);
std::optional<std::string> armCoreName(ArmCoreId core);

// A whole decimal number in a sysfs attribute ("1800000\n"); nothing for anything else.
std::optional<uint64_t> parseDecimalAttribute(std::string_view text);
// A PCI ID attribute ("0x8086\n"); nothing when it is not a 16-bit hexadecimal number.
std::optional<uint16_t> parsePciId(std::string_view text);
// The highest clock in an amdgpu "pp_dpm_sclk" listing ("0: 500Mhz\n1: 2100Mhz *\n") in MHz.
std::optional<unsigned> parseDpmClockListing(std::string_view text);
// A device-tree string list ("a\0b\0"): its entries, empty ones dropped.
std::vector<std::string> parseDeviceTreeStrings(std::string_view bytes);

// The Bluetooth controller's feature listing (debugfs "features"): whether it lists low-energy features ("LE:"
// line); nothing when the listing has no feature page at all.
std::optional<bool> parseBluetoothFeatures(std::string_view text);

// ---- panel ----

// One kind of processor cache (/sys/devices/system/cpu/cpu*/cache/index*): its level and type, the size of one
// cache, how many there are and how many logical processors share one.
struct CacheFacts {
    unsigned level = 0;
    std::string type; // "Data", "Instruction", "Unified"
    uint64_t bytes = 0;
    unsigned instances = 0;
    unsigned sharedBy = 0;
    bool operator==(const CacheFacts&) const = default;
};
// A cache size as sysfs writes it ("48K", "32768K", "1M"); nothing for anything else.
std::optional<uint64_t> parseCacheSize(std::string_view text);

// ---- disks ----

enum class DiskKind { nvme, ssd, hdd, virtio, emmc, sdCard, usb };
struct DiskFacts {
    std::string name;                 // the kernel's name ("nvme0n1", "vda", "mmcblk0")
    std::optional<std::string> model; // "Samsung SSD 980 PRO 1TB"; nothing where the bus names none (virtio)
    uint64_t bytes = 0;
    DiskKind kind = DiskKind::hdd;
    bool operator==(const DiskFacts&) const = default;
};
// Whether a /sys/block entry is a physical disk, by its name: not a loop, RAM, zram, device-mapper, RAID, network
// block device, optical drive or an eMMC's boot and RPMB areas.
bool isPhysicalDiskName(std::string_view name);
// The kind of a disk from its name, the resolved sysfs path of its device (a USB path contains "/usb"), the MMC
// card type ("MMC", "SD") and the rotational flag; the bus or driver first, the flag last.
DiskKind diskKindOf(std::string_view name, std::string_view devicePath, std::string_view mmcType, bool rotational);

// ---- panel ----

struct EdidFacts {
    std::optional<unsigned> widthMillimetres;  // image size of the preferred timing, else the basic block's
    std::optional<unsigned> heightMillimetres; // centimetres; nothing when the size is not given
    unsigned horizontalPixels = 0;
    unsigned verticalPixels = 0;
    double refreshHertz = 0;
    bool operator==(const EdidFacts&) const = default;
};
// The base block of an EDID (at least 128 bytes, fixed header, valid checksum) with a preferred detailed timing;
// nothing otherwise.
std::optional<EdidFacts> parseEdid(std::string_view bytes);

// ---- the machine ----

struct MachineFacts {
    std::optional<std::string> model; // DMI product (or its marketing version), else device-tree model
    std::optional<std::string> cpuName;
    std::optional<std::string> cpuMaker;
    std::optional<std::string> cpuMicroarchitecture; // x86 generation, ARM cores by name ("4 × Cortex-A53")
    std::optional<std::string> cpuTechnology;        // the process node ("14 nm", "Intel 7")
    std::optional<std::string> instructionSet;
    std::optional<unsigned> cpuMegahertz; // the highest maximum clock
    std::optional<unsigned> cpuCores;     // physical cores
    std::optional<unsigned> cpuThreads;   // logical processors
    std::vector<std::string> gpuNames;    // one per graphics device, in card order, without repeats
    std::optional<unsigned> gpuMegahertz;
    std::optional<EdidFacts> panel; // the connected panel (a built-in one first)
    std::optional<std::string> bluetoothController;
    std::optional<bool> bluetoothLowEnergy;    // only where the kernel says so
    std::optional<std::string> virtualMachine; // "QEMU/KVM virtual machine"; nothing on real hardware
    bool inContainer = false;                  // the system runs in a container
    std::vector<CacheFacts> caches;            // L1d, L1i, L2, L3 in that order, those that exist
    std::vector<DiskFacts> disks;              // physical disks, in name order

    // Facts a reader could not read (a file that exists but failed): which fact, the file and why.
    struct ReadFailure {
        std::string fact; // "model", "processor", "caches", "disks", "panel"
        std::string file;
        std::string reason;
    };
    std::vector<ReadFailure> readFailures;
};

// Reads every fact through the device root. A fact the machine does not give stays absent. Naming a PCI graphics
// device reads the system's PCI ID database: a caller that already has a name for the graphics passes false and
// gets no gpuNames.
MachineFacts machineFacts(bool nameGraphics = true);

// The processor architecture the kernel runs ("x86_64", "aarch64"); from device.json "uname" on a captured root.
std::optional<std::string> kernelArchitecture();

// The name of a PCI device in the system's PCI ID database ("Intel Corporation CometLake-U GT2 [UHD Graphics]");
// nothing when the database does not know both the vendor and the device, or cannot be read.
std::optional<std::string> pciDeviceName(uint16_t vendor, uint16_t device);
// The same look-up in the given list (in the format of pci.ids).
std::optional<std::string> pciDeviceNameIn(const std::filesystem::path& list, uint16_t vendor, uint16_t device);

} // namespace host
