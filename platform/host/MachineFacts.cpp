// Parsers for what the machine says about itself: /proc/cpuinfo, the ARM core names, sysfs numbers and PCI IDs,
// device-tree string lists and the EDID base block. Text (or bytes) in, values out.
// EDID layout: VESA E-EDID 1.4, section 3 (base block) and 3.10.2 (detailed timing descriptor).
#include "MachineFacts.h"
#include "SystemFiles.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

namespace host {
namespace {


std::string_view trim(std::string_view text) { return trimSpaces(text); }

template <class Number>
std::optional<Number> wholeNumber(std::string_view text, int base = 10) {
    Number value{};
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// "0x41" -> 0x41; the prefix is required, as the kernel always writes it.
std::optional<unsigned> hexField(std::string_view text) {
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
    return wholeNumber<unsigned>(text.substr(2), 16);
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
    {0x41, 0xc0d, "Cortex-A17"}, {0x41, 0xc0e, "Cortex-A17"}, {0x41, 0xc0f, "Cortex-A15"},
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
    {0x61, 0x033, "Avalanche-M2"},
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
            if (!wholeNumber<unsigned>(value)) continue;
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
            double mhz = 0;
            const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), mhz);
            if (ec == std::errc() && ptr == value.data() + value.size() && mhz > 0 && std::isfinite(mhz) &&
                (!fields.megahertz || mhz > *fields.megahertz))
                fields.megahertz = mhz;
        } else if (key == "CPU architecture" && !fields.armArchitecture) {
            // "8", or "AArch64" on some old kernels.
            fields.armArchitecture = value == "AArch64" ? std::optional<unsigned>(8) : wholeNumber<unsigned>(value);
        } else if (key == "CPU implementer") {
            implementer = hexField(value);
        } else if (key == "CPU part") {
            part = hexField(value);
        } else if (key == "flags") {
            std::string_view flags = value;
            while (!flags.empty()) {
                const auto space = flags.find_first_of(" \t");
                if (flags.substr(0, space) == "lm") fields.longMode = true;
                if (space == std::string_view::npos) break;
                flags.remove_prefix(space + 1);
            }
        } else if (key == "cpu cores" && !fields.coresPerPackage) {
            fields.coresPerPackage = wholeNumber<unsigned>(value);
        } else if (key == "siblings" && !fields.threadsPerPackage) {
            fields.threadsPerPackage = wholeNumber<unsigned>(value);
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

std::optional<uint64_t> parseDecimalAttribute(std::string_view text) { return wholeNumber<uint64_t>(trim(text)); }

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
        if (auto mhz = wholeNumber<unsigned>(clock.substr(0, unit)); mhz && (!highest || *mhz > *highest))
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
        if (wholeNumber<unsigned>(key)) pages = true; // " 0: bf fe 0f fe ..."
    }
    if (pages) return false;
    return std::nullopt;
}

std::optional<EdidFacts> parseEdid(std::string_view bytes) {
    static constexpr unsigned char kHeader[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    if (bytes.size() < 128) return std::nullopt;
    for (size_t i = 0; i < sizeof kHeader; ++i)
        if (byteAt(bytes, i) != kHeader[i]) return std::nullopt;
    unsigned sum = 0;
    for (size_t i = 0; i < 128; ++i) sum += byteAt(bytes, i);
    if (sum % 256 != 0) return std::nullopt;

    // The first 18-byte descriptor (offset 54) is the preferred timing when its pixel clock is not zero.
    constexpr size_t d = 54;
    const unsigned pixelClock10kHz = little16(bytes, d);
    if (pixelClock10kHz == 0) return std::nullopt;
    const unsigned hActive = byteAt(bytes, d + 2) | (byteAt(bytes, d + 4) & 0xF0) << 4;
    const unsigned hBlank = byteAt(bytes, d + 3) | (byteAt(bytes, d + 4) & 0x0F) << 8;
    const unsigned vActive = byteAt(bytes, d + 5) | (byteAt(bytes, d + 7) & 0xF0) << 4;
    const unsigned vBlank = byteAt(bytes, d + 6) | (byteAt(bytes, d + 7) & 0x0F) << 8;
    if (hActive == 0 || vActive == 0) return std::nullopt;

    EdidFacts facts;
    facts.horizontalPixels = hActive;
    facts.verticalPixels = vActive;
    const double pixelsPerFrame = static_cast<double>(hActive + hBlank) * static_cast<double>(vActive + vBlank);
    facts.refreshHertz = pixelClock10kHz * 10000.0 / pixelsPerFrame;
    // An interlaced timing (flag bit 7) describes fields, two per frame.
    if (byteAt(bytes, d + 17) & 0x80) facts.refreshHertz /= 2;

    const unsigned widthMm = byteAt(bytes, d + 12) | (byteAt(bytes, d + 14) & 0xF0) << 4;
    const unsigned heightMm = byteAt(bytes, d + 13) | (byteAt(bytes, d + 14) & 0x0F) << 8;
    // Some panels put the aspect ratio (16 x 9) or nonsense here; only trust a size that roughly agrees with the
    // basic block's centimetres when both are given.
    const unsigned widthCm = byteAt(bytes, 21);
    const unsigned heightCm = byteAt(bytes, 22);
    const bool timingSize = widthMm >= 10 && heightMm >= 10;
    const bool basicSize = widthCm > 0 && heightCm > 0; // 0 means a projector or a variable size
    const bool agree = !basicSize || (std::abs(static_cast<int>(widthMm) - static_cast<int>(widthCm * 10)) <= 15 &&
                                      std::abs(static_cast<int>(heightMm) - static_cast<int>(heightCm * 10)) <= 15);
    if (timingSize && agree) {
        facts.widthMillimetres = widthMm;
        facts.heightMillimetres = heightMm;
    } else if (basicSize) {
        facts.widthMillimetres = widthCm * 10;
        facts.heightMillimetres = heightCm * 10;
    }
    return facts;
}

} // namespace host
