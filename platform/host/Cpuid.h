// What the live processor says of itself through CPUID where sysfs says nothing (virtual machines often expose no
// cache directories): its caches. Elsewhere than on x86 the answers are empty.
#pragma once

#include "MachineFacts.h"

#include <vector>

namespace host {

// The caches the processor describes: the deterministic cache leaves (Intel 4, AMD 0x8000001D) with sizes and how
// many logical processors share each, else AMD's legacy leaves 0x80000005/6 with sizes only (instances and
// sharedBy then 0: unknown). Empty when it describes none.
std::vector<CacheFacts> liveCpuidCaches();

} // namespace host
