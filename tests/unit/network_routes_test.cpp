// The default route of the reachability monitor: rtnetlink route dumps parsed from canned bytes, the choice of
// the general internet route, and the status of a captured device.
#include "reachability/Reachability.h"
#include "reachability/RouteTable.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <string>

namespace {

using nlohmann::json;
using route::RouteEntry;

// Numeric codes written straight into the canned messages and into RouteEntry values; every
// expectation below compares parsed fields against these same constants.
constexpr int kInet = 2;
constexpr int kInet6 = 10;
constexpr uint16_t kNewRoute = 24; // RTM_NEWROUTE
constexpr uint16_t kNewLink = 16;  // RTM_NEWLINK
// kMain is small enough for the one-byte table field of rtmsg, and the first dump message also
// sends it as a 32-bit table attribute.
constexpr unsigned kMain = 254;
constexpr unsigned kUnicast = 1;

// Appends zero bytes up to the next multiple of 4: a 5-byte string gets 3 more, while an 8-byte
// string gets (4 - 0) % 4 = 0, so aligned input is left as it is.
std::string pad(std::string s) { return s.append((4 - s.size() % 4) % 4, '\0'); }
// Copies the value's bytes in host order, which is the order netlink uses, so the canned bytes
// read back as they would on the running machine.
std::string u32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
// Builds one attribute: a 16-bit length counting the 4-byte header plus the payload but not the
// padding, then the 16-bit type. A 4-byte payload gives length 8 and no padding.
std::string attribute(uint16_t type, const std::string& payload) {
    std::string out(4, '\0');
    const uint16_t length = static_cast<uint16_t>(4 + payload.size());
    std::memcpy(out.data(), &length, 2);
    std::memcpy(out.data() + 2, &type, 2);
    return pad(out + payload);
}
// struct rtmsg: family, dst_len, src_len, tos, table, protocol, scope, type, flags (u32).
std::string rtmsg(int family, unsigned dstLength, unsigned table, unsigned type, uint32_t flags = 0) {
    // Only family, destination length, table and type vary. The protocol byte is fixed at 3, scope
    // and tos stay 0, and the trailing flags word brings the header to 8 + 4 = 12 bytes.
    std::string m = {static_cast<char>(family), static_cast<char>(dstLength), 0, 0, static_cast<char>(table), 3, 0,
                     static_cast<char>(type)};
    return m + u32(flags);
}
// struct nlmsghdr: len, type, flags, seq, pid.
std::string message(uint16_t type, const std::string& payload) {
    // A 16-byte header whose length field counts header plus payload. Flags, sequence and pid stay
    // zero, and the message is padded so the next one in a dump starts on a 4-byte boundary.
    std::string out(16, '\0');
    const uint32_t length = static_cast<uint32_t>(16 + payload.size());
    std::memcpy(out.data(), &length, 4);
    std::memcpy(out.data() + 4, &type, 2);
    return pad(out + payload);
}
// Each helper wraps a 32-bit value in the attribute type named in its trailing comment.
std::string oif(uint32_t index) { return attribute(4, u32(index)); }      // RTA_OIF
std::string metric(uint32_t value) { return attribute(6, u32(value)); }   // RTA_PRIORITY
std::string table(uint32_t value) { return attribute(15, u32(value)); }   // RTA_TABLE

TEST(NetworkRoutes, DumpMessagesParse) {
    // "default via 192.0.2.1 dev eth0" and "fd00::/64 dev eth0", then a link message and a truncated route.
    const std::string dump = message(kNewRoute, rtmsg(kInet, 0, kMain, kUnicast) + table(kMain) + oif(2)) +
                             message(kNewRoute, rtmsg(kInet6, 64, kMain, kUnicast) + metric(256) + oif(2)) +
                             message(kNewLink, std::string(16, '\0')) +
                             message(kNewRoute, rtmsg(kInet, 0, kMain, kUnicast)).substr(0, 20);
    // Four messages, of which only the first two complete route messages may come back. The link
    // message must be passed over. The last route is cut to 20 of its 28 bytes (16 header plus 12
    // rtmsg), so its header claims more bytes than remain.
    const auto routes = route::parseRouteMessages(dump);
    ASSERT_EQ(routes.size(), 2u);
    EXPECT_EQ(routes[0].family, kInet);
    EXPECT_EQ(routes[0].dstLength, 0u);
    // The index 2 comes from the RTA_OIF attribute, which follows a table attribute in the first
    // message; the walk has to step over that one correctly.
    EXPECT_EQ(routes[0].outputIndex, 2u);
    EXPECT_EQ(routes[1].family, kInet6);
    // The IPv6 route carries its metric as RTA_PRIORITY, so 256 lands in priority.
    EXPECT_EQ(routes[1].priority, 256u);

    // A multipath default route leaves through its first next hop. struct rtnexthop: len, flags, hops, ifindex.
    std::string hop(8, '\0');
    // The next hop's length covers only its own 8 bytes. The interface index sits at offset 4,
    // after the 2-byte length, the flags byte and the hops byte.
    const uint16_t hopLength = 8;
    const int32_t hopIndex = 5;
    std::memcpy(hop.data(), &hopLength, 2);
    std::memcpy(hop.data() + 4, &hopIndex, 4);
    // This route has no RTA_OIF, so the expected index 5 can only come from the next hop inside
    // the type-9 attribute.
    const auto multipath = route::parseRouteMessages(message(kNewRoute, rtmsg(kInet, 0, kMain, kUnicast) + attribute(9, hop)));
    ASSERT_EQ(multipath.size(), 1u);
    EXPECT_EQ(multipath[0].outputIndex, 5u);

    // Empty input and 3 bytes (fewer than a 16-byte header) both give no routes rather than an
    // error.
    EXPECT_TRUE(route::parseRouteMessages("").empty());
    EXPECT_TRUE(route::parseRouteMessages(std::string(3, '\xff')).empty());
}

TEST(NetworkRoutes, DefaultRouteChoice) {
    // Field order of RouteEntry here is family, dstLength, table, type, flags, outputIndex,
    // priority. The lambda takes flags last so that most cases can leave it out.
    auto entry = [](int family, unsigned dst, unsigned tableId, unsigned type, unsigned oifIndex, unsigned prio,
                    unsigned flags = 0) { return RouteEntry{family, dst, tableId, type, flags, oifIndex, prio}; };
    struct Case {
        const char* name;
        std::vector<RouteEntry> routes;
        // Output index of the route that should be chosen, or nullopt when no route qualifies.
        std::optional<unsigned> outputIndex;
    } cases[] = {
        {"no routes", {}, std::nullopt},
        {"only prefix routes", {entry(kInet, 24, kMain, kUnicast, 2, 0)}, std::nullopt},
        {"IPv4 default", {entry(kInet, 24, kMain, kUnicast, 2, 0), entry(kInet, 0, kMain, kUnicast, 3, 600)}, 3},
        {"lowest metric wins", {entry(kInet, 0, kMain, kUnicast, 3, 600), entry(kInet, 0, kMain, kUnicast, 4, 100)}, 4},
        {"equal metric keeps the first", {entry(kInet, 0, kMain, kUnicast, 3, 100), entry(kInet, 0, kMain, kUnicast, 4, 100)}, 3},
        {"IPv4 before IPv6", {entry(kInet6, 0, kMain, kUnicast, 5, 1), entry(kInet, 0, kMain, kUnicast, 2, 1024)}, 2},
        {"IPv6 only host", {entry(kInet6, 0, kMain, kUnicast, 5, 1024)}, 5},
        {"other tables do not count", {entry(kInet, 0, 255, kUnicast, 1, 0), entry(kInet, 0, 100, kUnicast, 2, 0)}, std::nullopt},
        {"unreachable default does not count", {entry(kInet, 0, kMain, 7, 0, 0)}, std::nullopt},
        {"link down skipped", {entry(kInet, 0, kMain, kUnicast, 2, 100, 16), entry(kInet, 0, kMain, kUnicast, 3, 600)}, 3},
    };
    // Each case name states a rule. Only main-table unicast routes with destination length 0
    // count. The lowest priority wins, and ties keep the earlier entry. IPv4 is chosen over IPv6
    // even when its metric is higher (1024 against 1). An entry flagged 16, the link-down case, is
    // passed over.
    for (const auto& c : cases) {
        const auto chosen = route::chooseDefaultRoute(c.routes);
        // ASSERT ends the whole test on a mismatch. The dereference of c.outputIndex is therefore
        // reached only when both sides hold a value.
        ASSERT_EQ(chosen.has_value(), c.outputIndex.has_value()) << c.name;
        if (chosen) {
            EXPECT_EQ(chosen->outputIndex, *c.outputIndex) << c.name;
        }
    }
}

TEST(NetworkRoutes, CapturedDeviceStatus) {
    // The expectations map interface types to statuses: wlan and ether both read as Wi-Fi, and
    // wwan as WWAN. usb0 shows that the type field decides, not the name.
    const json interfaces = json::array({{{"name", "wlan0"}, {"type", "wlan"}, {"flags", {"UP"}}},
                                         {{"name", "wwan0"}, {"type", "wwan"}, {"flags", {"UP"}}},
                                         {{"name", "usb0"}, {"type", "wwan"}, {"flags", {"UP"}}},
                                         {{"name", "eth0"}, {"type", "ether"}, {"flags", {"UP"}}}});
    struct Case {
        const char* name;
        json defaultRoute;
        long status;
    } cases[] = {
        {"through Wi-Fi", {{"interface", "wlan0"}}, ReachableViaWiFi},
        {"through ethernet", {{"interface", "eth0"}}, ReachableViaWiFi},
        {"through the modem", {{"interface", "wwan0"}}, ReachableViaWWAN},
        {"through a modem by its udev type", {{"interface", "usb0"}}, ReachableViaWWAN},
        {"no default route", nullptr, NotReachable},
        {"empty interface", {{"interface", ""}}, NotReachable},
        {"wrong type", {{"interface", 3}}, NotReachable},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        json description = {{"interfaces", interfaces}};
        // A null defaultRoute leaves the key out of the description altogether rather than writing
        // null.
        if (!c.defaultRoute.is_null()) description["defaultRoute"] = c.defaultRoute;
        dir.write("device.json", description.dump());
        // Created after dir, so it is destroyed before dir, and before the monitor built below,
        // which reads this case's device.json.
        testsupport::ScopedDeviceRoot root(dir.path());
        auto monitor = Reachability::reachabilityForInternetConnection();
        // startNotifier is expected to succeed in every case, including the NotReachable ones;
        // only the reported status differs.
        EXPECT_TRUE(monitor->startNotifier()) << c.name;
        EXPECT_EQ(monitor->currentReachabilityStatus(), c.status) << c.name;
    }
}

} // namespace
