// The machine's own facts complete the device record: every property that the record leaves absent takes the
// value the machine reports, worded as the database words it ("14.0 inches", "60 Hz", "4 (8 threads)"). A value
// of the device's own record always wins; the architecture's stand-in record gives way to the machine.
#include "deviceBase.h"

#include "foundation/NSString.h"
#include "host/MachineFacts.h"

#include <cmath>
#include <initializer_list>
#include <vector>
#include <numeric>

namespace {

struct NamedRatio {
    double width;
    double height;
    const char* name;
};
// Long side first; the names panels are sold by.
constexpr NamedRatio kAspectRatios[] = {
    {4, 3, "4:3"},
    {5, 4, "5:4"},
    {3, 2, "3:2"},
    {16, 10, "16:10"},
    {16, 9, "16:9"},
    {18, 9, "18:9"},
    {19.5, 9, "19.5:9"},
    {20, 9, "20:9"},
    {21, 9, "21:9"},
    {32, 9, "32:9"},
    // Ultrawide monitors are sold as 21:9 whatever their exact ratio: 2560 x 1080 (64:27), 3440 x 1440 (43:18),
    // 3840 x 1600 (12:5).
    {64, 27, "21:9"},
    {43, 18, "21:9"},
    {12, 5, "21:9"},
};

// The aspect ratio of a resolution, long side first: the nearest ratio panels are sold by, within 1.5 %, else the
// reduced fraction.
std::string aspectRatioText(unsigned horizontal, unsigned vertical) {
    // Sorting the sides makes a portrait panel match the same entry as its landscape form: 1080 x
    // 1920 and 1920 x 1080 both give 1.778.
    const unsigned longSide = std::max(horizontal, vertical);
    const unsigned shortSide = std::min(horizontal, vertical);
    const double ratio = static_cast<double>(longSide) / shortSide;
    const NamedRatio* nearest = nullptr;
    double nearestError = 0;
    for (const auto& named : kAspectRatios) {
        // The error is relative, so the 1.5 % tolerance is equally tight at every ratio: 1366 x
        // 768 gives 1.7786, within 0.05 % of 16:9 (1.7778).
        const double error = std::fabs(ratio / (named.width / named.height) - 1);
        // The first entry is always taken, and later ones only when strictly closer, so on a tie
        // the earlier entry wins.
        if (!nearest || error < nearestError) {
            nearest = &named;
            nearestError = error;
        }
    }
    // Past the tolerance the reduced fraction is used instead: 1000 x 300 (3.333) lies 6.25 % from
    // its nearest entry, 32:9, so gcd 100 gives "10:3". Both sides must be above zero, which
    // panelProperties checks before calling.
    if (nearest && nearestError <= 0.015) return nearest->name;
    const unsigned divisor = std::gcd(longSide, shortSide);
    return NSString::stringWithFormat("%u:%u", longSide / divisor, shortSide / divisor);
}

// Threads are shown only when both counts are known and differ: 4 and 8 give "4 (8 threads)", 8
// and 8 give "8". With neither count known the empty result is dropped by machineProperties' put.
std::string coreCountText(const host::MachineFacts& facts) {
    if (facts.cpuCores && facts.cpuThreads && *facts.cpuThreads != *facts.cpuCores)
        return NSString::stringWithFormat("%u (%u threads)", *facts.cpuCores, *facts.cpuThreads);
    if (facts.cpuCores) return NSString::stringWithFormat("%u", *facts.cpuCores);
    if (facts.cpuThreads) return NSString::stringWithFormat("%u", *facts.cpuThreads);
    return {};
}

// A size in the binary units lscpu uses for caches: "48 KB", "1.25 MB", "32 MB".
std::string cacheSizeText(uint64_t bytes) {
    // The thresholds and divisors are binary: 1310720 bytes gives "1.25 MB" and 33554432 gives "32
    // MB". Kilobytes are truncated, so 1536 bytes reads "1 KB".
    if (bytes >= 1024 * 1024) {
        const double megabytes = static_cast<double>(bytes) / (1024.0 * 1024.0);
        return NSString::stringWithFormat(std::fmod(megabytes, 1.0) == 0 ? "%.0f MB" : "%.2f MB", megabytes);
    }
    if (bytes >= 1024) return NSString::stringWithFormat("%llu KB", static_cast<unsigned long long>(bytes / 1024));
    return NSString::stringWithFormat("%llu bytes", static_cast<unsigned long long>(bytes));
}

// "48 KB × 8", "1.25 MB × 4, each shared by 2 processors", "32 MB, shared by 16 processors"; groups of another size
// (a hybrid's two kinds of core) follow after " + ".
std::string cacheText(const std::vector<const host::CacheFacts*>& groups) {
    std::string text;
    for (const auto* cache : groups) {
        if (!text.empty()) text += " + ";
        text += cacheSizeText(cache->bytes);
        // The count appears only for several instances, and "each" is used only then, so a single
        // shared cache reads ", shared by 16 processors".
        if (cache->instances > 1) text += NSString::stringWithFormat(" × %u", cache->instances);
        if (cache->sharedBy > 1)
            text += NSString::stringWithFormat(
                cache->instances > 1 ? ", each shared by %u processors" : ", shared by %u processors", cache->sharedBy);
    }
    return text;
}

// machineCacheFigures and machineProperties walk the same table, so a row's text and its figures
// always share one key. A cache belongs to a row when its level and its type string both match.
struct CacheRow {
    const char* key;
    unsigned level;
    const char* type;
};
constexpr CacheRow kCacheRows[] = {
    {"cacheL1d", 1, "Data"}, {"cacheL1i", 1, "Instruction"}, {"cacheL2", 2, "Unified"}, {"cacheL3", 3, "Unified"}};

struct DiskKindName {
    host::DiskKind kind;
    const char* name;
};
constexpr DiskKindName kDiskKinds[] = {
    {host::DiskKind::nvme, "NVMe"},     {host::DiskKind::ssd, "SSD"},   {host::DiskKind::hdd, "HDD"},
    {host::DiskKind::virtio, "virtio"}, {host::DiskKind::emmc, "eMMC"}, {host::DiskKind::sdCard, "SD card"},
    {host::DiskKind::usb, "USB"},
};

// A kind that is not in the table gets an empty name.
const char* diskKindName(host::DiskKind kind) {
    for (const auto& entry : kDiskKinds)
        if (entry.kind == kind) return entry.name;
    return "";
}

// "Samsung SSD 980 PRO 1TB (931.51 GB, NVMe)", or without a model "21.47 GB, virtio".
std::string diskText(const host::DiskFacts& disk) {
    // An empty model counts as absent, the same rule machineDiskFigures applies.
    const std::string figures = deviceBase::sizeToReadable(disk.bytes) + ", " + diskKindName(disk.kind);
    if (disk.model && !disk.model->empty()) return *disk.model + " (" + figures + ")";
    return figures;
}

// The property keys that each of the machine's facts fills, so that a failed read marks its rows.
struct FactKeys {
    const char* fact;
    std::initializer_list<const char*> keys;
};
// A read failure's fact string is matched against these names. Each listed key gets the failure's
// reason even where no value is filled later.
const FactKeys kFactKeys[] = {
    {"model", {"deviceModel"}},
    {"processor", {"cpuType", "cpuManuf", "cpuInstset", "cpuMicro", "cpuSize", "totalCpuCoreCount"}},
    {"caches", {"cacheL1d", "cacheL1i", "cacheL2", "cacheL3"}},
    {"disks", {"disk0", "disk1", "disk2", "disk3", "disk4", "disk5", "disk6", "disk7"}},
};

} // namespace

// Gives keys from "disk0" up, matching the names in kFactKeys.
std::string deviceBase::diskKey(size_t slot) { return "disk" + std::to_string(slot); }

std::map<std::string, deviceBase::CacheFigures, std::less<>>
deviceBase::machineCacheFigures(const host::MachineFacts& facts) {
    std::map<std::string, CacheFigures, std::less<>> figures;
    for (const auto& row : kCacheRows) {
        bool found = false;
        CacheFigures entry;
        for (const auto& cache : facts.caches) {
            if (cache.level != row.level || cache.type != row.type) continue;
            // The sharing count is known where the machine lists the processors of each cache (0: not said).
            const std::optional<unsigned> sharedBy =
                cache.sharedBy > 0 ? std::optional<unsigned>(cache.sharedBy) : std::nullopt;
            // The first matching cache sets both figures, and each later one clears a figure it
            // disagrees with. For example, a hybrid with 48 KB and 32 KB L1d groups keeps no byte
            // count, because no single number describes both.
            if (!found) {
                entry = {cache.bytes, sharedBy};
                found = true;
                continue;
            }
            if (entry.bytes != cache.bytes) entry.bytes.reset();
            if (entry.sharedBy != sharedBy) entry.sharedBy.reset();
        }
        // The row is stored once any cache matches, even when both of its figures have been
        // cleared.
        if (found) figures[row.key] = entry;
    }
    return figures;
}

std::map<std::string, deviceBase::DiskFigures, std::less<>>
deviceBase::machineDiskFigures(const host::MachineFacts& facts) {
    std::map<std::string, DiskFigures, std::less<>> figures;
    // This uses the same bound as machineProperties' disk loop, so each disk key with figures also
    // has a text.
    for (size_t slot = 0; slot < facts.disks.size() && slot < kDiskRowCount; ++slot) {
        const auto& disk = facts.disks[slot];
        std::optional<std::string> model;
        if (disk.model && !disk.model->empty()) model = disk.model;
        figures[diskKey(slot)] = {disk.bytes, diskKindName(disk.kind), model};
    }
    return figures;
}

// Nothing is returned when completeWithMachineFacts kept no figures for the key, which happens
// where the record's own value won.
std::optional<deviceBase::CacheFigures> deviceBase::cacheFigures(std::string_view key) const {
    const auto found = cacheFigures_.find(key);
    if (found == cacheFigures_.end()) return std::nullopt;
    return found->second;
}

std::optional<deviceBase::DiskFigures> deviceBase::diskFigures(std::string_view key) const {
    const auto found = diskFigures_.find(key);
    if (found == diskFigures_.end()) return std::nullopt;
    return found->second;
}

// The reason has the form "file: reason", and it is the first failure recorded for the key.
std::optional<std::string> deviceBase::unreadableReason(std::string_view key) const {
    const auto found = unreadable_.find(key);
    if (found == unreadable_.end()) return std::nullopt;
    return found->second;
}

deviceBase::PropertyDictionary deviceBase::panelProperties(const host::EdidFacts& panel) {
    PropertyDictionary properties;
    // A pixel count of zero means the panel did not report it, so no row is written.
    if (panel.horizontalPixels > 0)
        properties["horizontalRes"] = NSString::stringWithFormat("%u", panel.horizontalPixels);
    if (panel.verticalPixels > 0) properties["verticalRes"] = NSString::stringWithFormat("%u", panel.verticalPixels);
    // Only refresh rates from 1 to below 1000 Hz are written.
    if (panel.refreshHertz >= 1 && panel.refreshHertz < 1000)
        properties["refresh"] = NSString::stringWithFormat("%.0f Hz", panel.refreshHertz);
    if (panel.horizontalPixels > 0 && panel.verticalPixels > 0)
        properties["aspectRatio"] = aspectRatioText(panel.horizontalPixels, panel.verticalPixels);
    // The diagonal is measured in millimetres and converted to inches: 309.4 x 174 mm gives 354.97
    // mm, which is "14.0 inches". With 1920 x 1080 (2202.9 pixels) that is 157.6, printed as "158"
    // PPI.
    if (panel.widthMillimetres && panel.heightMillimetres) {
        const double inches = std::hypot(*panel.widthMillimetres, *panel.heightMillimetres) / 25.4;
        properties["screenSize"] = NSString::stringWithFormat("%.1f inches", inches);
        const double pixels = std::hypot(panel.horizontalPixels, panel.verticalPixels);
        properties["PPI"] = NSString::stringWithFormat("%.0f", pixels / inches);
    }
    return properties;
}

deviceBase::PropertyDictionary deviceBase::machineProperties(const host::MachineFacts& facts) {
    PropertyDictionary properties;
    // put drops absent and empty text, and number drops absent and zero values, so unknown facts
    // leave their rows out.
    auto put = [&](const char* key, const std::optional<std::string>& value) {
        if (value && !value->empty()) properties[key] = *value;
    };
    auto number = [&](const char* key, const std::optional<unsigned>& value) {
        if (value && *value > 0) properties[key] = NSString::stringWithFormat("%u", *value);
    };

    put("deviceModel", facts.model);
    put("cpuType", facts.cpuName);
    put("cpuManuf", facts.cpuMaker);
    put("cpuMicro", facts.cpuMicroarchitecture);
    put("cpuSize", facts.cpuTechnology);
    put("cpuInstset", facts.instructionSet);
    number("cpuSpeed", facts.cpuMegahertz);
    put("totalCpuCoreCount", coreCountText(facts));

    std::string gpus;
    // The GPU names are joined with ", "; an empty list gives an empty string, which put skips.
    for (const auto& name : facts.gpuNames) gpus += (gpus.empty() ? "" : ", ") + name;
    put("gpuType", gpus);
    number("gpuSpeed", facts.gpuMegahertz);

    if (facts.panel) properties.merge(panelProperties(*facts.panel));

    // Each cache row joins every cache group of its level and type, in the order the facts list
    // them.
    for (const auto& row : kCacheRows) {
        std::vector<const host::CacheFacts*> groups;
        for (const auto& cache : facts.caches)
            if (cache.level == row.level && cache.type == row.type) groups.push_back(&cache);
        if (!groups.empty()) properties[row.key] = cacheText(groups);
    }
    for (size_t slot = 0; slot < facts.disks.size() && slot < kDiskRowCount; ++slot)
        properties[diskKey(slot)] = diskText(facts.disks[slot]);
    // The row is written only when the machine is in a container, so otherwise it stays absent.
    if (facts.inContainer) properties["inContainer"] = "Yes";

    put("bluetoothController", facts.bluetoothController);
    // This row has three states: absent when not known, "Yes" or "No" otherwise.
    if (facts.bluetoothLowEnergy) properties["smartBluetooth"] = *facts.bluetoothLowEnergy ? "Yes" : "No";
    return properties;
}

void deviceBase::completeWithMachineFacts() {
    // The graphics are named through the PCI ID database only when the record has no name for them.
    const bool nameGraphics = !resultDataBase_.count("gpuType") || standInKeys_.count("gpuType");
    const auto facts = host::machineFacts(nameGraphics);
    for (const auto& failure : facts.readFailures) {
        for (const auto& entry : kFactKeys) {
            if (failure.fact != entry.fact) continue;
            // try_emplace keeps the first reason for a key, so a later failure for the same key
            // does not replace it.
            for (const char* key : entry.keys) unreadable_.try_emplace(key, failure.file + ": " + failure.reason);
        }
    }
    // A row's figures are kept only where its value is the facts' own, so that the two never disagree.
    const auto caches = machineCacheFigures(facts);
    const auto disks = machineDiskFigures(facts);
    const auto keepFigures = [&](const std::string& key) {
        if (const auto cache = caches.find(key); cache != caches.end()) cacheFigures_[key] = cache->second;
        if (const auto disk = disks.find(key); disk != disks.end()) diskFigures_[key] = disk->second;
    };
    for (auto& [key, value] : machineProperties(facts)) {
        const auto found = resultDataBase_.find(key);
        if (found == resultDataBase_.end()) {
            // The figures are copied before the value is moved, though keepFigures reads only the
            // key.
            keepFigures(key);
            resultDataBase_.emplace(key, std::move(value));
        } else if (standInKeys_.count(key)) {
            keepFigures(key);
            found->second = std::move(value);
        }
    }
}
