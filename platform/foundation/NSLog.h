// The system log: one plain line per message, without level, on standard error and in syslog (through the ground's
// sink, host/HostLog.h). Tests capture the lines through LogCapture.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "NSString.h"
#include "host/HostLog.h"

// A formatted line goes to the ground's log sink (host/HostLog.h), where tests capture it.
inline void NSLogLine(std::string_view line) { hostLogLine(line); }

template <class... Args>
void NSLog(std::string_view format, const Args&... args) {
    NSLogLine(NSString::stringWithFormat(format, args...));
}
