// The generation tables. x86 rows come from Intel's and AMD's published family and model numbers (Intel's
// software developer's manual, table "CPUID signature values of DisplayFamily_DisplayModel", and AMD's processor
// programming references per family); a row covers a range of models and, where one model number was reused
// across generations (Kaby Lake to Comet Lake), a range of steppings. The first matching row wins.
#include "ProcessorGenerations.h"

namespace host {
namespace {

// One row of the x86 table. A signature matches when vendor and family are equal, the model lies
// from firstModel to lastModel and the stepping from firstStepping to lastStepping, all bounds
// inclusive.
struct X86Row {
    // Compared exactly with the signature's vendor text.
    std::string_view vendor;
    unsigned family;
    unsigned firstModel;
    unsigned lastModel;
    // Lowest stepping the row covers. Even when lastStepping is kAny, a stepping below this misses
    // the row.
    unsigned firstStepping;
    // Highest stepping the row covers, or kAny for no upper bound. Family 6 model 0x8E stepping 10
    // misses the 0-9 row and lands on the 10-10 row.
    unsigned lastStepping;
    std::string_view microarchitecture;
    std::string_view node;
    // Empty for designs without separate core types; text() then turns this field and
    // efficiencyCore into no value.
    std::string_view performanceCore = {}; // hybrid designs only
    std::string_view efficiencyCore = {};
};

// The vendor texts the rows compare against, matched exactly.
constexpr std::string_view kIntel = "GenuineIntel";
constexpr std::string_view kAmd = "AuthenticAMD";
constexpr std::string_view kHygon = "HygonGenuine";
// Only lastStepping treats this as unbounded. As a lastModel, as in the full-family rows, 0xFF is
// an ordinary inclusive bound.
constexpr unsigned kAny = 0xFF;

// clang-format off
constexpr X86Row kX86Generations[] = {
    // Intel Core and Xeon, family 6
    {kIntel, 6, 0x1A, 0x1A, 0, kAny, "Nehalem", "45 nm"},
    {kIntel, 6, 0x1E, 0x1F, 0, kAny, "Nehalem", "45 nm"},
    {kIntel, 6, 0x2E, 0x2E, 0, kAny, "Nehalem", "45 nm"},
    {kIntel, 6, 0x25, 0x25, 0, kAny, "Westmere", "32 nm"},
    {kIntel, 6, 0x2C, 0x2C, 0, kAny, "Westmere", "32 nm"},
    {kIntel, 6, 0x2F, 0x2F, 0, kAny, "Westmere", "32 nm"},
    {kIntel, 6, 0x2A, 0x2A, 0, kAny, "Sandy Bridge", "32 nm"},
    {kIntel, 6, 0x2D, 0x2D, 0, kAny, "Sandy Bridge-E", "32 nm"},
    {kIntel, 6, 0x3A, 0x3A, 0, kAny, "Ivy Bridge", "22 nm"},
    {kIntel, 6, 0x3E, 0x3E, 0, kAny, "Ivy Bridge-E", "22 nm"},
    {kIntel, 6, 0x3C, 0x3C, 0, kAny, "Haswell", "22 nm"},
    {kIntel, 6, 0x45, 0x46, 0, kAny, "Haswell", "22 nm"},
    {kIntel, 6, 0x3F, 0x3F, 0, kAny, "Haswell-E", "22 nm"},
    {kIntel, 6, 0x3D, 0x3D, 0, kAny, "Broadwell", "14 nm"},
    {kIntel, 6, 0x47, 0x47, 0, kAny, "Broadwell", "14 nm"},
    {kIntel, 6, 0x4F, 0x4F, 0, kAny, "Broadwell-E", "14 nm"},
    {kIntel, 6, 0x56, 0x56, 0, kAny, "Broadwell-DE", "14 nm"},
    {kIntel, 6, 0x4E, 0x4E, 0, kAny, "Skylake", "14 nm"},
    {kIntel, 6, 0x5E, 0x5E, 0, kAny, "Skylake", "14 nm"},
    {kIntel, 6, 0x55, 0x55, 0, 4, "Skylake-SP", "14 nm"},
    {kIntel, 6, 0x55, 0x55, 5, 7, "Cascade Lake", "14 nm"},
    {kIntel, 6, 0x55, 0x55, 10, 11, "Cooper Lake", "14 nm"},
    {kIntel, 6, 0x8E, 0x8E, 0, 9, "Kaby Lake", "14 nm"},
    {kIntel, 6, 0x8E, 0x8E, 10, 10, "Kaby Lake R", "14 nm"},
    {kIntel, 6, 0x8E, 0x8E, 11, 11, "Whiskey Lake", "14 nm"},
    {kIntel, 6, 0x8E, 0x8E, 12, kAny, "Comet Lake", "14 nm"},
    {kIntel, 6, 0x9E, 0x9E, 0, 9, "Kaby Lake", "14 nm"},
    {kIntel, 6, 0x9E, 0x9E, 10, kAny, "Coffee Lake", "14 nm"},
    {kIntel, 6, 0xA5, 0xA6, 0, kAny, "Comet Lake", "14 nm"},
    {kIntel, 6, 0x66, 0x66, 0, kAny, "Cannon Lake", "10 nm"},
    {kIntel, 6, 0x7D, 0x7E, 0, kAny, "Ice Lake", "10 nm"},
    {kIntel, 6, 0x6A, 0x6A, 0, kAny, "Ice Lake-SP", "10 nm"},
    {kIntel, 6, 0x6C, 0x6C, 0, kAny, "Ice Lake-D", "10 nm"},
    {kIntel, 6, 0x8C, 0x8D, 0, kAny, "Tiger Lake", "10 nm"},
    {kIntel, 6, 0xA7, 0xA7, 0, kAny, "Rocket Lake", "14 nm"},
    {kIntel, 6, 0x8A, 0x8A, 0, kAny, "Lakefield", "10 nm", "Sunny Cove", "Tremont"},
    {kIntel, 6, 0x97, 0x97, 0, kAny, "Alder Lake", "Intel 7", "Golden Cove", "Gracemont"},
    {kIntel, 6, 0x9A, 0x9A, 0, kAny, "Alder Lake", "Intel 7", "Golden Cove", "Gracemont"},
    {kIntel, 6, 0xBE, 0xBE, 0, kAny, "Alder Lake-N", "Intel 7"},
    {kIntel, 6, 0xB7, 0xB7, 0, kAny, "Raptor Lake", "Intel 7", "Raptor Cove", "Gracemont"},
    {kIntel, 6, 0xBA, 0xBA, 0, kAny, "Raptor Lake", "Intel 7", "Raptor Cove", "Gracemont"},
    {kIntel, 6, 0xBF, 0xBF, 0, kAny, "Raptor Lake", "Intel 7", "Raptor Cove", "Gracemont"},
    {kIntel, 6, 0xAA, 0xAA, 0, kAny, "Meteor Lake", "Intel 4", "Redwood Cove", "Crestmont"},
    {kIntel, 6, 0xAC, 0xAC, 0, kAny, "Meteor Lake", "Intel 4", "Redwood Cove", "Crestmont"},
    {kIntel, 6, 0xB5, 0xB5, 0, kAny, "Arrow Lake-U", "Intel 3", "Redwood Cove", "Crestmont"},
    {kIntel, 6, 0xC5, 0xC6, 0, kAny, "Arrow Lake", "TSMC N3B", "Lion Cove", "Skymont"},
    {kIntel, 6, 0xBD, 0xBD, 0, kAny, "Lunar Lake", "TSMC N3B", "Lion Cove", "Skymont"},
    {kIntel, 6, 0xCC, 0xCC, 0, kAny, "Panther Lake", "Intel 18A", "Cougar Cove", "Darkmont"},
    {kIntel, 6, 0x8F, 0x8F, 0, kAny, "Sapphire Rapids", "Intel 7"},
    {kIntel, 6, 0xCF, 0xCF, 0, kAny, "Emerald Rapids", "Intel 7"},
    {kIntel, 6, 0xAD, 0xAE, 0, kAny, "Granite Rapids", "Intel 3"},
    {kIntel, 6, 0xAF, 0xAF, 0, kAny, "Sierra Forest", "Intel 3"},
    {kIntel, 6, 0xDD, 0xDD, 0, kAny, "Clearwater Forest", "Intel 18A"},
    {kIntel, 6, 0x57, 0x57, 0, kAny, "Knights Landing", "14 nm"},
    {kIntel, 6, 0x85, 0x85, 0, kAny, "Knights Mill", "14 nm"},
    // Intel Atom, family 6
    {kIntel, 6, 0x1C, 0x1C, 0, kAny, "Bonnell", "45 nm"},
    {kIntel, 6, 0x26, 0x26, 0, kAny, "Bonnell", "45 nm"},
    {kIntel, 6, 0x27, 0x27, 0, kAny, "Saltwell", "32 nm"},
    {kIntel, 6, 0x35, 0x36, 0, kAny, "Saltwell", "32 nm"},
    {kIntel, 6, 0x37, 0x37, 0, kAny, "Silvermont", "22 nm"},
    {kIntel, 6, 0x4A, 0x4A, 0, kAny, "Silvermont", "22 nm"},
    {kIntel, 6, 0x4D, 0x4D, 0, kAny, "Silvermont", "22 nm"},
    {kIntel, 6, 0x5A, 0x5A, 0, kAny, "Silvermont", "22 nm"},
    {kIntel, 6, 0x4C, 0x4C, 0, kAny, "Airmont", "14 nm"},
    {kIntel, 6, 0x5C, 0x5C, 0, kAny, "Goldmont", "14 nm"},
    {kIntel, 6, 0x5F, 0x5F, 0, kAny, "Goldmont", "14 nm"},
    {kIntel, 6, 0x7A, 0x7A, 0, kAny, "Goldmont Plus", "14 nm"},
    {kIntel, 6, 0x86, 0x86, 0, kAny, "Tremont", "10 nm"},
    {kIntel, 6, 0x96, 0x96, 0, kAny, "Tremont", "10 nm"},
    {kIntel, 6, 0x9C, 0x9C, 0, kAny, "Tremont", "10 nm"},
    // AMD
    {kAmd, 0x10, 0x00, 0xFF, 0, kAny, "K10", "45 nm"},
    {kAmd, 0x12, 0x00, 0xFF, 0, kAny, "K10 (Llano)", "32 nm"},
    {kAmd, 0x14, 0x00, 0xFF, 0, kAny, "Bobcat", "40 nm"},
    {kAmd, 0x15, 0x00, 0x01, 0, kAny, "Bulldozer", "32 nm"},
    {kAmd, 0x15, 0x02, 0x1F, 0, kAny, "Piledriver", "32 nm"},
    {kAmd, 0x15, 0x30, 0x3F, 0, kAny, "Steamroller", "28 nm"},
    {kAmd, 0x15, 0x60, 0x7F, 0, kAny, "Excavator", "28 nm"},
    {kAmd, 0x16, 0x00, 0x0F, 0, kAny, "Jaguar", "28 nm"},
    {kAmd, 0x16, 0x30, 0x3F, 0, kAny, "Puma", "28 nm"},
    {kAmd, 0x17, 0x08, 0x08, 0, kAny, "Zen+", "12 nm"},
    {kAmd, 0x17, 0x18, 0x18, 0, kAny, "Zen+", "12 nm"},
    {kAmd, 0x17, 0x00, 0x2F, 0, kAny, "Zen", "14 nm"},
    {kAmd, 0x17, 0x30, 0x9F, 0, kAny, "Zen 2", "7 nm"},
    {kAmd, 0x17, 0xA0, 0xAF, 0, kAny, "Zen 2", "6 nm"},
    {kAmd, 0x19, 0x00, 0x0F, 0, kAny, "Zen 3", "7 nm"},
    {kAmd, 0x19, 0x10, 0x1F, 0, kAny, "Zen 4", "5 nm"},
    {kAmd, 0x19, 0x20, 0x3F, 0, kAny, "Zen 3", "7 nm"},
    {kAmd, 0x19, 0x40, 0x4F, 0, kAny, "Zen 3+", "6 nm"},
    {kAmd, 0x19, 0x50, 0x5F, 0, kAny, "Zen 3", "7 nm"},
    {kAmd, 0x19, 0x60, 0x6F, 0, kAny, "Zen 4", "5 nm"},
    {kAmd, 0x19, 0x70, 0x7F, 0, kAny, "Zen 4", "4 nm"},
    {kAmd, 0x19, 0xA0, 0xAF, 0, kAny, "Zen 4c", "5 nm"},
    {kAmd, 0x1A, 0x00, 0x0F, 0, kAny, "Zen 5", "4 nm"},
    {kAmd, 0x1A, 0x10, 0x1F, 0, kAny, "Zen 5c", "3 nm"},
    {kAmd, 0x1A, 0x20, 0x7F, 0, kAny, "Zen 5", "4 nm"},
    // Hygon: AMD's first Zen, licensed
    {kHygon, 0x18, 0x00, 0x0F, 0, kAny, "Zen (Dhyana)", "14 nm"},
};
// clang-format on

struct ArmNode {
    // Implementer code reported for the core, matched exactly.
    unsigned implementer;
    // firstPart and lastPart form an inclusive range of part numbers.
    unsigned firstPart;
    unsigned lastPart;
    // The process node text returned for a matching core.
    std::string_view node;
};
// Apple's cores (Asahi Linux reports them under implementer 0x61) and Qualcomm's Oryon.
constexpr ArmNode kArmNodes[] = {
    {0x61, 0x020, 0x029, "5 nm"}, // A14, M1, M1 Pro/Max: TSMC N5
    {0x61, 0x030, 0x039, "5 nm"}, // M2 family: TSMC N5P
    {0x51, 0x001, 0x001, "4 nm"}, // Oryon (Snapdragon X): TSMC N4
};

// Turns an empty table cell into no value and any other cell into a string of its own.
std::optional<std::string> text(std::string_view view) {
    if (view.empty()) return std::nullopt;
    return std::string(view);
}

} // namespace

// Scans the rows in order and returns the first match, so narrower rows must come before broader
// ones. kAmd family 0x17 model 0x18 meets its single-model row before the 0x00-0x2F row, while
// model 0x11 reaches the 0x00-0x2F row.
std::optional<ProcessorGeneration> x86Generation(const X86Signature& signature) {
    for (const auto& row : kX86Generations) {
        // Vendor and family must both match before the model range is checked.
        if (row.vendor != signature.vendor || row.family != signature.family) continue;
        if (signature.model < row.firstModel || signature.model > row.lastModel) continue;
        // kIntel family 6 model 0x55 stepping 6 fails the 0-4 row and matches the 5-7 row.
        if (signature.stepping < row.firstStepping ||
            (row.lastStepping != kAny && signature.stepping > row.lastStepping))
            continue;
        // The microarchitecture is always filled in; node and the core names are no value where
        // the row leaves them empty.
        return ProcessorGeneration{std::string(row.microarchitecture), text(row.node), text(row.performanceCore),
                                   text(row.efficiencyCore)};
    }
    // No value when no row covers the signature: kAmd family 0x15 model 0x20 falls between the
    // 0x02-0x1F and 0x30-0x3F rows.
    return std::nullopt;
}

// Gives the node for an Arm core whose implementer matches a row and whose part lies in that row's
// inclusive range. Implementer 0x61 part 0x025 gives "5 nm", and a core no row covers gives no
// value.
std::optional<std::string> armCoreNode(unsigned implementer, unsigned part) {
    for (const auto& row : kArmNodes)
        if (row.implementer == implementer && part >= row.firstPart && part <= row.lastPart)
            return std::string(row.node);
    return std::nullopt;
}

} // namespace host
