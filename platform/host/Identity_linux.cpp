// Identity of the device under the device root: the machine identifier, the hardware model, the kernel release
// and the boot time, served through uname() and the kernel-variable calls.
// Device tree: Documentation/devicetree/usage-model.rst; DMI: Documentation/ABI/testing/sysfs-class-dmi-id.
#include "sysctl.h"
#include "utsname.h"

#include "DeviceRoot.h"
#include "DebugLog.h"
#include "MachineFacts.h"
#include "ReadOnce.h"
#include "SystemFiles.h"

#include <nlohmann/json.hpp>

#include <sys/utsname.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace host {
namespace {

// A device-tree property: the text up to the first zero byte (the first entry of a list); nothing when missing
// or empty.
std::optional<std::string> deviceTreeText(std::string_view path) {
    // Reads at most 64 KiB (64 << 10 bytes); a missing or unreadable file gives nothing.
    auto raw = readDeviceFile(path, 64u << 10);
    if (!raw) return std::nullopt;
    // find gives npos when there is no zero byte, and substr then keeps the whole text;
    // "vendor,board\0vendor,soc\0" yields "vendor,board".
    std::string text = raw->substr(0, raw->find('\0'));
    if (text.empty()) return std::nullopt;
    return text;
}

// A value from the device description: the group must be an object and the key a non-empty string
// inside it; anything else, a number under the key included, gives nothing.
std::optional<std::string> describedText(std::string_view group, std::string_view key) {
    const auto& description = deviceDescription();
    auto g = description.find(group);
    if (g == description.end() || !g->is_object()) return std::nullopt;
    auto v = g->find(key);
    if (v == g->end() || !v->is_string() || v->get_ref<const std::string&>().empty()) return std::nullopt;
    return v->get<std::string>();
}

enum class LiveField { nodename, release, version, machine };

std::optional<std::string> liveUname(LiveField field) {
    struct ::utsname u {};
    if (::uname(&u) != 0) return std::nullopt;
    const char* value = field == LiveField::nodename  ? u.nodename
                        : field == LiveField::release ? u.release
                        : field == LiveField::version ? u.version
                                                      : u.machine;
    std::string text(value);
    if (text.empty()) return std::nullopt;
    return text;
}

// On a live root the running kernel answers, otherwise the description's uname.machine; either may
// be an empty string, which kernelArchitecture turns into nothing.
std::string kernelMachine() {
    if (deviceRootIsLive()) return liveUname(LiveField::machine).value_or("");
    return describedText("uname", "machine").value_or("");
}

// Three sources in order: the first device-tree compatible entry, then DMI as "vendor,product"
// (both attributes needed), then the kernel machine, which may be empty.
std::string machineIdentifier() {
    if (auto compatible = deviceTreeText("/proc/device-tree/compatible")) return *compatible;
    auto vendor = readDeviceAttribute("/sys/class/dmi/id/sys_vendor");
    auto product = readDeviceAttribute("/sys/class/dmi/id/product_name");
    if (vendor && product) return *vendor + "," + *product;
    auto machine = kernelMachine();
    debugLog([&] {
        // Names what DMI lacks: with the vendor present the gap is product_name; without it
        // sys_vendor, with " and product_name" added when both are gone.
        std::string missing = vendor ? "product_name" : "sys_vendor";
        if (!vendor && !product) missing += " and product_name";
        return "machine identifier: no device-tree compatible, DMI " + missing + " missing; the kernel's machine \"" +
               machine + "\" names the device";
    });
    return machine;
}

std::optional<std::string> hardwareModel() {
    if (auto model = deviceTreeText("/proc/device-tree/model")) return model;
    auto board = readDeviceAttribute("/sys/class/dmi/id/board_name");
    if (!board) debugLog([] { return "hardware model: no device-tree model and no DMI board_name"; });
    return board;
}

std::optional<std::string> kernelRelease() {
    // The kernel's file under the device root comes first; only when it is unreadable does the
    // live uname() or the description answer, by whether the root is live.
    if (auto release = readDeviceAttribute("/proc/sys/kernel/osrelease")) return release;
    if (deviceRootIsLive()) return liveUname(LiveField::release);
    return describedText("uname", "release");
}

std::optional<std::string> kernelVersion() {
    if (auto version = readDeviceAttribute("/proc/sys/kernel/version")) return version;
    if (deviceRootIsLive()) return liveUname(LiveField::version);
    return describedText("uname", "version");
}

std::optional<int64_t> bootSeconds() {
    if (auto stat = readDeviceFile("/proc/stat")) {
        // A zero or negative boot time from /proc/stat counts as absent and falls through.
        if (const auto seconds = parseBootTime(*stat); seconds && *seconds > 0) return seconds;
    }
    // Only a described root estimates the boot time from its recorded uptime; a live root without
    // a usable /proc/stat gives nothing.
    if (!deviceRootIsLive()) {
        const auto& description = deviceDescription();
        auto uptime = description.find("systemUptime");
        // The uptime must be a number in [0, 1e12) seconds, which keeps the cast to int64_t below
        // in range.
        if (uptime != description.end() && uptime->is_number() && uptime->get<double>() >= 0 &&
            uptime->get<double>() < 1e12) {
            const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
            // Now minus the uptime truncated to whole seconds: now 1,000,000 and uptime 3600.7
            // give 996,400.
            return static_cast<int64_t>(now) - static_cast<int64_t>(uptime->get<double>());
        }
    }
    return std::nullopt;
}

// The facts above stay as they are until the next boot, and a catalogue build asks for them through uname() and
// sysctl() many times over: each is read once per host::ReadOnceScope, afresh outside one.
template <auto read>
auto readOnce() {
    // Each instantiation has its own static key, so the key's address tells ReadOnceScope which
    // read function a kept value belongs to.
    static const char key = 0;
    return ReadOnceScope::reading<decltype(read())>(&key, read);
}

// The platform's size-first protocol for one variable's bytes.
int copyOut(const void* bytes, size_t size, void* oldp, size_t* oldlenp) {
    // Without a length pointer there is nowhere to report the size, so the call fails with EINVAL.
    if (!oldlenp) {
        errno = EINVAL;
        return -1;
    }
    // A null buffer asks only for the size: it is stored and the call succeeds, so a caller can
    // size a buffer and call again.
    if (!oldp) {
        *oldlenp = size;
        return 0;
    }
    // A short buffer gets no partial copy; the needed size is still written back.
    if (*oldlenp < size) {
        *oldlenp = size;
        errno = ENOMEM;
        return -1;
    }
    std::memcpy(oldp, bytes, size);
    *oldlenp = size;
    return 0;
}

int copyOutText(const std::optional<std::string>& text, void* oldp, size_t* oldlenp) {
    if (!text) {
        errno = ENOENT;
        return -1;
    }
    // The size includes the terminating NUL: "arm64" needs 6 bytes. An absent value fails with
    // ENOENT before the length is touched.
    return copyOut(text->c_str(), text->size() + 1, oldp, oldlenp);
}

int readVariable(int top, int second, void* oldp, size_t* oldlenp) {
    // KERN_OSVERSION and KERN_OSRELEASE both answer with the kernel release.
    if (top == CTL_KERN && (second == KERN_OSVERSION || second == KERN_OSRELEASE))
        return copyOutText(readOnce<kernelRelease>(), oldp, oldlenp);
    if (top == CTL_HW && second == HW_MACHINE) return copyOutText(readOnce<machineIdentifier>(), oldp, oldlenp);
    if (top == CTL_HW && second == HW_MODEL) return copyOutText(readOnce<hardwareModel>(), oldp, oldlenp);
    // The architecture does not go through readOnce, so each call reads kernelMachine afresh.
    if (top == CTL_HW && second == HW_MACHINE_ARCH) return copyOutText(kernelArchitecture(), oldp, oldlenp);
    if (top == CTL_KERN && second == KERN_BOOTTIME) {
        auto seconds = readOnce<bootSeconds>();
        if (!seconds) {
            errno = ENOENT;
            return -1;
        }
        // Whole seconds only; the microseconds are zero.
        const timeval value{*seconds, 0};
        return copyOut(&value, sizeof value, oldp, oldlenp);
    }
    errno = ENOENT;
    return -1;
}

struct NamedVariable {
    std::string_view name;
    int top;
    int second;
};
// The only names sysctlbyname accepts, each mapped to the pair readVariable serves.
constexpr NamedVariable kNamedVariables[] = {
    {"hw.machine", CTL_HW, HW_MACHINE},         {"hw.model", CTL_HW, HW_MODEL},
    {"hw.machine_arch", CTL_HW, HW_MACHINE_ARCH},
    {"kern.osversion", CTL_KERN, KERN_OSVERSION}, {"kern.osrelease", CTL_KERN, KERN_OSRELEASE},
    {"kern.boottime", CTL_KERN, KERN_BOOTTIME},
};

void copyField(char (&field)[256], const std::string& text) {
    // Copies at most 255 bytes and always terminates: a 300-byte text keeps its first 255.
    const size_t n = std::min(text.size(), sizeof field - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

} // namespace

std::optional<std::string> kernelArchitecture() {
    auto machine = kernelMachine();
    if (machine.empty()) return std::nullopt;
    return machine;
}

int uname(utsname* name) {
    if (!name) {
        errno = EFAULT;
        return -1;
    }
    // Zeroing first leaves every field not set below, and the tail of each one set, as zero bytes.
    std::memset(name, 0, sizeof *name);
    copyField(name->sysname, "Linux");
    if (deviceRootIsLive()) {
        copyField(name->nodename, liveUname(LiveField::nodename).value_or(""));
    } else {
        copyField(name->nodename, describedText("uname", "nodename").value_or(""));
    }
    copyField(name->release, readOnce<kernelRelease>().value_or(""));
    copyField(name->version, readOnce<kernelVersion>().value_or(""));
    // The machine field carries machineIdentifier (device-tree compatible or DMI vendor,product),
    // not the bare kernel machine.
    copyField(name->machine, readOnce<machineIdentifier>());
    return 0;
}

int sysctlbyname(const char* name, void* oldp, size_t* oldlenp, const void* newp, size_t newlen) {
    if (!name) {
        errno = EINVAL;
        return -1;
    }
    for (const auto& variable : kNamedVariables) {
        if (variable.name != name) continue;
        const int mib[2] = {variable.top, variable.second};
        // Going through sysctl gives both entry points the same write check and dispatch.
        return sysctl(mib, 2, oldp, oldlenp, newp, newlen);
    }
    errno = ENOENT;
    return -1;
}

int sysctl(const int* name, unsigned namelen, void* oldp, size_t* oldlenp, const void* newp, size_t newlen) {
    // Only two-level names exist: a null name is EINVAL, any other length ENOENT.
    if (!name || namelen != 2) {
        errno = name ? ENOENT : EINVAL;
        return -1;
    }
    // Every variable is read-only: any new-value pointer or non-zero new length is refused with
    // EPERM.
    if (newp || newlen) {
        errno = EPERM;
        return -1;
    }
    return readVariable(name[0], name[1], oldp, oldlenp);
}

} // namespace host
