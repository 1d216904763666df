// Host page size and virtual-memory statistics on Linux: the page size from the live kernel, the free page count
// from /proc/meminfo under the device root.
//
// "Free" is what the system can give to a new program without swapping: MemAvailable, which adds to the pages that
// hold nothing (MemFree) the page cache and reclaimable memory the kernel drops on demand. It is what `free` shows
// as available; MemFree alone is far below it on any machine that has run for a while. Kernels before 3.14 do not
// report MemAvailable, and there MemFree is the best figure there is.
#include "mach_host.h"

#include "DeviceRoot.h"
#include "ReadOnce.h"
#include "SystemFiles.h"

#include <unistd.h>

#include <cstring>
#include <limits>

namespace host {

host_t mach_host_self() { return 1; }

kern_return_t host_page_size(host_t, vm_size_t* pageSize) {
    if (!pageSize) return KERN_INVALID_ARGUMENT;
    const long size = sysconf(_SC_PAGESIZE);
    *pageSize = size > 0 ? static_cast<vm_size_t>(size) : 4096;
    return KERN_SUCCESS;
}

kern_return_t host_statistics(host_t host, host_flavor_t flavor, host_info_t info, mach_msg_type_number_t* count) {
    if (flavor != HOST_VM_INFO || !info || !count || *count < HOST_VM_INFO_COUNT) return KERN_INVALID_ARGUMENT;
    // The rows of one catalogue build that show free memory read one figure: once per host::ReadOnceScope.
    static const char key = 0;
    const auto text = ReadOnceScope::reading<std::optional<std::string>>(
        &key, [] { return readDeviceFile("/proc/meminfo", 1u << 20); });
    if (!text) return KERN_FAILURE;
    const auto fields = parseMeminfo(*text);
    const auto available = fields.memAvailable ? fields.memAvailable : fields.memFree;
    if (!available) return KERN_FAILURE;
    vm_size_t pageSize = 0;
    host_page_size(host, &pageSize);
    vm_statistics_data_t stats{};
    const uint64_t pages = *available / pageSize;
    stats.free_count = static_cast<natural_t>(std::min<uint64_t>(pages, std::numeric_limits<natural_t>::max()));
    std::memcpy(info, &stats, sizeof stats);
    *count = HOST_VM_INFO_COUNT;
    return KERN_SUCCESS;
}

} // namespace host
