// CPUID cache descriptors on x86 (Intel SDM vol. 2A, CPUID leaf 04H; AMD APM vol. 3, E.4.15 and E.4.4-E.4.5).
// Other architectures compile to an empty answer.
#include "Cpuid.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace host {

#if defined(__x86_64__) || defined(__i386__)
namespace {

struct Registers {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// __cpuid_count puts the subleaf in ECX. Leaves 4 and 0x8000001D need it to pick the cache.
Registers cpuid(unsigned leaf, unsigned subleaf = 0) {
    Registers r;
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
    return r;
}

// Indexed by the type field, 1 to 3. The loop below stops before it could read past these entries.
constexpr const char* kCacheTypes[] = {nullptr, "Data", "Instruction", "Unified"};

// The deterministic cache parameters: one subleaf per cache until a type of 0.
std::vector<CacheFacts> deterministicCaches(unsigned leaf) {
    std::vector<CacheFacts> caches;
    // The cap of 16 subleaves bounds the loop even if a type of 0 never comes.
    for (unsigned subleaf = 0; subleaf < 16; ++subleaf) {
        const auto r = cpuid(leaf, subleaf);
        const unsigned type = r.eax & 0x1F;
        // A type above 3 would index past kCacheTypes, so it ends the list as well.
        if (type == 0 || type > 3) break;
        CacheFacts cache;
        cache.level = (r.eax >> 5) & 0x7;
        cache.type = kCacheTypes[type];
        // Each field holds its value minus one: ways, partitions, line size and sets. Example:
        // fields 7, 0, 63 and sets 63 give 8 × 1 × 64 × 64 = 32768 bytes.
        cache.bytes = uint64_t{((r.ebx >> 22) & 0x3FF) + 1} * (((r.ebx >> 12) & 0x3FF) + 1) * ((r.ebx & 0xFFF) + 1) *
                      (uint64_t{r.ecx} + 1);
        // This is the field plus one. instances keeps its default here.
        cache.sharedBy = ((r.eax >> 14) & 0xFFF) + 1;
        caches.push_back(cache);
    }
    return caches;
}

} // namespace

std::vector<CacheFacts> liveCpuidCaches() {
    unsigned maxBasic = 0, vendor1 = 0, vendor2 = 0, vendor3 = 0;
    // The registers are taken in EBX, EDX, ECX order, hence vendor3 before vendor2.
    __cpuid(0, maxBasic, vendor1, vendor3, vendor2);
    const bool amd = vendor1 == 0x68747541; // "Auth"
    const unsigned maxExtended = cpuid(0x80000000).eax;
    std::vector<CacheFacts> caches;
    // AMD's extended leaf is used only when the topology-extensions bit is set. Any other vendor
    // uses leaf 4.
    if (!amd && maxBasic >= 4) caches = deterministicCaches(4);
    if (amd && maxExtended >= 0x8000001D && (cpuid(0x80000001).ecx & (1u << 22))) // topology extensions
        caches = deterministicCaches(0x8000001D);
    // The legacy leaves are read only on AMD, when no deterministic cache was found and leaf
    // 0x80000006 exists.
    if (!caches.empty() || !amd || maxExtended < 0x80000006) return caches;

    const auto l1 = cpuid(0x80000005);
    const auto l2l3 = cpuid(0x80000006);
    const struct {
        unsigned level;
        const char* type;
        uint64_t bytes;
    } legacy[] = {
        {1, "Data", uint64_t{l1.ecx >> 24} * 1024},
        {1, "Instruction", uint64_t{l1.edx >> 24} * 1024},
        {2, "Unified", uint64_t{l2l3.ecx >> 16} * 1024},
        {3, "Unified", uint64_t{l2l3.edx >> 18} * 512 * 1024},
    };
    // A size of 0 means the cache is not reported, so it is left out. For L3, the top 14 bits
    // count units of 512 KB.
    for (const auto& cache : legacy)
        if (cache.bytes > 0) caches.push_back({cache.level, cache.type, cache.bytes, 0, 0});
    return caches;
}

#else

// Architectures other than x86 report no caches.
std::vector<CacheFacts> liveCpuidCaches() { return {}; }

#endif

} // namespace host
