// The /proc and sysfs texts the system queries parse: meminfo, stat, uptime, CPU lists and os-release.
#include "FuzzSupport.h"

#include "host/SystemFiles.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::scratch();
    const auto text = fuzzsupport::text(data, size);
    const auto meminfo = host::parseMeminfo(text);
    if (meminfo.memTotal && meminfo.memFree && *meminfo.memFree > *meminfo.memTotal) __builtin_trap();
    (void)host::parseBootTime(text);
    (void)host::parseUptimeSeconds(text);
    (void)host::parseCpuListCount(text);
    for (const char* key : {"NAME", "VERSION_ID", "PRETTY_NAME", "ID"}) (void)host::parseOsReleaseValue(text, key);
    return 0;
}
