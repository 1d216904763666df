// The debug channel: the switch and the reasons already said.
#include "DebugLog.h"

#include "HostLog.h"

#include <mutex>
#include <set>
#include <string>

namespace {

// The reasons said since the debug channel was switched on; bounded, as a broken tree could name endless files.
constexpr size_t kMaxDebugReasons = 4096;
std::mutex& debugReasonsMutex() {
    static std::mutex m;
    return m;
}
std::set<std::string, std::less<>>& debugReasonsSaid() {
    static std::set<std::string, std::less<>> said;
    return said;
}

} // namespace

std::atomic<bool> hostlog_detail::debugChannelOn{false};

void setDebugLogging(bool on) {
    if (on) {
        std::lock_guard lock(debugReasonsMutex());
        debugReasonsSaid().clear();
    }
    hostlog_detail::debugChannelOn.store(on, std::memory_order_relaxed);
}

void debugLogLine(std::string_view reason) {
    if (!debugLoggingEnabled()) return;
    {
        std::lock_guard lock(debugReasonsMutex());
        auto& said = debugReasonsSaid();
        if (said.size() >= kMaxDebugReasons || said.contains(reason)) return;
        said.emplace(reason);
    }
    hostLogLine("debug: " + std::string(reason));
}
