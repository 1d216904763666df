// Processor generations: which microarchitecture and manufacturing process an x86 family/model/stepping or an ARM
// implementer/part stands for. Pure look-ups in tables made from the vendors' published model numbers; nothing
// here reads a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

struct ProcessorGeneration {
    std::string microarchitecture;   // "Rocket Lake", "Zen 4", "Firestorm-M1"
    std::optional<std::string> node; // "14 nm", "Intel 7", "TSMC N3B"; nothing where one core is made on many
    // Hybrid x86 designs: the performance and the efficiency core ("Golden Cove", "Gracemont").
    std::optional<std::string> performanceCore;
    std::optional<std::string> efficiencyCore;
};

struct X86Signature {
    std::string_view vendor; // "GenuineIntel", "AuthenticAMD", "HygonGenuine"
    unsigned family = 0;     // the displayed family ("cpu family": base plus extended)
    unsigned model = 0;      // the displayed model ("model": extended model in the high nibble)
    unsigned stepping = 0;
};
// Nothing for a vendor, family or model the tables do not know.
std::optional<ProcessorGeneration> x86Generation(const X86Signature& signature);

// The process node of an ARM core that is made on one process only (Apple's and Qualcomm's own cores); nothing
// for licensed cores, which each licensee makes on its own process.
std::optional<std::string> armCoreNode(unsigned implementer, unsigned part);

} // namespace host
