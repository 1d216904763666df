// The kernel's identification record. On Linux the machine field carries the device's identifier rather than the
// processor architecture: the first device-tree "compatible" entry ("pine64,pinephone-1.2"), else
// "<sys_vendor>,<product_name>" from DMI ("LENOVO,20S0CTO1WW"), else the kernel's machine ("x86_64").
#pragma once

namespace host {

struct utsname {
    char sysname[256];
    char nodename[256];
    char release[256];
    char version[256];
    char machine[256];
};

// Fills the record from the device root; 0 on success, -1 (errno EFAULT) for a null record. Texts that do not fit
// are cut at the field's size minus one byte and always end with a zero byte.
int uname(utsname* name);

} // namespace host
