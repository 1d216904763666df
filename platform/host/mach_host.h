// The host services that the free-memory query asks: the page size and the virtual-memory statistics.
// The page counts come from /proc/meminfo under the device root.
#pragma once

#include <cstdint>

namespace host {

using host_t = unsigned;
using kern_return_t = int;
using vm_size_t = uint64_t;
using natural_t = uint32_t;
using integer_t = int32_t;
using host_flavor_t = int;
using host_info_t = integer_t*;
using mach_msg_type_number_t = natural_t;

inline constexpr kern_return_t KERN_SUCCESS = 0;
inline constexpr kern_return_t KERN_INVALID_ARGUMENT = 4;
inline constexpr kern_return_t KERN_FAILURE = 5;
inline constexpr host_flavor_t HOST_VM_INFO = 2;

// The classic statistics record: fifteen 32-bit integers, counts in pages.
struct vm_statistics {
    natural_t free_count;
    natural_t active_count;
    natural_t inactive_count;
    natural_t wire_count;
    natural_t zero_fill_count;
    natural_t reactivations;
    natural_t pageins;
    natural_t pageouts;
    natural_t faults;
    natural_t cow_faults;
    natural_t lookups;
    natural_t hits;
    natural_t purgeable_count;
    natural_t purges;
    natural_t speculative_count;
};
using vm_statistics_data_t = vm_statistics;
inline constexpr mach_msg_type_number_t HOST_VM_INFO_COUNT = sizeof(vm_statistics_data_t) / sizeof(integer_t);
static_assert(HOST_VM_INFO_COUNT == 15);

host_t mach_host_self();
kern_return_t host_page_size(host_t host, vm_size_t* pageSize);
// Fills free_count with the pages available to programs (MemAvailable, else MemFree on kernels without it); the
// other counts are zero because Linux keeps no such tallies. *count must be at least HOST_VM_INFO_COUNT and is set to the number of integers written.
kern_return_t host_statistics(host_t host, host_flavor_t flavor, host_info_t info, mach_msg_type_number_t* count);

} // namespace host
