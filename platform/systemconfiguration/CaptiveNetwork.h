// The current Wi-Fi network: the names of the wireless interfaces and, for each, the network it is associated
// with. Live through nl80211 (generic netlink), from device.json "wifi" under a captured root.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

inline constexpr const char* kCNNetworkInfoKeySSID = "SSID";
inline constexpr const char* kCNNetworkInfoKeyBSSID = "BSSID";

using CNNetworkInfo = std::map<std::string, std::string, std::less<>>;

// The layer's names ("en0", ...) of the Wi-Fi capable interfaces; nothing when there are none.
std::optional<std::vector<std::string>> CNCopySupportedInterfaces();
// "SSID" (the network name, see wifi::ssidText) and, when known, "BSSID" (lowercase, colon-separated) of the
// interface's current association; nothing when it is not associated or the information is withheld.
std::optional<CNNetworkInfo> CNCopyCurrentNetworkInfo(std::string_view interfaceName);

namespace wifi {

// One wireless interface as the kernel reports it (kernel name).
struct Association {
    std::string interface;
    std::optional<std::string> ssid;  // raw bytes of the network name; nothing when not associated
    std::optional<std::string> bssid; // "aa:bb:cc:dd:ee:ff"
};

// Every wireless interface with its association, in ifindex order (live: nl80211; captured: device.json).
std::vector<Association> associations();

// An SSID is up to 32 raw bytes. Valid UTF-8 is kept; each byte that is not part of a valid UTF-8 sequence, and
// each control character, is shown as \xNN (lowercase hex).
std::string ssidText(std::string_view raw);
// Six bytes as "aa:bb:cc:dd:ee:ff"; nothing for any other length.
std::optional<std::string> macText(std::string_view raw);

// ---- nl80211 messages, parsed apart from the socket (the attribute area after the generic netlink header) ----
// nl80211 attribute numbers used here, as in <linux/nl80211.h>.
enum Nl80211Attribute : unsigned short {
    kAttrIfindex = 3,
    kAttrIfname = 4,
    kAttrIftype = 5,
    kAttrMac = 6,
    kAttrBss = 47,
    kAttrSsid = 52,
};
enum Nl80211BssAttribute : unsigned short { kBssBssid = 1, kBssStatus = 9 };
enum Nl80211BssStatus : unsigned { kBssStatusAuthenticated = 0, kBssStatusAssociated = 1, kBssStatusIbssJoined = 2 };

struct InterfaceMessage {
    unsigned ifindex = 0;
    std::string ifname;
    std::optional<unsigned> iftype;
    std::optional<std::string> ssid; // raw bytes
};
// NL80211_CMD_NEW_INTERFACE (answer to GET_INTERFACE); nothing when the message has no ifindex.
std::optional<InterfaceMessage> parseInterfaceMessage(std::string_view attributes);
// NL80211_CMD_NEW_SCAN_RESULTS (answer to GET_SCAN): the BSSID when this BSS is the associated (or joined) one.
std::optional<std::string> parseAssociatedBss(std::string_view attributes);
// NL80211_CMD_NEW_STATION (answer to GET_STATION): the station's (for a managed interface: the AP's) address.
std::optional<std::string> parseStationMac(std::string_view attributes);

// device.json "wifi" <-> associations. SSIDs are stored as their display text.
std::vector<Association> associationsFromJSON(const nlohmann::json& array);
nlohmann::json associationsToJSON(const std::vector<Association>& associations);

} // namespace wifi
