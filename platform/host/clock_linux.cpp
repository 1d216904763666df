// The current time on Linux, or the instant a captured device was captured.
#include "clock.h"

#include "DeviceRoot.h"
#include "ReadOnce.h"
#include "SystemFiles.h"

#include <cmath>
#include <optional>
#include <ctime>

namespace host {

namespace {

// The captured device's boot time plus its uptime; nothing when the capture lacks either. Read once per
// host::ReadOnceScope, as the other boot facts are.
std::optional<int64_t> capturedInstant() {
    static const char key = 0;
    return ReadOnceScope::reading<std::optional<int64_t>>(&key, []() -> std::optional<int64_t> {
        const auto stat = readDeviceFile("/proc/stat", 8u << 20);
        const auto uptime = readDeviceFile("/proc/uptime", 4096);
        const auto bootTime = stat ? parseBootTime(*stat) : std::nullopt;
        const auto seconds = uptime ? parseUptimeSeconds(*uptime) : std::nullopt;
        // Checked: a boot time near the largest instant plus the uptime would overflow.
        int64_t captured = 0;
        if (bootTime && seconds && *seconds < 1e12 &&
            !__builtin_add_overflow(*bootTime, static_cast<int64_t>(std::floor(*seconds)), &captured))
            return captured;
        return std::nullopt;
    });
}

} // namespace

int64_t time(int64_t* result) {
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    if (!deviceRootIsLive()) {
        if (const auto captured = capturedInstant()) now = *captured;
    }
    if (result) *result = now;
    return now;
}

} // namespace host
