// The current time, as the uptime query asks it: for the device under the device root.
#pragma once

#include <cstdint>

namespace host {

// Seconds since the epoch: the live clock on "/"; for a captured device, the instant of the capture (its boot
// time from /proc/stat plus its /proc/uptime), so that a replayed device answers as it did then. Falls back to
// the live clock when the capture lacks either file.
int64_t time(int64_t* result);

} // namespace host
