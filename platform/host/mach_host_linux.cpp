// Host page size and virtual-memory statistics on Linux: the page size from the live kernel, the free page count
// from /proc/meminfo under the device root.
//
// "Free" is MemFree, not MemAvailable. The statistics' free_count counts pages that hold nothing at all; MemAvailable
// adds the page cache and reclaimable slab that the kernel would have to evict first, which is the memory a new
// program could get, not memory that is free. The catalogue's "Available RAM" row is thus the same quantity on both
// systems, and, like on the phone, looks small on a machine that has been running for a while.
#include "mach_host.h"

#include "DeviceRoot.h"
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
    const auto text = readDeviceFile("/proc/meminfo", 1u << 20);
    if (!text) return KERN_FAILURE;
    const auto fields = parseMeminfo(*text);
    if (!fields.memFree) return KERN_FAILURE;
    vm_size_t pageSize = 0;
    host_page_size(host, &pageSize);
    vm_statistics_data_t stats{};
    const uint64_t pages = *fields.memFree / pageSize;
    stats.free_count = static_cast<natural_t>(std::min<uint64_t>(pages, std::numeric_limits<natural_t>::max()));
    std::memcpy(info, &stats, sizeof stats);
    *count = HOST_VM_INFO_COUNT;
    return KERN_SUCCESS;
}

} // namespace host
