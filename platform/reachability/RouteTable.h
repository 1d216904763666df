// The default route as the reachability monitor sees it: the answers of an rtnetlink route dump, parsed apart
// from the socket, and the choice of the route that carries general internet traffic.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace route {

struct RouteEntry {
    int family = 0;            // AF_INET or AF_INET6
    unsigned dstLength = 0;    // prefix length of the destination; 0 for a default route
    unsigned table = 0;        // RTA_TABLE when present, else rtm_table
    unsigned type = 0;         // RTN_UNICAST = 1, RTN_UNREACHABLE = 7, ...
    unsigned flags = 0;        // rtm_flags (RTNH_F_DEAD = 1, RTNH_F_LINKDOWN = 16)
    unsigned outputIndex = 0;  // RTA_OIF, or the first next hop's interface of a multipath route
    unsigned priority = 0;     // RTA_PRIORITY (the metric)
};

// Every RTM_NEWROUTE message in a buffer of netlink messages; other messages and truncated ones are skipped.
std::vector<RouteEntry> parseRouteMessages(std::string_view buffer);

// The default route of the main table that can carry traffic: unicast, destination length 0, not dead or link
// down; the lowest metric wins, IPv4 before IPv6 (the general internet route of a dual-stack host).
std::optional<RouteEntry> chooseDefaultRoute(const std::vector<RouteEntry>& routes);

// The kernel name of the interface the default route leaves through; nothing without a default route.
// Live: an RTM_GETROUTE dump; captured root: device.json "defaultRoute". Read once per host::ReadOnceScope.
std::optional<std::string> defaultRouteInterface();

// 0 without an interface, 2 for a mobile-broadband interface, 1 for any other.
long statusForInterface(const std::optional<std::string>& kernelName);

} // namespace route
