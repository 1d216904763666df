// The interface list on Linux: the C library's getifaddrs on the live root, device.json "interfaces" under a
// captured one, and the renaming of the primary wireless and mobile-broadband interfaces.
// Interface attributes: Documentation/ABI/testing/sysfs-class-net in the kernel tree.

// The system's socket headers come first so that the layer's AF_* / IFF_* guards keep the system's values.
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

#include "NetworkInterfaces.h"

#include "ReadOnce.h"

#include "DeviceRoot.h"
#include "DebugLog.h"
#include "Numbers.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

// Stops the build when the AF_INET, AF_INET6 and IFF_UP values in scope are not the Linux numbers.
// Addresses and flags pass unchanged between the C library's list, the flag-name table and the
// layer's own types, so those values must agree.
static_assert(AF_INET == 2 && AF_INET6 == 10 && IFF_UP == 0x1, "the layer's constants are Linux's");

namespace host {
namespace {

// One node of the list handed out by getifaddrs, owning its name and address.
struct OwnedNode : ifaddrs {
    // Owns the text that ifa_name points into, so the name stays valid for as long as the node
    // lives.
    std::string name;
    // Storage that ifa_addr points at: in4 for an IPv4 address, in6 for an IPv6 one. Only the one
    // matching the address's family is filled.
    sockaddr_in in4;
    sockaddr_in6 in6;
};

// Pairs one interface flag bit with the name used for it in device.json, read in one direction by
// flagNames and in the other by flagsFromNames.
struct FlagName {
    unsigned int bit;
    const char* name;
};
// <net/if.h> values; IFF_LOWER_UP and the two after it come from the netlink link flags.
constexpr FlagName kFlagNames[] = {
    {0x1, "UP"},          {0x2, "BROADCAST"},    {0x4, "DEBUG"},        {0x8, "LOOPBACK"},   {0x10, "POINTOPOINT"},
    {0x20, "NOTRAILERS"}, {0x40, "RUNNING"},     {0x80, "NOARP"},       {0x100, "PROMISC"},  {0x200, "ALLMULTI"},
    {0x400, "MASTER"},    {0x800, "SLAVE"},      {0x1000, "MULTICAST"}, {0x2000, "PORTSEL"}, {0x4000, "AUTOMEDIA"},
    {0x8000, "DYNAMIC"},  {0x10000, "LOWER_UP"}, {0x20000, "DORMANT"},  {0x40000, "ECHO"},
};

// True when text begins with prefix. A text shorter than the prefix gives a shorter substring,
// which cannot compare equal, so the result is false.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Builds the live list from the C library's getifaddrs: one NetworkInterface per name, with each
// IPv4 and IPv6 address collected under it, sorted by ifindex and typed from sysfs. The result is
// absent when getifaddrs fails.
std::optional<std::vector<NetworkInterface>> liveInterfaces() {
    ::ifaddrs* raw = nullptr;
    if (::getifaddrs(&raw) != 0) {
        // errno is copied before anything else runs, since later calls may overwrite it.
        const int error = errno;
        debugLog([error] { return std::string("network interfaces: getifaddrs failed: ") + std::strerror(error); });
        return std::nullopt;
    }
    // Hands the list to freeifaddrs on every return from here on, including one caused by an
    // exception from the vector or the map.
    std::unique_ptr<::ifaddrs, decltype(&::freeifaddrs)> list(raw, &::freeifaddrs);

    std::vector<NetworkInterface> result;
    // getifaddrs lists each interface once per address: the position of each name seen so far, so that a machine
    // with hundreds of interfaces is not searched from the start for every entry.
    std::map<std::string, size_t, std::less<>> positions;
    // Returns the entry for a name, appending a new one on first sight. The reference is only good
    // until the next append, so each loop pass calls this once and is done with the result before
    // the next pass.
    auto find = [&](const char* name) -> NetworkInterface& {
        if (const auto known = positions.find(std::string_view(name)); known != positions.end())
            return result[known->second];
        positions.emplace(name, result.size());
        NetworkInterface added;
        added.name = name;
        // An IPv4 address with a label ("eth0:1") is listed under the label; it sorts with its interface.
        const std::string base = std::string(name).substr(0, std::string_view(name).find(':'));
        // The index comes from the name before any ':' ("eth0:1" gives "eth0"; a name without ':'
        // stays whole). if_nametoindex gives 0 for a name the kernel does not know.
        added.index = ::if_nametoindex(base.c_str());
        result.push_back(std::move(added));
        return result.back();
    };
    for (const ::ifaddrs* entry = list.get(); entry; entry = entry->ifa_next) {
        if (!entry->ifa_name) continue;
        auto& interface = find(entry->ifa_name);
        // Every entry of a name rewrites the flags, so the flags of the last entry listed for that
        // name are the ones kept.
        interface.flags = entry->ifa_flags;
        // An entry without an address still leaves its interface in the list, with no addresses.
        if (!entry->ifa_addr) continue;
        InterfaceAddress address;
        if (entry->ifa_addr->sa_family == AF_INET) {
            address.family = AF_INET;
            // Copies just the 4 address bytes, in the network byte order that sin_addr holds them
            // in.
            std::memcpy(address.bytes.data(), &reinterpret_cast<const ::sockaddr_in*>(entry->ifa_addr)->sin_addr, 4);
        } else if (entry->ifa_addr->sa_family == AF_INET6) {
            address.family = AF_INET6;
            std::memcpy(address.bytes.data(), &reinterpret_cast<const ::sockaddr_in6*>(entry->ifa_addr)->sin6_addr, 16);
        } else {
            // Other families, such as the link-layer entries, add no address, but their interface
            // stays listed.
            continue;
        }
        interface.addresses.push_back(address);
    }
    // The list is grouped by family; the kernel's interface order is the ifindex order.
    std::stable_sort(result.begin(), result.end(),
                     [](const NetworkInterface& a, const NetworkInterface& b) { return a.index < b.index; });
    // Types are looked up after the stable sort, one sysfs probe per interface. A label such as
    // "eth0:1" is looked up under its own name. Entries with equal indexes (a label and its
    // interface, or names with index 0) keep the order getifaddrs first showed them in.
    for (auto& interface : result) interface.type = interfaceTypeOf(interface.name);
    return result;
}

} // namespace

// True for an interface typed "wwan" or one whose name starts with wwan or rmnet. "rmnet_data0"
// with an empty type counts; "wlan0" typed "wlan" does not.
bool isMobileBroadband(std::string_view name, std::string_view type) {
    return type == "wwan" || startsWith(name, "wwan") || startsWith(name, "rmnet");
}

// Chooses a type in a fixed order: a wireless entry wins, then the first non-empty DEVTYPE= line
// of the uevent text, then the link-type number, then "other". Without a wireless entry, a uevent
// whose second line is DEVTYPE=wlan gives "wlan".
std::string interfaceType(bool hasWirelessEntry, std::string_view uevent, std::optional<int> linkType) {
    if (hasWirelessEntry) return "wlan";
    while (!uevent.empty()) {
        const auto end = uevent.find('\n');
        const auto line = uevent.substr(0, end);
        // A bare "DEVTYPE=" line is passed over and the scan goes on to the next line.
        if (startsWith(line, "DEVTYPE=") && line.size() > 8) return std::string(line.substr(8));
        // A last line without a line break has already been checked above, so the scan ends here.
        if (end == std::string_view::npos) break;
        uevent.remove_prefix(end + 1);
    }
    // Only three link-type numbers are named; any other number, or none, falls through to "other".
    if (linkType) {
        switch (*linkType) {
        case 772: return "loopback";
        case 1: return "ether";
        case 65534: return "none";
        default: break;
        }
    }
    return "other";
}

// Types a kernel interface from its /sys/class/net entry under the device root. When that entry is
// missing it falls back to the name alone: "wwan" for a mobile-broadband name, "loopback" for "lo"
// and "other" for anything else.
std::string interfaceTypeOf(std::string_view kernelName) {
    // A name with a slash or dot-dot must not walk out of the class directory.
    if (kernelName.empty() || kernelName.find('/') != std::string_view::npos || kernelName == "." || kernelName == "..")
        return "other";
    const auto dir = underRoot("/sys/class/net") / std::string(kernelName);
    // A path counts as present when openDeviceFile can open it with O_PATH, which reads nothing
    // from it.
    auto exists = [](const std::filesystem::path& path) { return static_cast<bool>(openDeviceFile(path, O_PATH)); };
    if (!exists(dir)) {
        debugLog([&] {
            return "network interface " + std::string(kernelName) + ": no /sys/class/net entry, type from the name";
        });
        if (isMobileBroadband(kernelName, "")) return "wwan";
        if (kernelName == "lo") return "loopback";
        return "other";
    }
    // Either a wireless or a phy80211 entry marks the interface as wireless, and that outranks
    // both DEVTYPE and the link type.
    const bool wireless = exists(dir / "wireless") || exists(dir / "phy80211");
    // Reads the uevent with a 64 KiB limit given to readDeviceFile. When the file cannot be read,
    // empty text is passed on, which leaves DEVTYPE out of the choice.
    const auto uevent = readDeviceFile("/sys/class/net/" + std::string(kernelName) + "/uevent", 64 * 1024);
    std::optional<int> linkType;
    // The ARPHRD_* number of the link; a file with more than the number in it says nothing.
    if (auto text = readAttributeAt(dir / "type")) {
        // "1" parses to 1. Text with anything around the digits leaves linkType empty, so the type
        // becomes "other" unless wireless or DEVTYPE already decided it.
        linkType = parseWholeNumber<int>(*text);
        if (!linkType)
            debugLog([&] {
                return "network interface " + std::string(kernelName) + ": type \"" + *text + "\" is not a number";
            });
    }
    return interfaceType(wireless, uevent ? *uevent : std::string(), linkType);
}

// Maps every interface name to the name the layer shows for it. That is the name itself, except
// for the chosen wireless interface (kWirelessLayerName) and the chosen mobile-broadband one
// (kCellularLayerName).
std::map<std::string, std::string, std::less<>> layerNames(const std::vector<NetworkInterface>& interfaces) {
    std::map<std::string, std::string, std::less<>> names;
    const NetworkInterface* wireless = nullptr;
    const NetworkInterface* cellular = nullptr;
    // Lowest ifindex first; captured lists without indexes keep their (kernel) order.
    auto earlier = [](const NetworkInterface* current, const NetworkInterface& candidate) {
        // A candidate replaces the current pick only when both have a non-zero index and the
        // candidate's is lower. wlan1 (index 5) seen before wlan0 (index 3) gives wlan0, but if
        // either index is 0 the one listed first stays.
        return !current || (candidate.index != 0 && current->index != 0 && candidate.index < current->index);
    };
    for (const auto& interface : interfaces) {
        names[interface.name] = interface.name;
        if (interface.type == "wlan" && earlier(wireless, interface)) wireless = &interface;
        if (isMobileBroadband(interface.name, interface.type) && earlier(cellular, interface)) cellular = &interface;
    }
    if (wireless) names[wireless->name] = kWirelessLayerName;
    // An interface that is both wireless and the chosen mobile-broadband one keeps the wireless
    // name, and then no interface takes the cellular name.
    if (cellular && cellular != wireless) names[cellular->name] = kCellularLayerName;
    return names;
}

// Gives the layer's name for a kernel name. A name not in the current list, or any name when no
// list can be had, comes back unchanged.
std::string layerNameOf(std::string_view kernelName) {
    if (auto interfaces = networkInterfaces()) {
        const auto names = layerNames(*interfaces);
        if (auto it = names.find(kernelName); it != names.end()) return it->second;
    }
    return std::string(kernelName);
}

// Names the set bits in table order and drops bits the table lacks: 0x1043 gives UP, BROADCAST,
// RUNNING, MULTICAST.
std::vector<std::string> flagNames(unsigned int flags) {
    std::vector<std::string> names;
    for (const auto& f : kFlagNames)
        if (flags & f.bit) names.emplace_back(f.name);
    return names;
}

// ORs in the bit of each known name. Unknown names are ignored, matching is case-sensitive, and a
// repeated name changes nothing.
unsigned int flagsFromNames(const std::vector<std::string>& names) {
    unsigned int flags = 0;
    for (const auto& name : names)
        for (const auto& f : kFlagNames)
            if (name == f.name) flags |= f.bit;
    return flags;
}

// Reads device.json's "interfaces" array. A non-array gives an empty list, and an entry that is
// not an object or lacks a name is skipped. The type defaults to "other", and an address is kept
// only when both its family and its text parse.
std::vector<NetworkInterface> interfacesFromJSON(const nlohmann::json& array) {
    std::vector<NetworkInterface> result;
    if (!array.is_array()) return result;
    for (const auto& entry : array) {
        if (!entry.is_object()) continue;
        auto name = stringMember(entry, "name");
        if (!name || name->empty()) {
            debugLog([&] { return "network interfaces: an entry of device.json without a name, skipped"; });
            continue;
        }
        NetworkInterface interface;
        interface.name = *name;
        interface.type = stringMember(entry, "type").value_or("other");
        // Only an unsigned JSON number sets the index; a negative, fractional or missing one
        // leaves it as constructed. interfacesToJSON writes no index, so lists it produced come
        // back without indexes.
        if (auto it = entry.find("index"); it != entry.end() && it->is_number_unsigned())
            interface.index = it->get<unsigned int>();
        if (auto it = entry.find("flags"); it != entry.end() && it->is_array()) {
            std::vector<std::string> names;
            // Flag entries that are not strings are dropped before the names are turned into bits.
            for (const auto& flag : *it)
                if (flag.is_string()) names.push_back(flag.get<std::string>());
            interface.flags = flagsFromNames(names);
        }
        if (auto it = entry.find("addresses"); it != entry.end() && it->is_array()) {
            for (const auto& a : *it) {
                if (!a.is_object()) continue;
                auto family = stringMember(a, "family");
                auto text = stringMember(a, "address");
                if (!family || !text) {
                    debugLog(
                        [&] { return "network interface " + *name + ": an address without family or text, skipped"; });
                    continue;
                }
                // A zone suffix ("fe80::1%wlan0") is not part of the address.
                const std::string address = text->substr(0, text->find('%'));
                InterfaceAddress parsed;
                if (*family == "ipv4")
                    parsed.family = AF_INET;
                else if (*family == "ipv6")
                    parsed.family = AF_INET6;
                else {
                    debugLog(
                        [&] { return "network interface " + *name + ": address family \"" + *family + "\", skipped"; });
                    continue;
                }
                // inet_pton must return 1. Text such as "10.0.0" under ipv4, or an IPv6 text under
                // ipv4, drops just that address.
                if (::inet_pton(parsed.family, address.c_str(), parsed.bytes.data()) != 1) {
                    debugLog([&] {
                        return "network interface " + *name + ": \"" + address + "\" is not an " + *family + " address";
                    });
                    continue;
                }
                interface.addresses.push_back(parsed);
            }
        }
        result.push_back(std::move(interface));
    }
    return result;
}

// Writes the list in the form interfacesFromJSON reads: name, type, flag names and addresses, but
// no index.
nlohmann::json interfacesToJSON(const std::vector<NetworkInterface>& interfaces) {
    auto array = nlohmann::json::array();
    for (const auto& interface : interfaces) {
        nlohmann::json entry = {
            {"name", interface.name}, {"type", interface.type}, {"flags", flagNames(interface.flags)}};
        auto addresses = nlohmann::json::array();
        for (const auto& a : interface.addresses) {
            char text[INET6_ADDRSTRLEN] = {};
            // An address inet_ntop cannot format is left out. Any family other than AF_INET is
            // written as "ipv6".
            if (!::inet_ntop(a.family, a.bytes.data(), text, sizeof text)) continue;
            addresses.push_back({{"family", a.family == AF_INET ? "ipv4" : "ipv6"}, {"address", text}});
        }
        entry["addresses"] = std::move(addresses);
        array.push_back(std::move(entry));
    }
    return array;
}

// Gives the interfaces of the live system through getifaddrs, or those of a captured device from
// its "interfaces" list. The address of key identifies this read to ReadOnceScope::reading.
std::optional<std::vector<NetworkInterface>> networkInterfaces() {
    static const char key = 0;
    return ReadOnceScope::reading<std::optional<std::vector<NetworkInterface>>>(
        &key, []() -> std::optional<std::vector<NetworkInterface>> {
            if (deviceRootIsLive()) return liveInterfaces();
            const auto& description = deviceDescription();
            auto it = description.find("interfaces");
            if (it == description.end()) {
                // A missing list yields no result at all, unlike a present but empty list, which
                // yields an empty vector.
                debugLog([] { return std::string("network interfaces: device.json has no \"interfaces\" list"); });
                return std::nullopt;
            }
            return interfacesFromJSON(*it);
        });
}

// Builds a getifaddrs-shaped list from networkInterfaces, using layer names: one node per address,
// plus one node without an address for an interface that has none. Returns -1 for a null out
// pointer or when no list can be had, and 0 otherwise.
int getifaddrs(ifaddrs** list) {
    if (!list) return -1;
    *list = nullptr;
    auto interfaces = networkInterfaces();
    if (!interfaces) return -1;
    const auto names = layerNames(*interfaces);
    ifaddrs* head = nullptr;
    // tail always points at the link the next node goes into, so nodes are appended in list order
    // without walking the list.
    ifaddrs** tail = &head;
    auto append = [&](const NetworkInterface& interface, const InterfaceAddress* address) {
        // Each node is an OwnedNode made with new, so the list must go back through this
        // namespace's freeifaddrs, which deletes each node as an OwnedNode.
        auto* node = new OwnedNode;
        // The lookup always succeeds, since layerNames put every interface's name into the map.
        node->name = names.find(interface.name)->second;
        // ifa_name points into the node's own string and stays valid until the node is deleted.
        node->ifa_name = node->name.c_str();
        node->ifa_flags = interface.flags;
        if (address && address->family == AF_INET) {
            node->in4.sa_family = AF_INET;
            std::memcpy(node->in4.sin_addr.bytes, address->bytes.data(), 4);
            node->ifa_addr = &node->in4;
        } else if (address) {
            node->in6.sa_family = AF_INET6;
            std::memcpy(node->in6.sin6_addr.bytes, address->bytes.data(), 16);
            node->ifa_addr = &node->in6;
        }
        *tail = node;
        tail = &node->ifa_next;
    };
    for (const auto& interface : *interfaces) {
        if (interface.addresses.empty()) append(interface, nullptr);
        for (const auto& address : interface.addresses) append(interface, &address);
    }
    *list = head;
    return 0;
}

// Walks the list, reading each next link before deleting the node that holds it.
void freeifaddrs(ifaddrs* list) {
    while (list) {
        auto* next = list->ifa_next;
        delete static_cast<OwnedNode*>(list);
        list = next;
    }
}

// Returns nullptr for null pointers and for families other than AF_INET and AF_INET6, before
// reaching the system's inet_ntop.
const char* inet_ntop(int family, const void* address, char* buffer, size_t size) {
    if (!address || !buffer || (family != AF_INET && family != AF_INET6)) return nullptr;
    return ::inet_ntop(family, address, buffer, static_cast<socklen_t>(size));
}

} // namespace host
