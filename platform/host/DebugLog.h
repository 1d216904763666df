// The debug channel of the log: off by default; tavrin --debug or TAVRIN_LOG=debug switches it on. Readers that
// fall back to "no value" say why on it ("Battery \"BAT1\": not present"), as a log line "debug: <reason>" through
// hostLogLine (HostLog.h), each distinct reason once for the life of the channel, so a value read on every battery
// event does not repeat it. Off, it costs one relaxed load of a flag per call: debugLog builds its text only when
// the channel is on.
#pragma once

#include <atomic>
#include <string_view>

namespace hostlog_detail {
extern std::atomic<bool> debugChannelOn;
}
inline bool debugLoggingEnabled() { return hostlog_detail::debugChannelOn.load(std::memory_order_relaxed); }
// Switching the channel on forgets which reasons were already said.
void setDebugLogging(bool on);
// Logs "debug: " + reason unless the same reason was logged since the channel was switched on; nothing when off.
void debugLogLine(std::string_view reason);
// debugLog([&] { return "camera " + node + ": not a capture device"; }): the text is made only when the channel is on.
template <class MakeReason>
inline void debugLog(MakeReason&& makeReason) {
    if (debugLoggingEnabled()) debugLogLine(makeReason());
}
