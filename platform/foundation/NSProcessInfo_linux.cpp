// Process and machine facts on Linux. On "/" they come from the kernel (sysconf, sched_getaffinity,
// CLOCK_MONOTONIC); on a captured device from its device.json, else from its files under the device root.
#include "NSProcessInfo.h"

#include "host/DeviceRoot.h"
#include "host/SystemFiles.h"

#include <nlohmann/json.hpp>

#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace {

// A number from device.json that is a finite, non-negative count; nothing otherwise.
std::optional<double> describedNumber(const char* key) {
    const auto& description = host::deviceDescription();
    const auto found = description.find(key);
    if (found == description.end() || !found->is_number()) return std::nullopt;
    const double value = found->get<double>();
    if (!std::isfinite(value) || value < 0) return std::nullopt;
    return value;
}

struct CpuSetFree {
    void operator()(cpu_set_t* set) const { CPU_FREE(set); }
};

unsigned long liveAffinityCount() {
    // The affinity mask grows with the machine: retry with a larger set until the kernel's mask fits.
    for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
        const size_t size = CPU_ALLOC_SIZE(cpus);
        std::unique_ptr<cpu_set_t, CpuSetFree> set(CPU_ALLOC(cpus));
        if (!set) break;
        CPU_ZERO_S(size, set.get());
        if (sched_getaffinity(0, size, set.get()) == 0) return static_cast<unsigned long>(CPU_COUNT_S(size, set.get()));
        if (errno != EINVAL) break;
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned long>(online) : 0;
}

} // namespace

NSProcessInfo& NSProcessInfo::processInfo() {
    static NSProcessInfo info;
    return info;
}

unsigned long long NSProcessInfo::physicalMemory() const {
    if (host::deviceRootIsLive()) {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        if (pages <= 0 || pageSize <= 0) return 0;
        return static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize);
    }
    if (const auto bytes = describedNumber("physicalMemory")) {
        if (*bytes > 1152921504606846976.0) return 0; // over 2^60 bytes: no machine has that, not a reading
        return static_cast<unsigned long long>(*bytes);
    }
    if (const auto text = host::readDeviceFile("/proc/meminfo", 1u << 20)) {
        if (const auto total = host::parseMeminfo(*text).memTotal) return *total;
    }
    return 0;
}

unsigned long NSProcessInfo::activeProcessorCount() const {
    if (host::deviceRootIsLive()) return liveAffinityCount();
    if (const auto count = describedNumber("activeProcessorCount")) {
        if (*count > std::numeric_limits<unsigned>::max()) return 0;
        return static_cast<unsigned long>(*count);
    }
    if (const auto text = host::readDeviceAttribute("/sys/devices/system/cpu/online")) {
        if (const auto count = host::parseCpuListCount(*text)) return *count;
    }
    return 0;
}

double NSProcessInfo::systemUptime() const {
    if (host::deviceRootIsLive()) {
        timespec now{};
        if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0;
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    }
    // A captured device has no monotonic clock to ask; its running time is recorded in the description. Its
    // /proc/uptime would count suspended time, which this value must not.
    // Beyond 10^12 seconds (some 30,000 years) it is no reading.
    const auto described = describedNumber("systemUptime");
    return described && *described < 1e12 ? *described : 0;
}
