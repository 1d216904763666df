// The machine's own facts on Linux, every file read through the device root:
//   model      /sys/class/dmi/id/{sys_vendor,product_name,product_version}, /proc/device-tree/model
//   processor  /proc/cpuinfo, /sys/devices/system/cpu/cpu*/{topology/*,cpufreq/cpuinfo_max_freq}
//   graphics   /sys/class/drm/card*/device/{vendor,device,of_node/compatible,drm/renderD*,pp_dpm_sclk,
//              devfreq/*/max_freq},
//              /sys/class/drm/card*/gt_RP0_freq_mhz, named through the PCI ID database
//   panel      /sys/class/drm/card*-*/{status,edid}
//   Bluetooth  /sys/class/bluetooth/hci*/device/../{manufacturer,product}, hci*/device/of_node/compatible,
//              /sys/kernel/debug/bluetooth/hci*/features (readable by root where debugfs is mounted)
//   hybrid     /sys/devices/{cpu_core,cpu_atom}/cpus (Intel's performance and efficiency cores)
//   caches     /sys/devices/system/cpu/cpu*/cache/index*/{level,type,size,shared_cpu_list}
//   disks      /sys/block/*/{size,queue/rotational,device/{model,vendor,name,type}}, the device's sysfs path
//   hypervisor /sys/hypervisor/type, /proc/device-tree/{compatible,hypervisor/compatible}, CPUID on the live root
//              (device.json "hypervisorSignature" elsewhere)
//   container  /.dockerenv, /run/.containerenv, "container=" in /proc/1/environ (device.json "container")
// ABI: Documentation/ABI/testing/sysfs-devices-system-cpu, sysfs-class-drm (stable), sysfs-class-bluetooth,
// sysfs-block, sysfs-hypervisor.
// A missing, empty or garbled file leaves its fact absent, never an error; a file that exists but cannot be read
// is also noted in readFailures (and logged once), so that the row can say its value was unreadable.
#include "MachineFacts.h"

#include "Cpuid.h"
#include "DeviceRoot.h"
#include "FileRead.h"
#include "DebugLog.h"
#include "ProcessorGenerations.h"
#include "SystemFiles.h"
#include "VirtualMachine.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cerrno>
#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace host {
namespace {

namespace fs = std::filesystem;

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A file that a fact needs: its content; nothing when it is missing (the machine does not have it) or cannot be
// read, which is also noted against the fact.
std::optional<std::string> readFactFile(MachineFacts& facts, const char* fact, std::string_view absolutePath,
                                        size_t maxBytes = 4u << 20) {
    FileReadError error;
    const auto file = underRoot(absolutePath);
    auto content = readDeviceFile(absolutePath, maxBytes, error);
    if (!content && error.code != ENOENT && error.code != ENOTDIR) {
        logReadFailureOnce(file, error.reason);
        facts.readFailures.push_back({fact, std::string(absolutePath), error.reason});
    }
    return content;
}

// The first line of such a file without trailing white space; nothing when missing, unreadable or empty.
std::optional<std::string> readFactAttribute(MachineFacts& facts, const char* fact, std::string_view absolutePath) {
    auto content = readFactFile(facts, fact, absolutePath, 64u << 10);
    if (!content) return std::nullopt;
    auto line = std::string_view(*content).substr(0, content->find('\n'));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty()) return std::nullopt;
    return std::string(line);
}

// The entries of a class directory under the root whose names pass keep, sorted by name with numbers in order
// ("card2" before "card10").
template <class Keep>
std::vector<std::string> entriesOf(std::string_view absoluteDirectory, Keep keep) {
    std::vector<std::string> names;
    for (auto& name : deviceDirectoryEntries(underRoot(absoluteDirectory)))
        if (keep(name)) names.push_back(std::move(name));
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return names;
}

bool isNumberedEntry(std::string_view name, std::string_view prefix) {
    if (!startsWith(name, prefix) || name.size() == prefix.size()) return false;
    return std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// Texts that firmware writes where the vendor left a DMI string empty.
bool isPlaceholder(std::string_view text) {
    static constexpr std::string_view kPlaceholders[] = {
        "To be filled by O.E.M.",
        "To Be Filled By O.E.M.",
        "System Product Name",
        "System Version",
        "Default string",
        "Not Applicable",
        "Not Specified",
        "None",
        "N/A",
        "0",
        "1.0",
        "x.x",
        "Type1ProductConfigId",
    };
    return std::find(std::begin(kPlaceholders), std::end(kPlaceholders), text) != std::end(kPlaceholders);
}

std::optional<std::string> dmiText(MachineFacts& facts, std::string_view attribute) {
    auto text = readFactAttribute(facts, "model", "/sys/class/dmi/id/" + std::string(attribute));
    if (!text) {
        debugLog([&] { return "model: DMI " + std::string(attribute) + " missing or empty"; });
        return std::nullopt;
    }
    if (isPlaceholder(*text)) {
        debugLog(
            [&] { return "model: DMI " + std::string(attribute) + " \"" + *text + "\" is a placeholder, skipped"; });
        return std::nullopt;
    }
    return text;
}

std::optional<std::string> readModel(MachineFacts& facts) {
    if (auto model = readFactFile(facts, "model", "/proc/device-tree/model", 64u << 10)) {
        const auto entries = parseDeviceTreeStrings(*model);
        if (!entries.empty()) return entries.front();
    }
    auto product = dmiText(facts, "product_name");
    // Lenovo keeps the machine type in product_name ("20S0CTO1WW") and the marketing name in product_version.
    if (readDeviceAttribute("/sys/class/dmi/id/sys_vendor") == "LENOVO") {
        if (auto version = dmiText(facts, "product_version")) return version;
    }
    return product;
}

// The hypervisor's signature: CPUID on the live root, as recorded by the capture elsewhere.
std::optional<std::string> hypervisorSignature() {
    if (deviceRootIsLive()) return liveHypervisorSignature();
    return stringMember(deviceDescription(), "hypervisorSignature");
}

// Sources in order of how exactly they name the machine: DMI, the device tree, sysfs's hypervisor directory, then
// the processor (its signature, else only its flag).
std::optional<std::string> readVirtualMachine(bool hypervisorFlag) {
    const auto vendor = readDeviceAttribute("/sys/class/dmi/id/sys_vendor");
    const auto product = readDeviceAttribute("/sys/class/dmi/id/product_name");
    if (vendor || product) {
        if (auto named = virtualMachineFromDmi(vendor.value_or(""), product.value_or(""))) return named;
    }
    if (auto compatible = readDeviceFile("/proc/device-tree/compatible", 64u << 10)) {
        if (auto named = virtualMachineFromDeviceTree(parseDeviceTreeStrings(*compatible))) return named;
    }
    if (auto compatible = readDeviceFile("/proc/device-tree/hypervisor/compatible", 64u << 10)) {
        const auto entries = parseDeviceTreeStrings(*compatible);
        if (std::find(entries.begin(), entries.end(), "xen,xen") != entries.end()) return "Xen virtual machine";
    }
    if (auto type = readDeviceAttribute("/sys/hypervisor/type")) {
        if (auto named = virtualMachineFromHypervisorType(*type)) return named;
    }
    if (hypervisorFlag) {
        if (auto signature = hypervisorSignature()) {
            if (auto named = virtualMachineFromSignature(*signature)) return named;
        }
        return std::string(kUnnamedVirtualMachine);
    }
    return std::nullopt;
}

bool readContainer() {
    std::error_code ec;
    for (const char* marker : {"/.dockerenv", "/run/.containerenv"})
        if (std::filesystem::exists(underRoot(marker), ec)) return true;
    if (!deviceRootIsLive()) {
        const auto& description = deviceDescription();
        const auto container = description.find("container");
        return container != description.end() && container->is_boolean() && container->get<bool>();
    }
    // PID 1's environment is readable by root only (and not always by root either); without it the markers above
    // decide, so a refusal is expected and not logged.
    FileReadError refused;
    if (auto environment = readDeviceFile("/proc/1/environ", 1u << 20, refused)) {
        for (const auto& entry : parseDeviceTreeStrings(*environment))
            if (startsWith(entry, "container=")) return true;
    }
    return false;
}

struct Topology {
    std::optional<unsigned> cores;
    std::optional<unsigned> threads;
    std::optional<unsigned> maxMegahertz;
};

Topology readTopology() {
    Topology topology;
    std::set<std::pair<std::string, std::string>> cores;
    unsigned threads = 0;
    uint64_t maxKilohertz = 0;
    const auto cpus =
        entriesOf("/sys/devices/system/cpu", [](std::string_view n) { return isNumberedEntry(n, "cpu"); });
    for (const auto& cpu : cpus) {
        const std::string base = "/sys/devices/system/cpu/" + cpu;
        auto core = readDeviceAttribute(base + "/topology/core_id");
        auto package = readDeviceAttribute(base + "/topology/physical_package_id");
        if (core) {
            ++threads;
            cores.insert({package.value_or(""), *core});
        }
        if (auto text = readDeviceAttribute(base + "/cpufreq/cpuinfo_max_freq")) {
            if (auto khz = parseDecimalAttribute(*text)) maxKilohertz = std::max(maxKilohertz, *khz);
        }
    }
    if (threads > 0) {
        topology.threads = threads;
        topology.cores = static_cast<unsigned>(cores.size());
    }
    if (maxKilohertz >= 1000 && maxKilohertz < 100'000'000)
        topology.maxMegahertz = static_cast<unsigned>(maxKilohertz / 1000);
    return topology;
}

// Each kind of core with its count ("6 × Cortex-A55 + 2 × Cortex-A76") when there is more than one kind; the one
// name otherwise.
std::string countedKinds(const std::vector<std::string>& names) {
    std::vector<std::pair<std::string, unsigned>> kinds;
    for (const auto& name : names) {
        auto found = std::find_if(kinds.begin(), kinds.end(), [&](const auto& kind) { return kind.first == name; });
        if (found == kinds.end())
            kinds.emplace_back(name, 1);
        else
            ++found->second;
    }
    if (kinds.size() == 1) return kinds.front().first;
    std::string text;
    for (const auto& [name, count] : kinds) {
        if (!text.empty()) text += " + ";
        text += std::to_string(count) + " × " + name;
    }
    return text;
}

// The logical processors in a CPU list ("0-11,16").
std::vector<unsigned> cpuListMembers(std::string_view text) {
    std::vector<unsigned> members;
    const auto count = parseCpuListCount(text);
    if (!count || *count > 65536) return members; // garbled, or more processors than the kernel supports
    while (!text.empty()) {
        const auto comma = text.find(',');
        const auto range = trimSpaces(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const auto dash = range.find('-');
        const auto first = parseDecimalAttribute(range.substr(0, dash));
        const auto last = dash == std::string_view::npos ? first : parseDecimalAttribute(range.substr(dash + 1));
        for (auto cpu = *first; cpu <= *last; ++cpu) members.push_back(static_cast<unsigned>(cpu));
    }
    return members;
}

// The physical cores among a list of logical processors: distinct (package, core) pairs, else the list's length.
unsigned physicalCores(const std::vector<unsigned>& cpus) {
    std::set<std::pair<std::string, std::string>> cores;
    for (const auto cpu : cpus) {
        const std::string base = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
        auto core = readDeviceAttribute(base + "core_id");
        if (!core) return static_cast<unsigned>(cpus.size());
        cores.insert({readDeviceAttribute(base + "physical_package_id").value_or(""), *core});
    }
    return static_cast<unsigned>(cores.size());
}

// An Intel hybrid's generation with its two kinds of core counted: "Alder Lake (6 × Golden Cove + 8 × Gracemont)".
std::string hybridText(const ProcessorGeneration& generation) {
    if (!generation.performanceCore || !generation.efficiencyCore) return generation.microarchitecture;
    const auto performance = readDeviceAttribute("/sys/devices/cpu_core/cpus");
    const auto efficiency = readDeviceAttribute("/sys/devices/cpu_atom/cpus");
    if (!performance || !efficiency) return generation.microarchitecture;
    const auto pCores = physicalCores(cpuListMembers(*performance));
    const auto eCores = physicalCores(cpuListMembers(*efficiency));
    if (pCores == 0 || eCores == 0) return generation.microarchitecture;
    return generation.microarchitecture + " (" + std::to_string(pCores) + " × " + *generation.performanceCore + " + " +
           std::to_string(eCores) + " × " + *generation.efficiencyCore + ")";
}

CpuinfoFields readProcessor(MachineFacts& facts) {
    const auto text = readFactFile(facts, "processor", "/proc/cpuinfo", 4u << 20);
    const CpuinfoFields cpuinfo = text ? parseCpuinfo(*text) : CpuinfoFields{};
    if (cpuinfo.vendorId) {
        facts.cpuName = cpuinfo.modelName;
        facts.cpuMaker = x86VendorName(*cpuinfo.vendorId);
        facts.instructionSet = cpuinfo.longMode ? "x86-64" : "x86";
        if (cpuinfo.family && cpuinfo.model) {
            if (auto generation =
                    x86Generation({*cpuinfo.vendorId, *cpuinfo.family, *cpuinfo.model, cpuinfo.stepping.value_or(0)})) {
                facts.cpuMicroarchitecture = hybridText(*generation);
                facts.cpuTechnology = generation->node;
            }
        }
    } else if (!cpuinfo.armCores.empty()) {
        std::vector<std::string> coreNames;
        std::set<std::string> nodes;
        bool everyNodeKnown = true;
        for (const auto& core : cpuinfo.armCores) {
            if (auto name = armCoreName(core)) coreNames.push_back(*name);
            if (auto node = armCoreNode(core.implementer, core.part))
                nodes.insert(*node);
            else
                everyNodeKnown = false;
        }
        if (!coreNames.empty()) facts.cpuMicroarchitecture = countedKinds(coreNames);
        if (everyNodeKnown && nodes.size() == 1) facts.cpuTechnology = *nodes.begin();
        facts.cpuName = cpuinfo.hardware ? cpuinfo.hardware : facts.cpuMicroarchitecture;
        facts.cpuMaker = armImplementerName(cpuinfo.armCores.front().implementer);
        if (cpuinfo.armArchitecture && *cpuinfo.armArchitecture >= 8)
            facts.instructionSet = "ARMv" + std::to_string(*cpuinfo.armArchitecture) + "-A";
    } else if (cpuinfo.modelName) {
        facts.cpuName = cpuinfo.modelName;
    }

    const Topology topology = readTopology();
    facts.cpuMegahertz = topology.maxMegahertz;
    if (!facts.cpuMegahertz && cpuinfo.megahertz && *cpuinfo.megahertz >= 1 && *cpuinfo.megahertz < 100000)
        facts.cpuMegahertz = static_cast<unsigned>(std::lround(*cpuinfo.megahertz));
    facts.cpuThreads = topology.threads;
    facts.cpuCores = topology.cores;
    if (!facts.cpuThreads && cpuinfo.processorCount > 0) {
        // Without the topology files: x86 counts cores and threads per package; an ARM core runs one thread.
        const unsigned packages = std::max(1u, cpuinfo.packages);
        if (cpuinfo.coresPerPackage && cpuinfo.threadsPerPackage) {
            facts.cpuCores = *cpuinfo.coresPerPackage * packages;
            facts.cpuThreads = *cpuinfo.threadsPerPackage * packages;
        } else {
            facts.cpuThreads = cpuinfo.processorCount;
            if (!cpuinfo.vendorId) facts.cpuCores = cpuinfo.processorCount;
        }
    }
    return cpuinfo;
}

// The caches of every logical processor, grouped by level, type and size: one group per kind of cache (a hybrid's
// performance and efficiency cores have L2 caches of different sizes), counted by distinct sharing lists.
void readCaches(MachineFacts& facts) {
    struct Group {
        std::set<std::string> sharingLists;
        unsigned sharedBy = 0;
    };
    std::map<std::tuple<unsigned, int, uint64_t>, std::pair<std::string, Group>> groups;
    static constexpr std::string_view kTypeOrder[] = {"Data", "Instruction", "Unified"};
    const auto cpus =
        entriesOf("/sys/devices/system/cpu", [](std::string_view n) { return isNumberedEntry(n, "cpu"); });
    for (const auto& cpu : cpus) {
        const std::string cacheDirectory = "/sys/devices/system/cpu/" + cpu + "/cache";
        for (const auto& index :
             entriesOf(cacheDirectory, [](std::string_view n) { return isNumberedEntry(n, "index"); })) {
            const std::string base = cacheDirectory + "/" + index + "/";
            const auto level = readFactAttribute(facts, "caches", base + "level");
            const auto type = readFactAttribute(facts, "caches", base + "type");
            const auto size = readFactAttribute(facts, "caches", base + "size");
            const auto shared = readFactAttribute(facts, "caches", base + "shared_cpu_list");
            if (!level || !type || !size) continue;
            const auto levelNumber = parseDecimalAttribute(*level);
            const auto bytes = parseCacheSize(*size);
            const auto order = static_cast<size_t>(std::find(std::begin(kTypeOrder), std::end(kTypeOrder), *type) -
                                                   std::begin(kTypeOrder));
            if (!levelNumber || *levelNumber == 0 || *levelNumber > 4 || !bytes || order == std::size(kTypeOrder))
                continue;
            auto& [typeName, group] = groups[{static_cast<unsigned>(*levelNumber), static_cast<int>(order), *bytes}];
            typeName = *type;
            // Without a sharing list each processor's cache counts as its own.
            group.sharingLists.insert(shared.value_or(cpu));
            if (!group.sharedBy) group.sharedBy = shared ? parseCpuListCount(*shared).value_or(1) : 1;
        }
    }
    for (const auto& [key, entry] : groups) {
        const auto& [typeName, group] = entry;
        facts.caches.push_back({std::get<0>(key), typeName, std::get<2>(key),
                                static_cast<unsigned>(group.sharingLists.size()), group.sharedBy});
    }
    if (!facts.caches.empty()) return;
    // No cache directories (many virtual machines): what the processor itself says, on the live root or as the
    // capture recorded it.
    if (deviceRootIsLive()) {
        facts.caches = liveCpuidCaches();
        return;
    }
    const auto& description = deviceDescription();
    const auto recorded = description.find("processorCaches");
    if (recorded == description.end() || !recorded->is_array()) return;
    for (const auto& cache : *recorded) {
        if (!cache.is_object()) continue;
        const auto level = cache.find("level");
        const auto bytes = cache.find("bytes");
        const auto type = stringMember(cache, "type");
        const auto sharedBy = cache.find("sharedBy");
        if (level == cache.end() || !level->is_number_unsigned() || bytes == cache.end() ||
            !bytes->is_number_unsigned() || !type)
            continue;
        CacheFacts entry{level->get<unsigned>(), *type, bytes->get<uint64_t>(), 0, 0};
        if (sharedBy != cache.end() && sharedBy->is_number_unsigned()) entry.sharedBy = sharedBy->get<unsigned>();
        if (entry.level >= 1 && entry.level <= 4 && entry.bytes > 0) facts.caches.push_back(entry);
    }
}

// Where a block device sits in the device tree of sysfs ("/sys/devices/pci0000:00/.../usb2/..."): the link on the
// live root, device.json "blockDevicePaths" on a captured one.
std::string blockDevicePath(const std::string& name) {
    if (!deviceRootIsLive()) {
        const auto& paths = deviceDescription().find("blockDevicePaths");
        if (paths != deviceDescription().end() && paths->is_object())
            return stringMember(*paths, name.c_str()).value_or("");
        return {};
    }
    std::error_code ec;
    const auto resolved = std::filesystem::canonical(underRoot("/sys/block/" + name), ec);
    return ec ? std::string() : resolved.string();
}

void readDisks(MachineFacts& facts) {
    for (const auto& name : entriesOf("/sys/block", [](std::string_view n) { return isPhysicalDiskName(n); })) {
        const std::string base = "/sys/block/" + name;
        const auto sectors = readFactAttribute(facts, "disks", base + "/size");
        const auto sectorCount = sectors ? parseDecimalAttribute(*sectors) : std::nullopt;
        // The kernel counts 512-byte sectors whatever the disk's own; an empty card reader has none.
        if (!sectorCount || *sectorCount == 0 || *sectorCount > (uint64_t{1} << 54)) continue;
        DiskFacts disk;
        disk.name = name;
        disk.bytes = *sectorCount * 512;
        const auto rotational = readDeviceAttribute(base + "/queue/rotational");
        const auto mmcType = readDeviceAttribute(base + "/device/type");
        disk.kind = diskKindOf(name, blockDevicePath(name), mmcType.value_or(""), rotational == "1");
        auto model = readDeviceAttribute(base + "/device/model");
        if (!model) model = readDeviceAttribute(base + "/device/name"); // MMC cards name their product here
        // SCSI disks name their vendor apart; ATA disks behind libata all say "ATA".
        const auto vendor = readDeviceAttribute(base + "/device/vendor");
        if (model && vendor && !startsWith(*vendor, "0x") && *vendor != "ATA" && !startsWith(*model, *vendor))
            model = *vendor + " " + *model;
        disk.model = model;
        facts.disks.push_back(std::move(disk));
    }
}

// The maximum clock a graphics driver offers, in MHz: i915's hardware maximum, amdgpu's highest DPM level, or the
// devfreq governor's ceiling (Mali, Adreno and others on device-tree machines).
std::optional<unsigned> readGpuClock(const std::string& card) {
    const std::string base = "/sys/class/drm/" + card;
    for (const char* attribute : {"/gt_RP0_freq_mhz", "/gt_max_freq_mhz"}) {
        if (auto text = readDeviceAttribute(base + attribute)) {
            if (auto mhz = parseDecimalAttribute(*text); mhz && *mhz > 0 && *mhz < 100000)
                return static_cast<unsigned>(*mhz);
        }
    }
    if (auto listing = readDeviceFile(base + "/device/pp_dpm_sclk", 64u << 10)) {
        if (auto mhz = parseDpmClockListing(*listing)) return mhz;
    }
    for (const auto& governor : entriesOf(base + "/device/devfreq", [](std::string_view) { return true; })) {
        if (auto text = readDeviceAttribute(base + "/device/devfreq/" + governor + "/max_freq")) {
            if (auto hz = parseDecimalAttribute(*text); hz && *hz >= 1'000'000 && *hz < 100'000'000'000ull)
                return static_cast<unsigned>(*hz / 1'000'000);
        }
    }
    return std::nullopt;
}

void readGraphics(MachineFacts& facts, bool nameGraphics) {
    const auto cards = entriesOf("/sys/class/drm", [](std::string_view n) { return isNumberedEntry(n, "card"); });
    std::vector<std::string> names;
    for (const auto& card : cards) {
        const std::string device = "/sys/class/drm/" + card + "/device";
        std::optional<std::string> name;
        const auto vendor = readDeviceAttribute(device + "/vendor");
        const auto product = readDeviceAttribute(device + "/device");
        if (vendor && product) {
            const auto vendorId = parsePciId(*vendor);
            const auto deviceId = parsePciId(*product);
            if (vendorId && deviceId) name = nameGraphics ? pciDeviceName(*vendorId, *deviceId) : std::string();
        } else if (auto compatible = readDeviceFile(device + "/of_node/compatible", 64u << 10)) {
            // On device-tree machines the display engine is a card too; only a device that renders (it has a
            // render node) is a GPU. Most specific first ("allwinner,sun50i-a64-mali", "arm,mali-400"): the last
            // names the design.
            const bool renders =
                !entriesOf(device + "/drm", [](std::string_view n) { return startsWith(n, "renderD"); }).empty();
            const auto entries = parseDeviceTreeStrings(*compatible);
            if (renders && !entries.empty()) name = entries.back();
        }
        if (!name) continue;
        if (!name->empty()) names.push_back(*name);
        if (!facts.gpuMegahertz) facts.gpuMegahertz = readGpuClock(card);
    }
    for (const auto& name : names)
        if (std::find(facts.gpuNames.begin(), facts.gpuNames.end(), name) == facts.gpuNames.end())
            facts.gpuNames.push_back(name);
}

bool isBuiltInConnector(std::string_view connector) {
    for (std::string_view kind : {"-eDP-", "-LVDS-", "-DSI-", "-DPI-"})
        if (connector.find(kind) != std::string_view::npos) return true;
    return false;
}

void readPanel(MachineFacts& facts) {
    const auto connectors = entriesOf("/sys/class/drm", [](std::string_view n) {
        return startsWith(n, "card") && n.find('-') != std::string_view::npos;
    });
    std::optional<EdidFacts> external;
    for (const auto& connector : connectors) {
        const std::string base = "/sys/class/drm/" + connector;
        if (readDeviceAttribute(base + "/status") != "connected") continue;
        const auto edid = readDeviceFile(base + "/edid", 64u << 10);
        if (!edid) continue;
        auto parsed = parseEdid(*edid);
        if (!parsed) continue;
        if (isBuiltInConnector(connector)) {
            facts.panel = parsed;
            return;
        }
        if (!external) external = parsed;
    }
    facts.panel = external;
}

void readBluetooth(MachineFacts& facts) {
    const auto controllers =
        entriesOf("/sys/class/bluetooth", [](std::string_view n) { return isNumberedEntry(n, "hci"); });
    if (controllers.empty()) return;
    // The controller's own USB device (the parent of the interface that "device" points at) names it.
    const std::string usbDevice = "/sys/class/bluetooth/" + controllers.front() + "/device/..";
    auto product = readDeviceAttribute(usbDevice + "/product");
    auto maker = readDeviceAttribute(usbDevice + "/manufacturer");
    if (product && maker && !startsWith(*product, *maker))
        facts.bluetoothController = *maker + " " + *product;
    else if (product)
        facts.bluetoothController = product;
    // A controller on a serial line or SDIO is known by its device-tree node ("realtek,rtl8723cs-bt").
    if (!facts.bluetoothController) {
        if (auto compatible = readDeviceFile(
                "/sys/class/bluetooth/" + controllers.front() + "/device/of_node/compatible", 64u << 10)) {
            const auto entries = parseDeviceTreeStrings(*compatible);
            if (!entries.empty()) facts.bluetoothController = entries.front();
        }
    }
    if (auto features = readDeviceFile("/sys/kernel/debug/bluetooth/" + controllers.front() + "/features", 64u << 10))
        facts.bluetoothLowEnergy = parseBluetoothFeatures(*features);
}

} // namespace

MachineFacts machineFacts(bool nameGraphics) {
    MachineFacts facts;
    facts.model = readModel(facts);
    const auto cpuinfo = readProcessor(facts);
    facts.virtualMachine = readVirtualMachine(cpuinfo.hypervisor);
    // A virtual machine is named as such: its DMI product ("Standard PC (Q35 + ICH9, 2009)") names the emulated
    // chipset, not the machine.
    if (facts.virtualMachine) facts.model = facts.virtualMachine;
    facts.inContainer = readContainer();
    readCaches(facts);
    readDisks(facts);
    readGraphics(facts, nameGraphics);
    readPanel(facts);
    readBluetooth(facts);
    return facts;
}

} // namespace host
