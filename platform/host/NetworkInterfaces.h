// The interface list of the C library (getifaddrs, freeifaddrs, inet_ntop) and the names the system reads:
// the primary wireless interface is "en0", the primary mobile-broadband interface "pdp_ip0", every other keeps
// its kernel name. Live on "/", from device.json "interfaces" under a captured root.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// The C library's values, so that callers need no system header. A file that also includes the system's socket
// headers must include them first; the guards then keep the system's definitions.
#ifndef AF_INET
#define AF_INET 2
#endif
#ifndef AF_INET6
#define AF_INET6 10
#endif
#ifndef IFF_UP
#define IFF_UP 0x1
#endif

namespace host {

inline constexpr const char* kWirelessLayerName = "en0";
inline constexpr const char* kCellularLayerName = "pdp_ip0";

// ---- the C library's shapes ----
struct sockaddr {
    uint16_t sa_family = 0;
};
struct in_addr {
    uint8_t bytes[4] = {}; // network order
};
struct sockaddr_in : sockaddr {
    in_addr sin_addr;
};
struct in6_addr {
    uint8_t bytes[16] = {}; // network order
};
struct sockaddr_in6 : sockaddr {
    in6_addr sin6_addr;
    uint32_t sin6_scope_id = 0;
};

struct ifaddrs {
    ifaddrs* ifa_next = nullptr;
    const char* ifa_name = nullptr;  // the layer's name ("en0", "pdp_ip0", "lo", ...)
    unsigned int ifa_flags = 0;      // IFF_* bits
    const sockaddr* ifa_addr = nullptr; // nothing for an interface without an address
};

// 0 and a list (possibly empty: *list == nullptr) on success; -1 when the list cannot be read.
int getifaddrs(ifaddrs** list);
void freeifaddrs(ifaddrs* list);
// Dotted decimal for AF_INET, RFC 5952 text for AF_INET6 (no zone); nullptr when the family is unknown or the
// buffer too small.
const char* inet_ntop(int family, const void* address, char* buffer, size_t size);

// ---- the interfaces behind the list ----
struct InterfaceAddress {
    int family = 0;                 // AF_INET or AF_INET6
    std::array<uint8_t, 16> bytes{}; // 4 bytes used for AF_INET
};

struct NetworkInterface {
    std::string name;         // the kernel's name
    std::string type;         // "loopback", "ether", "wlan", "wwan", or another udev DEVTYPE
    unsigned int index = 0;   // ifindex; 0 when unknown (captured devices keep the list order instead)
    unsigned int flags = 0;   // IFF_* bits
    std::vector<InterfaceAddress> addresses; // in the kernel's order
};

// The interfaces in the kernel's order, with kernel names; nothing when the list cannot be read.
std::optional<std::vector<NetworkInterface>> networkInterfaces();

// Kernel name -> the layer's name, for every interface of the list.
std::map<std::string, std::string, std::less<>> layerNames(const std::vector<NetworkInterface>& interfaces);
// The layer's name of one kernel interface, using the current interface list (the kernel name when unknown).
std::string layerNameOf(std::string_view kernelName);
// True for a mobile-broadband interface: type "wwan", or a name beginning "wwan" or "rmnet".
bool isMobileBroadband(std::string_view name, std::string_view type);

// Interface type from its sysfs attributes: a "wireless" or "phy80211" entry makes it "wlan"; else the uevent's
// DEVTYPE; else the link type number (772 loopback, 1 ether, 65534 none); else "other".
std::string interfaceType(bool hasWirelessEntry, std::string_view uevent, std::optional<int> linkType);
// The live classification of a kernel interface from /sys/class/net under the device root (name-based
// fallback when sysfs does not show it, as inside a network namespace).
std::string interfaceTypeOf(std::string_view kernelName);

// IFF_* flag names without the prefix ("UP", "LOWER_UP") <-> bits.
std::vector<std::string> flagNames(unsigned int flags);
unsigned int flagsFromNames(const std::vector<std::string>& names);

// device.json "interfaces" <-> the list. Hostile entries (wrong types, bad addresses) are skipped.
std::vector<NetworkInterface> interfacesFromJSON(const nlohmann::json& array);
nlohmann::json interfacesToJSON(const std::vector<NetworkInterface>& interfaces);

} // namespace host
