// The address dictionary and the cellular flag, over captured interface lists: the up flag, the two families,
// the last address of a family winning, the en0 / pdp_ip0 naming, and hostile device descriptions.
#include "deviceBase.h"
#include "host/NetworkInterfaces.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>

namespace {

using Addresses = std::map<std::string, std::string>;
using nlohmann::json;

// Builds one entry of the description's interface list, with addresses kept in the given order,
// since the order decides which address wins.
json interface(const std::string& name, const std::string& type, std::vector<std::string> flags,
               std::vector<std::pair<std::string, std::string>> addresses) {
    json list = json::array();
    for (const auto& [family, address] : addresses) list.push_back({{"family", family}, {"address", address}});
    return {{"name", name}, {"type", type}, {"flags", flags}, {"addresses", list}};
}

// Adds the optional interface index, which the en0 choice prefers over list order.
json withIndex(json entry, unsigned index) {
    entry["index"] = index;
    return entry;
}

// kDown differs by lacking "UP", and that flag alone decides whether an interface counts as up.
const std::vector<std::string> kUp = {"UP", "BROADCAST", "RUNNING", "MULTICAST", "LOWER_UP"};
const std::vector<std::string> kDown = {"BROADCAST", "MULTICAST"};

// A temporary device holding only device.json. The string constructor writes the text as it is, so
// broken JSON can be tested.
struct Device {
    testsupport::TempDir dir;
    explicit Device(const json& description) { dir.write("device.json", description.dump()); }
    explicit Device(const std::string& rawDescription) { dir.write("device.json", rawDescription); }
};

// Keys are "<name>/<family>". Only interfaces flagged UP contribute. For a repeated key the later
// address overwrites the earlier, so fe80::1 replaces 2001:db8::15. The first wireless interface
// (lowest index, else first listed) is named en0, and wwan type or an rmnet name is named pdp_ip0.
// When nothing contributes, the result is an empty optional, not an empty map.
TEST(NetworkAddresses, DictionaryFollowsTheInterfaceList) {
    struct Case {
        const char* name;
        json interfaces;
        std::optional<Addresses> expected;
    } cases[] = {
        {"wifi with IPv4 and two IPv6 keeps the last IPv6",
         json::array({interface("wlan0", "wlan", kUp,
                                {{"ipv4", "192.0.2.15"}, {"ipv6", "2001:db8::15"}, {"ipv6", "fe80::1"}})}),
         Addresses{{"en0/ipv4", "192.0.2.15"}, {"en0/ipv6", "fe80::1"}}},
        {"an interface that is down contributes nothing",
         json::array({interface("eth0", "ether", kDown, {{"ipv4", "198.51.100.4"}}),
                      interface("wlan0", "wlan", kUp, {{"ipv4", "192.0.2.15"}})}),
         Addresses{{"en0/ipv4", "192.0.2.15"}}},
        {"nothing up gives nothing, not an empty dictionary",
         json::array({interface("eth0", "ether", kDown, {{"ipv4", "198.51.100.4"}})}), std::nullopt},
        {"up without addresses gives nothing", json::array({interface("wlan0", "wlan", kUp, {})}), std::nullopt},
        {"loopback has entries of its own",
         json::array({interface("lo", "loopback", {"UP", "LOOPBACK", "RUNNING"}, {{"ipv4", "127.0.0.1"}, {"ipv6", "::1"}})}),
         Addresses{{"lo/ipv4", "127.0.0.1"}, {"lo/ipv6", "::1"}}},
        {"mobile broadband is pdp_ip0, others keep their names",
         json::array({interface("eth0", "ether", kUp, {{"ipv4", "198.51.100.4"}}),
                      interface("wwan0", "wwan", {"UP", "POINTOPOINT", "NOARP"}, {{"ipv4", "10.64.1.2"}}),
                      interface("tun0", "none", {"UP", "POINTOPOINT"}, {{"ipv6", "2001:db8:1::4"}})}),
         Addresses{{"eth0/ipv4", "198.51.100.4"}, {"pdp_ip0/ipv4", "10.64.1.2"}, {"tun0/ipv6", "2001:db8:1::4"}}},
        {"rmnet by name counts as mobile broadband",
         json::array({interface("rmnet_data0", "other", kUp, {{"ipv4", "10.64.1.3"}})}),
         Addresses{{"pdp_ip0/ipv4", "10.64.1.3"}}},
        {"the first of two wireless interfaces is en0",
         json::array({interface("wlan0", "wlan", kUp, {{"ipv4", "192.0.2.15"}}),
                      interface("wlan1", "wlan", kUp, {{"ipv4", "192.0.2.16"}})}),
         Addresses{{"en0/ipv4", "192.0.2.15"}, {"wlan1/ipv4", "192.0.2.16"}}},
        {"the lowest ifindex wins over the list order",
         json::array({withIndex(interface("wlan1", "wlan", kUp, {{"ipv4", "192.0.2.16"}}), 7),
                      withIndex(interface("wlan0", "wlan", kUp, {{"ipv4", "192.0.2.15"}}), 3)}),
         Addresses{{"en0/ipv4", "192.0.2.15"}, {"wlan1/ipv4", "192.0.2.16"}}},
        {"IPv6 in RFC 5952 form, zone dropped, IPv4-mapped in mixed form",
         json::array({interface("eth0", "ether", kUp,
                                {{"ipv6", "2001:DB8:0:0:1:0:0:1"}}),
                      interface("eth1", "ether", kUp, {{"ipv6", "fe80:0::ba27:ebff:fe02:296f%eth1"}}),
                      interface("eth2", "ether", kUp, {{"ipv6", "0:0:0:0:0:ffff:c000:0280"}}),
                      interface("eth3", "ether", kUp, {{"ipv6", "2001:db8:0:1:1:1:1:1"}})}),
         Addresses{{"eth0/ipv6", "2001:db8::1:0:0:1"},
                   {"eth1/ipv6", "fe80::ba27:ebff:fe02:296f"},
                   {"eth2/ipv6", "::ffff:192.0.2.128"},
                   {"eth3/ipv6", "2001:db8:0:1:1:1:1:1"}}},
        {"unparseable and unknown-family addresses are skipped",
         json::array({interface("wlan0", "wlan", kUp,
                                {{"ipv6", "XXXX:XXXX:cd7c:540::398f"}, {"ipv4", "10.0.0.10"}, {"ipx", "1"},
                                 {"ipv4", "300.1.1.1"}})}),
         Addresses{{"en0/ipv4", "10.0.0.10"}}},
    };
    // Each case gets its own temporary device and root, and the object is built after the root is
    // set so that it reads that description.
    for (const auto& c : cases) {
        Device device(json{{"interfaces", c.interfaces}});
        testsupport::ScopedDeviceRoot root(device.dir.path());
        deviceBase db{deviceBase::OfflineTag{}};
        EXPECT_EQ(db.getIPAddresses(), c.expected) << c.name;
    }
}

// Every malformed shape must give an empty result and no cellular flag rather than an exception.
// The shapes are: entries that are not objects, a name that is not a string, an entry without a
// name, flags given as a string, an address given as a number, addresses given as a string, and
// truncated JSON.
TEST(NetworkAddresses, UnreadableOrHostileListGivesNothing) {
    struct Case {
        const char* name;
        std::string description;
    } cases[] = {
        {"no interfaces key", R"({"uname": {"machine": "x86_64"}})"},
        {"interfaces is not a list", R"({"interfaces": {"name": "eth0"}})"},
        {"entries of the wrong type", R"({"interfaces": [1, "eth0", null, {"name": 5}, {"flags": ["UP"]}]})"},
        {"addresses of the wrong type",
         R"({"interfaces": [{"name": "eth0", "flags": "UP", "addresses": [{"family": "ipv4", "address": 17}]},
                            {"name": "eth1", "flags": ["UP"], "addresses": "10.0.0.1"}]})"},
        {"not JSON at all", "{\"interfaces\": [ {\"name\": \"eth0\","},
    };
    for (const auto& c : cases) {
        Device device(c.description);
        testsupport::ScopedDeviceRoot root(device.dir.path());
        deviceBase db{deviceBase::OfflineTag{}};
        EXPECT_EQ(db.getIPAddresses(), std::nullopt) << c.name;
        EXPECT_FALSE(db.hasCellular()) << c.name;
    }
}

// Unlike the dictionary, the cellular flag ignores the up flag and the addresses: a down wwan
// interface with no address is enough.
TEST(NetworkAddresses, CellularFlagNeedsOnlyTheInterface) {
    struct Case {
        const char* name;
        json interfaces;
        bool expected;
    } cases[] = {
        {"wwan down without addresses", json::array({interface("wwan0", "wwan", kDown, {})}), true},
        {"wifi and ethernet only",
         json::array({interface("wlan0", "wlan", kUp, {}), interface("eth0", "ether", kUp, {})}), false},
        {"no interfaces", json::array(), false},
    };
    for (const auto& c : cases) {
        Device device(json{{"interfaces", c.interfaces}});
        testsupport::ScopedDeviceRoot root(device.dir.path());
        deviceBase db{deviceBase::OfflineTag{}};
        EXPECT_EQ(db.hasCellular(), c.expected) << c.name;
    }
}

// getifaddrs yields one node per address, so wlan0 with two addresses appears twice, both named
// en0. eth0, which has no address, still gets one node, with a null ifa_addr and IFF_UP clear.
TEST(NetworkAddresses, ListReleasesEveryNodeAndKeepsTheOrder) {
    Device device(json{{"interfaces", json::array({interface("lo", "loopback", {"UP", "LOOPBACK"}, {{"ipv4", "127.0.0.1"}}),
                                                   interface("wlan0", "wlan", kUp, {{"ipv4", "192.0.2.1"}, {"ipv6", "::2"}}),
                                                   interface("eth0", "ether", kDown, {})})}});
    testsupport::ScopedDeviceRoot root(device.dir.path());
    host::ifaddrs* list = nullptr;
    ASSERT_EQ(host::getifaddrs(&list), 0);
    // Names are copied into std::string, so they stay valid after freeifaddrs releases the list.
    std::vector<std::string> names;
    for (auto* entry = list; entry; entry = entry->ifa_next) {
        names.emplace_back(entry->ifa_name);
        if (names.back() == "eth0") {
            EXPECT_EQ(entry->ifa_addr, nullptr);
            EXPECT_FALSE(entry->ifa_flags & IFF_UP);
        }
    }
    host::freeifaddrs(list);
    EXPECT_EQ(names, (std::vector<std::string>{"lo", "en0", "en0", "eth0"}));

    char small[4];
    const uint8_t address[4] = {192, 0, 2, 1};
    EXPECT_EQ(host::inet_ntop(AF_INET, address, small, sizeof small), nullptr) << "buffer too small";
    EXPECT_EQ(host::inet_ntop(17, address, small, sizeof small), nullptr) << "unknown family";
}

// The wireless flag wins even with link type 1, and a DEVTYPE line wins over the link type.
// Otherwise link type 1 gives ether, 772 loopback and 65534 none. With nothing readable the type
// is "other".
TEST(NetworkAddresses, InterfaceTypeFromSysfsAttributes) {
    struct Case {
        const char* name;
        bool wireless;
        std::string uevent;
        std::optional<int> linkType;
        std::string expected;
    } cases[] = {
        {"wireless directory", true, "DEVTYPE=wlan\nINTERFACE=wlp0s20f3\n", 1, "wlan"},
        {"wwan devtype", false, "DEVTYPE=wwan\nINTERFACE=wwan0\nIFINDEX=6\n", 65534, "wwan"},
        {"plain ethernet", false, "INTERFACE=eth0\nIFINDEX=2\n", 1, "ether"},
        {"loopback", false, "INTERFACE=lo\nIFINDEX=1\n", 772, "loopback"},
        {"bridge devtype", false, "DEVTYPE=bridge\nINTERFACE=br0\n", 1, "bridge"},
        {"tunnel without devtype", false, "INTERFACE=private\n", 65534, "none"},
        {"nothing readable", false, "", std::nullopt, "other"},
    };
    for (const auto& c : cases) EXPECT_EQ(host::interfaceType(c.wireless, c.uevent, c.linkType), c.expected) << c.name;
}

// Parsing turns flag strings into bits (UP into IFF_UP), and writing them back must rebuild JSON
// equal to the input, flag order included.
TEST(NetworkAddresses, InterfacesRoundTripThroughJSON) {
    const json original = json::array({interface("lo", "loopback", {"UP", "LOOPBACK", "RUNNING"}, {{"ipv4", "127.0.0.1"}}),
                                       interface("wlan0", "wlan", kUp, {{"ipv6", "2001:db8::15"}})});
    const auto parsed = host::interfacesFromJSON(original);
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[1].flags & IFF_UP, unsigned{IFF_UP});
    EXPECT_EQ(host::interfacesToJSON(parsed), original);
}

} // namespace
