// The network questions of the probe object: the addresses of the interfaces that are up, the current Wi-Fi
// network's name and access point, and whether the device has a cellular data interface.
#include "deviceBase.h"

#include "host/NetworkInterfaces.h"
#include "reachability/RouteTable.h"
#include "systemconfiguration/CaptiveNetwork.h"

#include <algorithm>
#include <memory>

namespace {

constexpr const char* kNotConnected = "Not Connected";

struct IfaddrsRelease {
    void operator()(host::ifaddrs* list) const { host::freeifaddrs(list); }
};
using IfaddrsList = std::unique_ptr<host::ifaddrs, IfaddrsRelease>;

IfaddrsList interfaceList() {
    host::ifaddrs* raw = nullptr;
    if (host::getifaddrs(&raw) != 0) return IfaddrsList();
    return IfaddrsList(raw);
}

// The walk shared by both Wi-Fi queries: every supported interface with an "SSID" hands its information to
// remember, in order, so that the last such interface decides.
template <class Remember>
void walkCurrentNetworks(Remember remember) {
    const auto interfaces = CNCopySupportedInterfaces();
    if (!interfaces) return;
    for (const auto& name : *interfaces) {
        const auto info = CNCopyCurrentNetworkInfo(name);
        if (info && info->count(kCNNetworkInfoKeySSID)) remember(*info);
    }
}

bool isWired(const host::NetworkInterface& interface) { return interface.type == "ether"; }

// Software interfaces that look wired but carry no cable: bridges' ports, containers' ends, traffic shapers.
bool isVirtualWired(std::string_view name) {
    for (std::string_view prefix : {"veth", "ifb", "dummy", "docker", "virbr", "vnet", "br-", "tap"})
        if (name.substr(0, prefix.size()) == prefix) return true;
    return false;
}

bool isLinkLocal(const host::InterfaceAddress& address) {
    return address.family == AF_INET6 && address.bytes[0] == 0xfe && (address.bytes[1] & 0xc0) == 0x80;
}

std::optional<std::string> addressText(const host::InterfaceAddress& address) {
    char text[46];
    if (!host::inet_ntop(address.family, address.bytes.data(), text, sizeof text)) return std::nullopt;
    return std::string(text);
}

// The primary wired interface: the one the default route leaves through, else the first that is up with an
// address that is not link-local, else the first that is up, else the first.
const host::NetworkInterface* primaryWired(const std::vector<host::NetworkInterface>& interfaces,
                                           const std::optional<std::string>& routeInterface) {
    std::vector<const host::NetworkInterface*> wired;
    for (const auto& interface : interfaces)
        if (isWired(interface) && !isVirtualWired(interface.name)) wired.push_back(&interface);
    if (wired.empty()) return nullptr;
    auto first = [&](auto predicate) -> const host::NetworkInterface* {
        auto found = std::find_if(wired.begin(), wired.end(), predicate);
        return found == wired.end() ? nullptr : *found;
    };
    if (auto* routed = first([&](const auto* i) { return routeInterface && i->name == *routeInterface; })) return routed;
    auto up = [](const host::NetworkInterface* i) { return (i->flags & IFF_UP) != 0; };
    if (auto* addressed = first([&](const auto* i) {
            return up(i) && std::any_of(i->addresses.begin(), i->addresses.end(),
                                        [](const auto& a) { return !isLinkLocal(a); });
        }))
        return addressed;
    if (auto* anyUp = first(up)) return anyUp;
    return wired.front();
}

} // namespace

std::optional<deviceBase::WiredAddresses> deviceBase::getWiredAddresses() const {
    const auto interfaces = host::networkInterfaces();
    if (!interfaces) return std::nullopt;
    const auto* interface = primaryWired(*interfaces, route::defaultRouteInterface());
    if (!interface) return std::nullopt;
    WiredAddresses result;
    result.interface = interface->name;
    if (!(interface->flags & IFF_UP)) return result;
    // As in the address dictionary the last address of a family wins, except that a link-local IPv6 address
    // never hides a global one.
    bool globalIPv6 = false;
    for (const auto& address : interface->addresses) {
        auto text = addressText(address);
        if (!text) continue;
        if (address.family == AF_INET) {
            result.ipv4 = std::move(text);
        } else if (!isLinkLocal(address)) {
            result.ipv6 = std::move(text);
            globalIPv6 = true;
        } else if (!globalIPv6) {
            result.ipv6 = std::move(text);
        }
    }
    return result;
}

bool deviceBase::defaultRouteIsWired() const {
    const auto routeInterface = route::defaultRouteInterface();
    if (!routeInterface) return false;
    const auto interfaces = host::networkInterfaces();
    if (!interfaces) return false;
    for (const auto& interface : *interfaces)
        if (interface.name == *routeInterface) return isWired(interface);
    return false;
}

std::optional<std::map<std::string, std::string>> deviceBase::getIPAddresses() const {
    std::map<std::string, std::string> addresses;
    if (const auto list = interfaceList()) {
        for (const host::ifaddrs* entry = list.get(); entry; entry = entry->ifa_next) {
            if (!(entry->ifa_flags & IFF_UP) || !entry->ifa_addr || !entry->ifa_name) continue;
            const int family = entry->ifa_addr->sa_family;
            const char* familyText = nullptr;
            const char* converted = nullptr;
            char ipv4[16];
            char ipv6[46];
            if (family == AF_INET) {
                const auto* address = static_cast<const host::sockaddr_in*>(entry->ifa_addr);
                converted = host::inet_ntop(AF_INET, &address->sin_addr, ipv4, sizeof ipv4);
                familyText = "ipv4";
            } else if (family == AF_INET6) {
                const auto* address = static_cast<const host::sockaddr_in6*>(entry->ifa_addr);
                converted = host::inet_ntop(AF_INET6, &address->sin6_addr, ipv6, sizeof ipv6);
                familyText = "ipv6";
            } else {
                continue;
            }
            if (!converted) continue;
            addresses[std::string(entry->ifa_name) + "/" + familyText] = converted;
        }
    }
    if (addresses.empty()) return std::nullopt;
    return addresses;
}

std::string deviceBase::currentWifiSSID() const {
    std::optional<std::string> ssid;
    walkCurrentNetworks([&](const CNNetworkInfo& info) { ssid = info.at(kCNNetworkInfoKeySSID); });
    return ssid.value_or(kNotConnected);
}

std::string deviceBase::currentWifiBSSID() const {
    std::optional<std::string> bssid;
    walkCurrentNetworks([&](const CNNetworkInfo& info) {
        const auto it = info.find(kCNNetworkInfoKeyBSSID);
        bssid = it != info.end() ? std::optional(it->second) : std::nullopt;
    });
    return bssid.value_or(kNotConnected);
}

bool deviceBase::hasCellular() const {
    const auto list = interfaceList();
    for (const host::ifaddrs* entry = list.get(); entry; entry = entry->ifa_next) {
        if (entry->ifa_name && std::string_view(entry->ifa_name) == host::kCellularLayerName) return true;
    }
    return false;
}
