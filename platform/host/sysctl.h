// Kernel variables by name and by two-level number, with the platform's calling convention: ask with a null
// buffer to learn the size (terminating zero byte included for texts), then read into a buffer of that size.
// Returns 0, or -1 with errno ENOENT (no such variable), ENOMEM (buffer too small, *oldlenp set to the size
// needed), EPERM (writes are not supported) or EINVAL (bad arguments).
//
//   "hw.machine"      the machine identifier (as in uname's machine field)
//   "hw.model"        the device tree's model, else DMI board_name; absent otherwise
//   "hw.machine_arch" the processor architecture the kernel runs ("x86_64", "aarch64")
//   "kern.osversion"  the kernel release (the OS build on this system)
//   "kern.osrelease"  the kernel release
//   "kern.boottime"   host::timeval of the boot: /proc/stat "btime", else now minus device.json "systemUptime"
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// The boot time's layout (16 bytes).
struct timeval {
    int64_t tv_sec;
    int64_t tv_usec;
};

inline constexpr int CTL_KERN = 1;
inline constexpr int CTL_HW = 6;
inline constexpr int KERN_OSRELEASE = 2;
inline constexpr int KERN_BOOTTIME = 21;
inline constexpr int KERN_OSVERSION = 65;
inline constexpr int HW_MACHINE = 1;
inline constexpr int HW_MODEL = 2;
inline constexpr int HW_MACHINE_ARCH = 11;

int sysctlbyname(const char* name, void* oldp, size_t* oldlenp, const void* newp, size_t newlen);
int sysctl(const int* name, unsigned namelen, void* oldp, size_t* oldlenp, const void* newp, size_t newlen);

} // namespace host
