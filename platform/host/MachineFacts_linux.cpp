// The machine's own facts on Linux, every file read through the device root:
//   model      /sys/class/dmi/id/{sys_vendor,product_name,product_version}, /proc/device-tree/model
//   processor  /proc/cpuinfo, /sys/devices/system/cpu/cpu*/{topology/*,cpufreq/cpuinfo_max_freq}
//   graphics   /sys/class/drm/card*/device/{vendor,device,of_node/compatible,drm/renderD*,pp_dpm_sclk,
//              devfreq/*/max_freq},
//              /sys/class/drm/card*/gt_RP0_freq_mhz, named through the PCI ID database
//   panel      /sys/class/drm/card*-*/{status,edid}
//   Bluetooth  /sys/class/bluetooth/hci*/device/../{manufacturer,product}, hci*/device/of_node/compatible,
//              /sys/kernel/debug/bluetooth/hci*/features (readable by root where debugfs is mounted)
// ABI: Documentation/ABI/testing/sysfs-devices-system-cpu, sysfs-class-drm (stable), sysfs-class-bluetooth.
// A missing, empty or garbled file leaves its fact absent, never an error.
#include "MachineFacts.h"

#include "DeviceRoot.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <utility>

namespace host {
namespace {

namespace fs = std::filesystem;

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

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

std::optional<std::string> dmiText(std::string_view attribute) {
    auto text = readDeviceAttribute("/sys/class/dmi/id/" + std::string(attribute));
    if (!text || isPlaceholder(*text)) return std::nullopt;
    return text;
}

std::optional<std::string> readModel() {
    if (auto model = readDeviceFile("/proc/device-tree/model", 64u << 10)) {
        const auto entries = parseDeviceTreeStrings(*model);
        if (!entries.empty()) return entries.front();
    }
    auto product = dmiText("product_name");
    // Lenovo keeps the machine type in product_name ("20S0CTO1WW") and the marketing name in product_version.
    if (readDeviceAttribute("/sys/class/dmi/id/sys_vendor") == "LENOVO") {
        if (auto version = dmiText("product_version")) return version;
    }
    return product;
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

// Distinct names in their order of first appearance.
std::string joinDistinct(const std::vector<std::string>& names, std::string_view separator) {
    std::vector<std::string> distinct;
    for (const auto& name : names)
        if (std::find(distinct.begin(), distinct.end(), name) == distinct.end()) distinct.push_back(name);
    std::string joined;
    for (const auto& name : distinct) {
        if (!joined.empty()) joined += separator;
        joined += name;
    }
    return joined;
}

void readProcessor(MachineFacts& facts) {
    const auto text = readDeviceFile("/proc/cpuinfo", 4u << 20);
    const CpuinfoFields cpuinfo = text ? parseCpuinfo(*text) : CpuinfoFields{};
    if (cpuinfo.vendorId) {
        facts.cpuName = cpuinfo.modelName;
        facts.cpuMaker = x86VendorName(*cpuinfo.vendorId);
        facts.instructionSet = cpuinfo.longMode ? "x86-64" : "x86";
    } else if (!cpuinfo.armCores.empty()) {
        std::vector<std::string> coreNames;
        for (const auto& core : cpuinfo.armCores)
            if (auto name = armCoreName(core)) coreNames.push_back(*name);
        if (!coreNames.empty()) facts.cpuMicroarchitecture = joinDistinct(coreNames, " + ");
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
    facts.model = readModel();
    readProcessor(facts);
    readGraphics(facts, nameGraphics);
    readPanel(facts);
    readBluetooth(facts);
    return facts;
}

} // namespace host
