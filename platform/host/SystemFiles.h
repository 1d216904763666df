// Parsers for the small kernel and system files that the memory, uptime and version queries read. They take the
// file's text and never touch the file system, so tests feed them canned content.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// The fields of /proc/meminfo that the memory queries use, in bytes (the file counts in kB, that is KiB).
struct MeminfoFields {
    std::optional<uint64_t> memTotal;
    std::optional<uint64_t> memFree;
    std::optional<uint64_t> memAvailable;
};
MeminfoFields parseMeminfo(std::string_view text);

// The "btime" line of /proc/stat: the boot instant in seconds since the epoch.
std::optional<int64_t> parseBootTime(std::string_view text);

// The first field of /proc/uptime: seconds since boot, suspended time included.
std::optional<double> parseUptimeSeconds(std::string_view text);

// The number of processors in a kernel CPU list ("0-3,6,8-11" -> 9), as in /sys/devices/system/cpu/online.
std::optional<unsigned> parseCpuListCount(std::string_view text);

// One value of an os-release file (shell-style assignments, values optionally quoted with shell escapes).
// Nothing when the key is missing or its value is empty.
std::optional<std::string> parseOsReleaseValue(std::string_view text, std::string_view key);

// The text without the spaces, tabs and line ends around it.
std::string_view trimSpaces(std::string_view text);

} // namespace host
