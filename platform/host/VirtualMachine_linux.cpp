// The live processor's hypervisor signature: CPUID leaf 0x40000000, which hypervisors fill for their guests
// (EBX, ECX, EDX hold twelve bytes of name). Only asked when the processor says a hypervisor is present (leaf 1,
// ECX bit 31), as bare metal answers the leaf with whatever the highest basic leaf holds.
#include "VirtualMachine.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <cstring>

namespace host {

std::optional<std::string> liveHypervisorSignature() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & (1u << 31))) return std::nullopt;
    __cpuid(0x40000000, eax, ebx, ecx, edx);
    char signature[12];
    std::memcpy(signature, &ebx, 4);
    std::memcpy(signature + 4, &ecx, 4);
    std::memcpy(signature + 8, &edx, 4);
    std::string text(signature, sizeof signature);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    if (text.empty()) return std::nullopt;
    return text;
#else
    return std::nullopt;
#endif
}

} // namespace host
