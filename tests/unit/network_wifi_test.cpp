// The Wi-Fi queries: the walk over the wireless interfaces (the last associated one decides), the display of raw
// SSID bytes, and the nl80211 answers parsed from canned attribute bytes.
#include "deviceBase.h"
#include "systemconfiguration/CaptiveNetwork.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <string>

namespace {

using nlohmann::json;

// One netlink attribute: length (with the 4-byte header), type, payload, zero padding to 4 bytes.
std::string attribute(unsigned short type, std::string_view payload) {
    // Same layout as the route test's builder, padded in place. For HOME5 the length field is 4 +
    // 5 = 9, and three zero bytes bring the attribute to 12.
    std::string out(4, '\0');
    const uint16_t length = static_cast<uint16_t>(4 + payload.size());
    std::memcpy(out.data(), &length, 2);
    std::memcpy(out.data() + 2, &type, 2);
    out.append(payload);
    out.append((4 - out.size() % 4) % 4, '\0');
    return out;
}
// Host byte order, matching how netlink carries 32-bit values.
std::string u32(uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }
// Six raw bytes, which the expectations below show rendered as lowercase colon-separated hex.
const std::string kMac("\x64\xd1\x54\x68\x93\xae", 6); // the access point of the iw "link" capture

// An UP wlan interface with no addresses. Association data is given separately in the wifi array,
// keyed by interface name.
json wlan(const std::string& name) {
    return {{"name", name}, {"type", "wlan"}, {"flags", {"UP", "BROADCAST", "RUNNING", "MULTICAST"}}, {"addresses", json::array()}};
}

TEST(NetworkWifi, LastAssociatedInterfaceDecides) {
    struct Case {
        const char* name;
        json interfaces;
        json wifi;
        std::string ssid;
        std::string bssid;
    } cases[] = {
        {"one associated interface (iw link capture)", json::array({wlan("wlp0s20f3")}),
         json::array({{{"interface", "wlp0s20f3"}, {"ssid", "HOME5"}, {"bssid", "64:D1:54:68:93:AE"}}}), "HOME5",
         "64:d1:54:68:93:ae"},
        {"two associated interfaces: the later one wins", json::array({wlan("wlan0"), wlan("wlan1")}),
         json::array({{{"interface", "wlan0"}, {"ssid", "monet2.4G"}, {"bssid", "00:26:66:c4:80:fc"}},
                      {{"interface", "wlan1"}, {"ssid", "HOME5"}, {"bssid", "64:d1:54:68:93:ae"}}}),
         "HOME5", "64:d1:54:68:93:ae"},
        {"SSID without BSSID last: the access point reads Not Connected", json::array({wlan("wlan0"), wlan("wlan1")}),
         json::array({{{"interface", "wlan0"}, {"ssid", "monet2.4G"}, {"bssid", "00:26:66:c4:80:fc"}},
                      {{"interface", "wlan1"}, {"ssid", "HOME5"}}}),
         "HOME5", "Not Connected"},
        {"a later unassociated interface changes nothing", json::array({wlan("wlan0"), wlan("wlan1")}),
         json::array({{{"interface", "wlan0"}, {"ssid", "monet2.4G"}, {"bssid", "00:26:66:c4:80:fc"}},
                      {{"interface", "wlan1"}}}),
         "monet2.4G", "00:26:66:c4:80:fc"},
        {"unassociated (iwconfig capture)", json::array({wlan("wlan0")}), json::array({{{"interface", "wlan0"}}}),
         "Not Connected", "Not Connected"},
        {"no wireless hardware", json::array(), json::array(), "Not Connected", "Not Connected"},
        {"a malformed BSSID is not passed on", json::array({wlan("wlan0")}),
         json::array({{{"interface", "wlan0"}, {"ssid", "x"}, {"bssid", "64:d1:54:68:93"}}}), "x", "Not Connected"},
        {"hostile entries are skipped", json::array({wlan("wlan0")}),
         json::array({7, "wlan0", {{"interface", 3}, {"ssid", "y"}}, {{"interface", "wlan0"}, {"ssid", 12}}}),
         "Not Connected", "Not Connected"},
    };
    // The cases encode the rules. The last wifi entry with an SSID decides both answers, and an
    // entry without an SSID changes nothing. A missing BSSID, or one with only five groups, reads
    // Not Connected while its SSID is kept. The uppercase BSSID of the first case comes back
    // lowercase. Entries that are not objects, or whose interface or ssid is not a string, are
    // skipped.
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        dir.write("device.json", json{{"interfaces", c.interfaces}, {"wifi", c.wifi}}.dump());
        testsupport::ScopedDeviceRoot root(dir.path());
        // Built offline after the root is set, so it reads this case's device.json.
        deviceBase db{deviceBase::OfflineTag{}};
        EXPECT_EQ(db.currentWifiSSID(), c.ssid) << c.name;
        EXPECT_EQ(db.currentWifiBSSID(), c.bssid) << c.name;
    }
}

TEST(NetworkWifi, SupportedInterfacesUseTheLayerNames) {
    testsupport::TempDir dir;
    dir.write("device.json", json{{"interfaces", json::array({wlan("wlan0"), wlan("wlan1")})},
                                  {"wifi", json::array({{{"interface", "wlan1"}, {"ssid", "HOME5"}}})}}
                                 .dump());
    testsupport::ScopedDeviceRoot root(dir.path());
    // en0 is listed ahead of the real interfaces. wlan0 has no wifi entry and is left out. en0 has
    // no network info, and wlan1's info holds only its SSID because its entry has no BSSID.
    EXPECT_EQ(CNCopySupportedInterfaces(), (std::vector<std::string>{"en0", "wlan1"}));
    EXPECT_EQ(CNCopyCurrentNetworkInfo("en0"), std::nullopt);
    EXPECT_EQ(CNCopyCurrentNetworkInfo("wlan1"), (CNNetworkInfo{{"SSID", "HOME5"}}));
}

TEST(NetworkWifi, SsidBytesAreShownReadably) {
    struct Case {
        const char* name;
        std::string raw;
        std::string shown;
    } cases[] = {
        {"plain ASCII", "HOME5", "HOME5"},
        {"valid UTF-8 kept", "Caf\xc3\xa9 \xe2\x98\x95", "Caf\xc3\xa9 \xe2\x98\x95"},
        {"Latin-1 byte escaped", "Caf\xe9", "Caf\\xe9"},
        {"truncated sequence at the end", "ab\xe2\x98", "ab\\xe2\\x98"},
        {"overlong encoding escaped", "\xc0\xaf", "\\xc0\\xaf"},
        {"surrogate escaped", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"control characters escaped", std::string("a\0b\n\x7f", 5), "a\\x00b\\x0a\\x7f"},
        {"all 32 bytes 0xff", std::string(32, '\xff'), [] {
             // 32 copies of the four-character escape, 128 characters in all.
             std::string s;
             for (int i = 0; i < 32; ++i) s += "\\xff";
             return s;
         }()},
    };
    // Bytes that form valid UTF-8 are kept as they are. Every other byte becomes \x followed by
    // two lowercase hex digits, escaped one by one. That covers truncated, overlong and surrogate
    // sequences and the control bytes 0x00, 0x0a and 0x7f.
    for (const auto& c : cases) EXPECT_EQ(wifi::ssidText(c.raw), c.shown) << c.name;
}

TEST(NetworkWifi, Nl80211InterfaceAnswer) {
    struct Case {
        const char* name;
        std::string attributes;
        // nullopt when no interface should be returned; the other fields are then left unchecked.
        std::optional<unsigned> ifindex;
        std::string ifname;
        std::optional<std::string> ssid;
    } cases[] = {
        {"associated station",
         attribute(wifi::kAttrIfindex, u32(3)) + attribute(wifi::kAttrIfname, std::string("wlp0s20f3\0", 10)) +
             attribute(wifi::kAttrIftype, u32(2)) + attribute(wifi::kAttrSsid, "HOME5"),
         3, "wlp0s20f3", "HOME5"},
        {"not associated: no SSID attribute (iw info capture)",
         attribute(wifi::kAttrIfindex, u32(4)) + attribute(wifi::kAttrIfname, std::string("wlan0\0", 6)) +
             attribute(wifi::kAttrMac, "\x40\xa5\xef\x46\x4d\xa3"),
         4, "wlan0", std::nullopt},
        {"SSID with a zero byte and odd length keeps its bytes",
         attribute(wifi::kAttrIfindex, u32(5)) + attribute(wifi::kAttrSsid, std::string("a\0c", 3)) +
             attribute(wifi::kAttrIfname, std::string("wlan1\0", 6)),
         5, "wlan1", std::string("a\0c", 3)},
        {"no ifindex: no interface", attribute(wifi::kAttrIfname, std::string("wlan0\0", 6)), std::nullopt, "", std::nullopt},
        {"truncated attribute ends the walk",
         attribute(wifi::kAttrIfindex, u32(6)) + attribute(wifi::kAttrSsid, "HOME5").substr(0, 6), 6, "", std::nullopt},
        {"length smaller than the header ends the walk", attribute(wifi::kAttrIfindex, u32(7)) + std::string("\x02\x00\x34\x00", 4),
         7, "", std::nullopt},
    };
    for (const auto& c : cases) {
        // An interface is returned only when an ifindex attribute was seen. The name loses its
        // trailing zero byte, and the SSID keeps every byte, inner zeros included. A bad attribute
        // stops the walk but keeps what came before. The SSID cut to 6 bytes claims length 9 with
        // 2 payload bytes. The last case's header claims length 2, less than its own 4 bytes.
        const auto parsed = wifi::parseInterfaceMessage(c.attributes);
        ASSERT_EQ(parsed.has_value(), c.ifindex.has_value()) << c.name;
        if (!parsed) continue;
        EXPECT_EQ(parsed->ifindex, *c.ifindex) << c.name;
        EXPECT_EQ(parsed->ifname, c.ifname) << c.name;
        EXPECT_EQ(parsed->ssid, c.ssid) << c.name;
    }
}

TEST(NetworkWifi, Nl80211ScanAndStationAnswers) {
    // Prepended to some cases to show that top-level attributes outside the BSS nest are stepped
    // over.
    const std::string ifindex = attribute(wifi::kAttrIfindex, u32(3));
    struct Case {
        const char* name;
        std::string attributes;
        std::optional<std::string> bssid;
    } cases[] = {
        {"associated BSS",
         ifindex + attribute(wifi::kAttrBss, attribute(wifi::kBssBssid, kMac) + attribute(wifi::kBssStatus, u32(1))),
         "64:d1:54:68:93:ae"},
        {"joined IBSS", attribute(wifi::kAttrBss, attribute(wifi::kBssStatus, u32(2)) + attribute(wifi::kBssBssid, kMac)),
         "64:d1:54:68:93:ae"},
        {"BSS seen in the scan only", ifindex + attribute(wifi::kAttrBss, attribute(wifi::kBssBssid, kMac)), std::nullopt},
        {"authenticated but not associated",
         attribute(wifi::kAttrBss, attribute(wifi::kBssBssid, kMac) + attribute(wifi::kBssStatus, u32(0))), std::nullopt},
        {"short BSSID",
         attribute(wifi::kAttrBss, attribute(wifi::kBssBssid, kMac.substr(0, 5)) + attribute(wifi::kBssStatus, u32(1))),
         std::nullopt},
    };
    // A BSSID comes back only from a BSS nest whose status is 1 or 2 (the associated and
    // joined-IBSS cases) and whose BSSID is exactly 6 bytes. The order of the attributes inside
    // the nest does not matter, and the outer ifindex is optional.
    for (const auto& c : cases) EXPECT_EQ(wifi::parseAssociatedBss(c.attributes), c.bssid) << c.name;

    // The station dump of the OpenWrt capture: "Station 8c:be:be:f5:8f:59 (on wlan0)".
    EXPECT_EQ(wifi::parseStationMac(ifindex + attribute(wifi::kAttrMac, "\x8c\xbe\xbe\xf5\x8f\x59")), "8c:be:be:f5:8f:59");
    // An ifindex alone, without a MAC attribute, gives no station address.
    EXPECT_EQ(wifi::parseStationMac(ifindex), std::nullopt);
}

} // namespace
