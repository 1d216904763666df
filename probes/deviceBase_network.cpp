// The network questions of the probe object: the addresses of the interfaces that are up, the current Wi-Fi
// network's name and access point, and whether the device has a cellular data interface.
#include "deviceBase.h"

#include "host/NetworkInterfaces.h"
#include "systemconfiguration/CaptiveNetwork.h"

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

} // namespace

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
