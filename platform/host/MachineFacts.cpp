// Parsers for what the machine says about itself: /proc/cpuinfo, the ARM core names, sysfs numbers and PCI IDs,
// device-tree string lists and the EDID base block. Text (or bytes) in, values out.
// EDID layout: VESA E-EDID 1.4, section 3 (base block) and 3.10.2 (detailed timing descriptor).
#include "MachineFacts.h"
#include "Numbers.h"
#include "SystemFiles.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace host {
namespace {

std::string_view trim(std::string_view text) { return trimSpaces(text); }

// "0x41" -> 0x41; the prefix is required, as the kernel always writes it.
std::optional<unsigned> hexField(std::string_view text) {
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
    return parseWholeNumber<unsigned>(text.substr(2), 16);
}

struct NamedVendor {
    std::string_view vendorId;
    std::string_view name;
};
constexpr NamedVendor kX86Vendors[] = {
    {"GenuineIntel", "Intel"},   {"AuthenticAMD", "AMD"},       {"HygonGenuine", "Hygon"}, {"CentaurHauls", "Centaur"},
    {"  Shanghai  ", "Zhaoxin"}, {"GenuineTMx86", "Transmeta"}, {"CyrixInstead", "Cyrix"}, {"Vortex86 SoC", "Vortex"},
};

struct NamedImplementer {
    unsigned code;
    std::string_view name;
};
// MIDR_EL1 bits 31..24.
constexpr NamedImplementer kArmImplementers[] = {
    {0x41, "ARM"},       {0x42, "Broadcom"},  {0x43, "Cavium"},   {0x44, "DEC"},    {0x46, "Fujitsu"},
    {0x48, "HiSilicon"}, {0x49, "Infineon"},  {0x4d, "Motorola"}, {0x4e, "NVIDIA"}, {0x50, "APM"},
    {0x51, "Qualcomm"},  {0x53, "Samsung"},   {0x56, "Marvell"},  {0x61, "Apple"},  {0x66, "Faraday"},
    {0x69, "Intel"},     {0x6d, "Microsoft"}, {0x70, "Phytium"},  {0xc0, "Ampere"},
};

struct NamedCore {
    unsigned implementer;
    unsigned part; // MIDR_EL1 bits 15..4
    std::string_view name;
};
// clang-format off
constexpr NamedCore kArmCores[] = {
    // ARM
    {0x41, 0xb02, "ARM11 MPCore"}, {0x41, 0xb36, "ARM1136"}, {0x41, 0xb56, "ARM1156"}, {0x41, 0xb76, "ARM1176"},
    {0x41, 0xc05, "Cortex-A5"}, {0x41, 0xc07, "Cortex-A7"}, {0x41, 0xc08, "Cortex-A8"}, {0x41, 0xc09, "Cortex-A9"},
    {0x41, 0xc0d, "Cortex-A12"}, {0x41, 0xc0e, "Cortex-A17"}, {0x41, 0xc0f, "Cortex-A15"},
    {0x41, 0xc14, "Cortex-R4"}, {0x41, 0xc15, "Cortex-R5"}, {0x41, 0xc17, "Cortex-R7"}, {0x41, 0xc18, "Cortex-R8"},
    {0x41, 0xd01, "Cortex-A32"}, {0x41, 0xd02, "Cortex-A34"}, {0x41, 0xd03, "Cortex-A53"},
    {0x41, 0xd04, "Cortex-A35"}, {0x41, 0xd05, "Cortex-A55"}, {0x41, 0xd06, "Cortex-A65"},
    {0x41, 0xd07, "Cortex-A57"}, {0x41, 0xd08, "Cortex-A72"}, {0x41, 0xd09, "Cortex-A73"},
    {0x41, 0xd0a, "Cortex-A75"}, {0x41, 0xd0b, "Cortex-A76"}, {0x41, 0xd0c, "Neoverse-N1"},
    {0x41, 0xd0d, "Cortex-A77"}, {0x41, 0xd0e, "Cortex-A76AE"}, {0x41, 0xd13, "Cortex-R52"},
    {0x41, 0xd40, "Neoverse-V1"}, {0x41, 0xd41, "Cortex-A78"}, {0x41, 0xd42, "Cortex-A78AE"},
    {0x41, 0xd43, "Cortex-A65AE"}, {0x41, 0xd44, "Cortex-X1"}, {0x41, 0xd46, "Cortex-A510"},
    {0x41, 0xd47, "Cortex-A710"}, {0x41, 0xd48, "Cortex-X2"}, {0x41, 0xd49, "Neoverse-N2"},
    {0x41, 0xd4a, "Neoverse-E1"}, {0x41, 0xd4b, "Cortex-A78C"}, {0x41, 0xd4c, "Cortex-X1C"},
    {0x41, 0xd4d, "Cortex-A715"}, {0x41, 0xd4e, "Cortex-X3"}, {0x41, 0xd4f, "Neoverse-V2"},
    {0x41, 0xd80, "Cortex-A520"}, {0x41, 0xd81, "Cortex-A720"}, {0x41, 0xd82, "Cortex-X4"},
    {0x41, 0xd84, "Neoverse-V3"}, {0x41, 0xd85, "Cortex-X925"}, {0x41, 0xd87, "Cortex-A725"},
    {0x41, 0xd8e, "Neoverse-N3"},
    // Broadcom
    {0x42, 0x00f, "Brahma-B15"}, {0x42, 0x100, "Brahma-B53"}, {0x42, 0x516, "ThunderX2"},
    // Cavium
    {0x43, 0x0a1, "ThunderX 88XX"}, {0x43, 0x0a2, "ThunderX 81XX"}, {0x43, 0x0a3, "ThunderX 83XX"},
    {0x43, 0x0af, "ThunderX2 99xx"},
    // Fujitsu
    {0x46, 0x001, "A64FX"},
    // HiSilicon
    {0x48, 0xd01, "TaiShan-v110"}, {0x48, 0xd02, "TaiShan-v120"}, {0x48, 0xd40, "Cortex-A76"},
    {0x48, 0xd41, "Cortex-A77"},
    // NVIDIA
    {0x4e, 0x000, "Denver"}, {0x4e, 0x003, "Denver 2"}, {0x4e, 0x004, "Carmel"},
    // APM
    {0x50, 0x000, "X-Gene"},
    // Qualcomm
    {0x51, 0x00f, "Scorpion"}, {0x51, 0x02d, "Scorpion"}, {0x51, 0x04d, "Krait"}, {0x51, 0x06f, "Krait"},
    {0x51, 0x201, "Kryo"}, {0x51, 0x205, "Kryo"}, {0x51, 0x211, "Kryo"},
    {0x51, 0x800, "Falkor-V1/Kryo"}, {0x51, 0x801, "Kryo-V2"}, {0x51, 0x802, "Kryo-3XX-Gold"},
    {0x51, 0x803, "Kryo-3XX-Silver"}, {0x51, 0x804, "Kryo-4XX-Gold"}, {0x51, 0x805, "Kryo-4XX-Silver"},
    {0x51, 0xc00, "Falkor"}, {0x51, 0xc01, "Saphira"}, {0x51, 0x001, "Oryon"},
    // Samsung
    {0x53, 0x001, "Exynos-M1"}, {0x53, 0x002, "Exynos-M3"}, {0x53, 0x003, "Exynos-M4"}, {0x53, 0x004, "Exynos-M5"},
    // Marvell
    {0x56, 0x131, "Feroceon 88FR131"}, {0x56, 0x581, "PJ4/PJ4b"}, {0x56, 0x584, "PJ4B-MP"},
    // Apple
    {0x61, 0x020, "Icestorm-A14"}, {0x61, 0x021, "Firestorm-A14"}, {0x61, 0x022, "Icestorm-M1"},
    {0x61, 0x023, "Firestorm-M1"}, {0x61, 0x024, "Icestorm-M1-Pro"}, {0x61, 0x025, "Firestorm-M1-Pro"},
    {0x61, 0x028, "Icestorm-M1-Max"}, {0x61, 0x029, "Firestorm-M1-Max"}, {0x61, 0x032, "Blizzard-M2"},
    {0x61, 0x033, "Avalanche-M2"}, {0x61, 0x034, "Blizzard-M2-Pro"}, {0x61, 0x035, "Avalanche-M2-Pro"},
    {0x61, 0x038, "Blizzard-M2-Max"}, {0x61, 0x039, "Avalanche-M2-Max"},
    // Phytium
    {0x70, 0x303, "FTC310"}, {0x70, 0x660, "FTC660"}, {0x70, 0x661, "FTC661"}, {0x70, 0x662, "FTC662"},
    {0x70, 0x663, "FTC663"},
    // Ampere
    {0xc0, 0xac3, "Ampere-1"}, {0xc0, 0xac4, "Ampere-1a"},
};
// clang-format on

// The key and value of one "key\t: value" line of /proc/cpuinfo (keys may contain spaces: "model name").
bool splitCpuinfoLine(std::string_view line, std::string_view& key, std::string_view& value) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    key = trim(line.substr(0, colon));
    value = trim(line.substr(colon + 1));
    return !key.empty();
}

uint16_t little16(std::string_view bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1])
                                                                             << 8);
}
unsigned byteAt(std::string_view bytes, size_t at) { return static_cast<unsigned char>(bytes[at]); }

} // namespace

CpuinfoFields parseCpuinfo(std::string_view text) {
    CpuinfoFields fields;
    std::set<std::string> physicalIds;
    std::optional<unsigned> implementer;
    std::optional<unsigned> part;
    auto closeProcessor = [&] {
        if (implementer && part) fields.armCores.push_back({*implementer, *part});
        implementer.reset();
        part.reset();
    };
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        std::string_view key, value;
        if (!splitCpuinfoLine(line, key, value)) continue;
        if (key == "processor") {
            // Old ARM kernels also write "Processor : ARMv7 Processor rev 2 (v7l)"; only the number counts.
            if (!parseWholeNumber<unsigned>(value)) continue;
            closeProcessor();
            ++fields.processorCount;
        } else if (key == "model name" && !fields.modelName && !value.empty()) {
            fields.modelName = std::string(value);
        } else if (key == "vendor_id" && !fields.vendorId && !value.empty()) {
            // The vendor string is twelve bytes and may be padded with spaces ("  Shanghai  "): keep it whole.
            const auto colon = line.find(':');
            auto raw = line.substr(colon + 1);
            if (!raw.empty() && raw.front() == ' ') raw.remove_prefix(1);
            while (!raw.empty() && (raw.back() == '\r' || raw.back() == '\n')) raw.remove_suffix(1);
            fields.vendorId = std::string(raw.size() == 12 ? raw : value);
        } else if (key == "Hardware" && !fields.hardware && !value.empty()) {
            fields.hardware = std::string(value);
        } else if (key == "cpu MHz") {
            const auto mhz = parseDecimalNumber(value);
            if (mhz && *mhz > 0 && (!fields.megahertz || *mhz > *fields.megahertz)) fields.megahertz = mhz;
        } else if (key == "CPU architecture" && !fields.armArchitecture) {
            // "8", or "AArch64" on some old kernels.
            fields.armArchitecture =
                value == "AArch64" ? std::optional<unsigned>(8) : parseWholeNumber<unsigned>(value);
        } else if (key == "CPU implementer") {
            implementer = hexField(value);
        } else if (key == "CPU part") {
            part = hexField(value);
        } else if (key == "flags") {
            std::string_view flags = value;
            while (!flags.empty()) {
                const auto space = flags.find_first_of(" \t");
                const auto flag = flags.substr(0, space);
                if (flag == "lm") fields.longMode = true;
                if (flag == "hypervisor") fields.hypervisor = true;
                if (space == std::string_view::npos) break;
                flags.remove_prefix(space + 1);
            }
        } else if (key == "cpu family" && !fields.family) {
            fields.family = parseWholeNumber<unsigned>(value);
        } else if (key == "model" && !fields.model) {
            fields.model = parseWholeNumber<unsigned>(value);
        } else if (key == "stepping" && !fields.stepping) {
            fields.stepping = parseWholeNumber<unsigned>(value);
        } else if (key == "cpu cores" && !fields.coresPerPackage) {
            fields.coresPerPackage = parseWholeNumber<unsigned>(value);
        } else if (key == "siblings" && !fields.threadsPerPackage) {
            fields.threadsPerPackage = parseWholeNumber<unsigned>(value);
        } else if (key == "physical id") {
            physicalIds.insert(std::string(value));
        }
    }
    closeProcessor();
    fields.packages = static_cast<unsigned>(physicalIds.size());
    return fields;
}

std::optional<std::string> x86VendorName(std::string_view vendorId) {
    for (const auto& vendor : kX86Vendors)
        if (vendor.vendorId == vendorId) return std::string(vendor.name);
    return std::nullopt;
}

std::optional<std::string> armImplementerName(unsigned implementer) {
    for (const auto& entry : kArmImplementers)
        if (entry.code == implementer) return std::string(entry.name);
    return std::nullopt;
}

std::optional<std::string> armCoreName(ArmCoreId core) {
    for (const auto& entry : kArmCores)
        if (entry.implementer == core.implementer && entry.part == core.part) return std::string(entry.name);
    return std::nullopt;
}

std::optional<uint64_t> parseDecimalAttribute(std::string_view text) { return parseWholeNumber<uint64_t>(trim(text)); }

std::optional<uint16_t> parsePciId(std::string_view text) {
    const auto value = hexField(trim(text));
    if (!value || *value > 0xFFFF) return std::nullopt;
    return static_cast<uint16_t>(*value);
}

std::optional<unsigned> parseDpmClockListing(std::string_view text) {
    std::optional<unsigned> highest;
    while (!text.empty()) {
        const auto end = text.find('\n');
        auto line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        auto clock = trim(line.substr(colon + 1));
        const auto unit = clock.find_first_not_of("0123456789");
        if (unit == 0 || unit == std::string_view::npos) continue;
        std::string suffix(clock.substr(unit, 3));
        std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return std::tolower(c); });
        if (suffix != "mhz") continue;
        if (auto mhz = parseWholeNumber<unsigned>(clock.substr(0, unit)); mhz && (!highest || *mhz > *highest))
            highest = mhz;
    }
    return highest;
}

std::vector<std::string> parseDeviceTreeStrings(std::string_view bytes) {
    std::vector<std::string> entries;
    while (!bytes.empty()) {
        const auto zero = bytes.find('\0');
        const auto entry = bytes.substr(0, zero);
        if (!entry.empty()) entries.emplace_back(entry);
        if (zero == std::string_view::npos) break;
        bytes.remove_prefix(zero + 1);
    }
    return entries;
}

std::optional<bool> parseBluetoothFeatures(std::string_view text) {
    bool pages = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const auto key = trim(line.substr(0, colon));
        if (key == "LE") return true;
        if (parseWholeNumber<unsigned>(key)) pages = true; // " 0: bf fe 0f fe ..."
    }
    if (pages) return false;
    return std::nullopt;
}

std::optional<uint64_t> parseCacheSize(std::string_view text) {
    text = trim(text);
    if (text.empty()) return std::nullopt;
    uint64_t factor = 1;
    switch (text.back()) {
    case 'K': factor = 1024; break;
    case 'M': factor = 1024 * 1024; break;
    case 'G': factor = 1024ull * 1024 * 1024; break;
    default: break;
    }
    if (factor != 1) text.remove_suffix(1);
    const auto number = parseWholeNumber<uint64_t>(text);
    if (!number || *number == 0 || *number > (uint64_t{1} << 40) / factor) return std::nullopt;
    return *number * factor;
}

bool isPhysicalDiskName(std::string_view name) {
    static constexpr std::string_view kVirtualPrefixes[] = {"loop", "ram", "zram", "dm-",  "md", "nbd",
                                                            "sr",   "fd",  "rbd",  "drbd", "zd", "ublk"};
    if (name.empty()) return false;
    for (auto prefix : kVirtualPrefixes)
        if (name.substr(0, prefix.size()) == prefix) return false;
    if (name.substr(0, 6) == "mmcblk" &&
        (name.find("boot") != std::string_view::npos || name.find("rpmb") != std::string_view::npos))
        return false;
    return true;
}

DiskKind diskKindOf(std::string_view name, std::string_view devicePath, std::string_view mmcType, bool rotational) {
    if (name.substr(0, 4) == "nvme") return DiskKind::nvme;
    if (name.substr(0, 2) == "vd" || devicePath.find("/virtio") != std::string_view::npos) return DiskKind::virtio;
    if (name.substr(0, 6) == "mmcblk") return mmcType == "SD" ? DiskKind::sdCard : DiskKind::emmc;
    if (devicePath.find("/usb") != std::string_view::npos) return DiskKind::usb;
    return rotational ? DiskKind::hdd : DiskKind::ssd;
}

namespace {

// One detailed timing, from the base block's 18-byte descriptor or a DisplayID timing descriptor.
struct Timing {
    unsigned horizontal = 0;
    unsigned vertical = 0;   // the whole frame: both fields of an interlaced timing
    double refreshHertz = 0; // frames per second
    bool preferred = false;
    std::optional<unsigned> widthMm; // base-block descriptors only
    std::optional<unsigned> heightMm;
    uint64_t area() const { return uint64_t{horizontal} * vertical; }
};

// Sizes and refresh from the active and blanking counts. An interlaced timing gives one field's lines: the frame
// has both fields and the extra half line each field carries (2 × 562 + 1 = 1125 for 1080i), and its rate is
// the field rate halved.
Timing timingFrom(double pixelClockHz, unsigned hActive, unsigned hBlank, unsigned vActive, unsigned vBlank,
                  bool interlaced) {
    Timing timing;
    timing.horizontal = hActive;
    const double hTotal = static_cast<double>(hActive) + hBlank;
    if (interlaced) {
        timing.vertical = 2 * vActive;
        timing.refreshHertz = pixelClockHz / (hTotal * (2.0 * (static_cast<double>(vActive) + vBlank) + 1));
    } else {
        timing.vertical = vActive;
        timing.refreshHertz = pixelClockHz / (hTotal * (static_cast<double>(vActive) + vBlank));
    }
    return timing;
}

// The base block's first descriptor, when it is a timing (VESA E-EDID 1.4, 3.10.2).
std::optional<Timing> baseTiming(std::string_view bytes) {
    constexpr size_t d = 54;
    const unsigned pixelClock10kHz = little16(bytes, d);
    if (pixelClock10kHz == 0) return std::nullopt;
    const unsigned hActive = byteAt(bytes, d + 2) | (byteAt(bytes, d + 4) & 0xF0) << 4;
    const unsigned hBlank = byteAt(bytes, d + 3) | (byteAt(bytes, d + 4) & 0x0F) << 8;
    const unsigned vActive = byteAt(bytes, d + 5) | (byteAt(bytes, d + 7) & 0xF0) << 4;
    const unsigned vBlank = byteAt(bytes, d + 6) | (byteAt(bytes, d + 7) & 0x0F) << 8;
    if (hActive == 0 || vActive == 0) return std::nullopt;
    auto timing = timingFrom(pixelClock10kHz * 10000.0, hActive, hBlank, vActive, vBlank, byteAt(bytes, d + 17) & 0x80);
    timing.preferred = true;
    timing.widthMm = byteAt(bytes, d + 12) | (byteAt(bytes, d + 14) & 0xF0) << 4;
    timing.heightMm = byteAt(bytes, d + 13) | (byteAt(bytes, d + 14) & 0x0F) << 8;
    return timing;
}

// What the DisplayID extensions say: their timings and the image size of the display parameters block.
struct DisplayIdFacts {
    std::vector<Timing> timings;
    std::optional<unsigned> widthMm;
    std::optional<unsigned> heightMm;
};

// A 20-byte type I (DisplayID 1.x, tag 0x03: clock in 10 kHz) or type VII (DisplayID 2.0, tag 0x22: clock in
// 1 kHz) timing descriptor; every count is stored minus one.
std::optional<Timing> displayIdTiming(std::string_view d, double clockUnitHz) {
    const unsigned clock = byteAt(d, 0) | byteAt(d, 1) << 8 | byteAt(d, 2) << 16;
    const unsigned options = byteAt(d, 3);
    const unsigned hActive = little16(d, 4) + 1u;
    const unsigned hBlank = little16(d, 6) + 1u;
    const unsigned vActive = little16(d, 12) + 1u;
    const unsigned vBlank = little16(d, 14) + 1u;
    auto timing = timingFrom((clock + 1.0) * clockUnitHz, hActive, hBlank, vActive, vBlank, options & 0x10);
    timing.preferred = options & 0x80;
    return timing;
}

// The data blocks of one DisplayID section inside an EDID extension block (tag 0x70): byte 1 the version, byte 2
// the length of the blocks that start at byte 5. DisplayID 1.3 section 4 and DisplayID 2.0 section 3.
void readDisplayIdSection(std::string_view block, DisplayIdFacts& facts) {
    const unsigned version = byteAt(block, 1);
    const size_t end = std::min<size_t>(5 + byteAt(block, 2), 127);
    size_t at = 5;
    while (at + 3 <= end) {
        const unsigned tag = byteAt(block, at);
        const unsigned revision = byteAt(block, at + 1);
        const size_t length = byteAt(block, at + 2);
        const size_t payload = at + 3;
        if (payload + length > end) break;
        const auto data = block.substr(payload, length);
        if (tag == 0x03 || tag == 0x22) {
            const double unit = tag == 0x03 ? 10000.0 : 1000.0;
            for (size_t t = 0; t + 20 <= data.size(); t += 20)
                if (auto timing = displayIdTiming(data.substr(t, 20), unit)) facts.timings.push_back(*timing);
        } else if ((tag == 0x01 && version < 0x20 && data.size() >= 4) || (tag == 0x21 && data.size() >= 4)) {
            // Image size in tenths of a millimetre; DisplayID 2.0 may say whole millimetres (revision bit 7).
            const double unitMm = (tag == 0x21 && (revision & 0x80)) ? 1.0 : 0.1;
            const unsigned width = static_cast<unsigned>(std::lround(little16(data, 0) * unitMm));
            const unsigned height = static_cast<unsigned>(std::lround(little16(data, 2) * unitMm));
            if (width > 0 && height > 0) {
                facts.widthMm = width;
                facts.heightMm = height;
            }
        }
        if (tag == 0 && length == 0) break; // padding
        at = payload + length;
    }
}

DisplayIdFacts readDisplayId(std::string_view bytes) {
    DisplayIdFacts facts;
    for (size_t offset = 128; offset + 128 <= bytes.size(); offset += 128) {
        const auto block = bytes.substr(offset, 128);
        if (byteAt(block, 0) != 0x70) continue;
        unsigned sum = 0;
        for (size_t i = 0; i < 128; ++i) sum += byteAt(block, i);
        if (sum % 256 != 0) continue;
        readDisplayIdSection(block, facts);
    }
    return facts;
}

// Texts some sinks put in the descriptor's image size instead of their own: the aspect ratio, in millimetres or
// tenths of them. Seen on unrelated monitors and TVs alike, so such a size says nothing about the sink.
bool isPlaceholderMillimetres(unsigned width, unsigned height) {
    static constexpr std::pair<unsigned, unsigned> kPlaceholders[] = {
        {16, 9}, {16, 10}, {4, 3}, {160, 90}, {160, 100}, {40, 30},
    };
    return std::find(std::begin(kPlaceholders), std::end(kPlaceholders), std::pair{width, height}) !=
           std::end(kPlaceholders);
}

// The basic block's centimetres as an aspect ratio rather than a size (E-EDID 1.4 allows only the 0 form, but TVs
// write 16 × 9): small, and a ratio screens are made in.
bool isAspectCentimetres(unsigned width, unsigned height) {
    static constexpr std::pair<unsigned, unsigned> kRatios[] = {
        {16, 9}, {16, 10}, {4, 3}, {5, 4}, {3, 2}, {21, 9}, {32, 9}, {64, 27}, {43, 18},
    };
    return std::find(std::begin(kRatios), std::end(kRatios), std::pair{width, height}) != std::end(kRatios);
}

bool near(unsigned millimetres, unsigned centimetres) {
    const int difference = std::abs(static_cast<int>(millimetres) - static_cast<int>(centimetres * 10));
    return difference <= 15 || difference * 10 <= static_cast<int>(centimetres * 10);
}

} // namespace

std::optional<EdidFacts> parseEdid(std::string_view bytes) {
    static constexpr unsigned char kHeader[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    if (bytes.size() < 128) return std::nullopt;
    for (size_t i = 0; i < sizeof kHeader; ++i)
        if (byteAt(bytes, i) != kHeader[i]) return std::nullopt;
    unsigned sum = 0;
    for (size_t i = 0; i < 128; ++i) sum += byteAt(bytes, i);
    if (sum % 256 != 0) return std::nullopt;

    // The base block's first descriptor is the preferred timing when its pixel clock is not zero. A DisplayID
    // extension takes over when the base block has none, or when it marks a larger mode as preferred (the base
    // block then carries a smaller or slower mode for older sources).
    const auto base = baseTiming(bytes);
    const auto displayId = readDisplayId(bytes);
    const Timing* displayIdChoice = nullptr;
    for (const auto& timing : displayId.timings)
        if (timing.preferred && !displayIdChoice) displayIdChoice = &timing;
    if (!displayIdChoice && !base && !displayId.timings.empty()) displayIdChoice = &displayId.timings.front();
    // A preferred DisplayID mode of the base mode's size but a higher rate is the panel's own (120 Hz laptop
    // panels keep a 60 Hz mode in the base block for older sources).
    const bool useDisplayId =
        displayIdChoice && (!base || displayIdChoice->area() > base->area() ||
                            (displayIdChoice->area() == base->area() && displayIdChoice->preferred &&
                             displayIdChoice->refreshHertz > base->refreshHertz + 0.5));
    if (!base && !useDisplayId) return std::nullopt;
    const Timing& chosen = useDisplayId ? *displayIdChoice : *base;
    if (chosen.horizontal == 0 || chosen.vertical == 0) return std::nullopt;

    EdidFacts facts;
    facts.horizontalPixels = chosen.horizontal;
    facts.verticalPixels = chosen.vertical;
    facts.refreshHertz = chosen.refreshHertz;

    // The image size: DisplayID's own when it gives one, else the base descriptor's millimetres or the basic
    // block's centimetres. When those two disagree, a centimetre pair that is only an aspect ratio (16 × 9 beside
    // 698 × 392 mm) yields to the millimetres; a millimetre pair that is a known placeholder, or far from the
    // centimetres, yields to the centimetres.
    if (displayId.widthMm && (useDisplayId || !base)) {
        facts.widthMillimetres = displayId.widthMm;
        facts.heightMillimetres = displayId.heightMm;
        return facts;
    }
    const unsigned widthCm = byteAt(bytes, 21);
    const unsigned heightCm = byteAt(bytes, 22);
    const bool basicSize = widthCm > 0 && heightCm > 0; // 0 means a projector or a variable size
    const unsigned widthMm = base ? base->widthMm.value_or(0) : 0;
    const unsigned heightMm = base ? base->heightMm.value_or(0) : 0;
    const bool timingSize = widthMm >= 10 && heightMm >= 10 && !isPlaceholderMillimetres(widthMm, heightMm);
    bool useTiming = false;
    if (timingSize) {
        if (!basicSize || (near(widthMm, widthCm) && near(heightMm, heightCm)))
            useTiming = true;
        else if (isAspectCentimetres(widthCm, heightCm) && widthMm > 3 * widthCm * 10 && heightMm > 3 * heightCm * 10)
            useTiming = true;
    }
    if (useTiming) {
        facts.widthMillimetres = widthMm;
        facts.heightMillimetres = heightMm;
    } else if (basicSize) {
        facts.widthMillimetres = widthCm * 10;
        facts.heightMillimetres = heightCm * 10;
    }
    return facts;
}

} // namespace host
