// The reachability monitor on Linux: an rtnetlink socket subscribed to route and link changes is a source of
// the main run loop; each batch of messages re-reads the default route and, when it moved, posts the change
// notification. Nothing polls. Messages: include/uapi/linux/rtnetlink.h in the kernel tree.

#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "Reachability.h"
#include "RouteTable.h"

#include "foundation/NSNotificationCenter.h"
#include "foundation/NSRunLoop.h"
#include "host/DeviceRoot.h"
#include "host/NetworkInterfaces.h"
#include "host/ReadOnce.h"
#include "host/UniqueFd.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace route {
namespace {

using host::UniqueFd;

// Copies the bytes with memcpy so that unaligned netlink data can be read. A buffer too short
// gives nothing: 10 bytes at offset 8 cannot yield a uint32_t, because 10 < 8 + 4.
template <class T>
std::optional<T> read(std::string_view bytes, size_t offset = 0) {
    if (bytes.size() < offset + sizeof(T)) return std::nullopt;
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// A route attribute area: 16-bit length (header included), 16-bit type, payload padded to 4 bytes.
template <class Visit>
void forEachAttribute(std::string_view area, Visit visit) {
    // The loop condition guarantees that the read on the next line succeeds.
    while (area.size() >= sizeof(rtattr)) {
        const auto header = *read<rtattr>(area);
        // A length shorter than the header or running past the area stops the walk; attributes
        // already visited stay visited.
        if (header.rta_len < sizeof(rtattr) || header.rta_len > area.size()) return;
        visit(header.rta_type, area.substr(RTA_LENGTH(0), header.rta_len - RTA_LENGTH(0)));
        // The next attribute starts at the length rounded up to 4, so an rta_len of 6 advances by
        // 8; a rounded length that reaches the end means the area is used up.
        const size_t aligned = RTA_ALIGN(header.rta_len);
        if (aligned >= area.size()) return;
        area.remove_prefix(aligned);
    }
}

// payload is the message after its netlink header: an rtmsg, then the attribute area, which starts
// at the rtmsg's aligned end.
std::optional<RouteEntry> parseRoute(std::string_view payload) {
    const auto message = read<rtmsg>(payload);
    if (!message) return std::nullopt;
    RouteEntry entry;
    entry.family = message->rtm_family;
    entry.dstLength = message->rtm_dst_len;
    // rtm_table is only 8 bits wide, so an RTA_TABLE attribute, when present, overrides it.
    entry.table = message->rtm_table;
    entry.type = message->rtm_type;
    entry.flags = message->rtm_flags;
    forEachAttribute(payload.substr(NLMSG_ALIGN(sizeof(rtmsg))), [&](unsigned short type, std::string_view value) {
        switch (type) {
        case RTA_TABLE:
            if (auto v = read<uint32_t>(value)) entry.table = *v;
            break;
        case RTA_OIF:
            if (auto v = read<uint32_t>(value)) entry.outputIndex = *v;
            break;
        case RTA_PRIORITY:
            if (auto v = read<uint32_t>(value)) entry.priority = *v;
            break;
        case RTA_MULTIPATH:
            // A multipath route lists next hops instead of RTA_OIF. The first hop supplies the
            // interface and adds its flags, so its DEAD or LINKDOWN flags reach
            // chooseDefaultRoute. This happens only if no RTA_OIF came before.
            if (auto hop = read<rtnexthop>(value); hop && entry.outputIndex == 0) {
                entry.outputIndex = static_cast<unsigned>(hop->rtnh_ifindex);
                entry.flags |= hop->rtnh_flags;
            }
            break;
        default:
            break;
        }
    });
    return entry;
}

std::optional<std::string> liveDefaultRouteInterface() {
    // A fresh blocking socket for each reading, apart from the monitor's socket, so that dump
    // answers never mix with change notifications.
    UniqueFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!fd) return std::nullopt;
    // The kernel answers a dump at once; the time-out only guards against a wedged socket.
    timeval timeout{1, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    struct {
        nlmsghdr header;
        rtmsg message;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    // AF_UNSPEC dumps the IPv4 and IPv6 routes together.
    request.message.rtm_family = AF_UNSPEC;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd.get(), &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
        return std::nullopt;

    std::vector<RouteEntry> routes;
    std::vector<char> buffer(32 * 1024);
    // A dump can span several datagrams, so reading goes on until a batch holds NLMSG_DONE. An
    // interrupted recv retries. A time-out, a closed socket, any other error or any NLMSG_ERROR
    // gives no interface.
    for (bool done = false; !done;) {
        const ssize_t received = ::recv(fd.get(), buffer.data(), buffer.size(), 0);
        if (received < 0 && errno == EINTR) continue;
        if (received <= 0) return std::nullopt;
        std::string_view batch(buffer.data(), static_cast<size_t>(received));
        size_t left = static_cast<size_t>(received);
        for (auto* h = reinterpret_cast<const nlmsghdr*>(batch.data()); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_type == NLMSG_DONE) done = true;
            if (h->nlmsg_type == NLMSG_ERROR) return std::nullopt;
        }
        // The batch is parsed in full even when it carries NLMSG_DONE; parseRouteMessages keeps
        // only RTM_NEWROUTE messages.
        auto parsed = parseRouteMessages(batch);
        routes.insert(routes.end(), parsed.begin(), parsed.end());
    }
    const auto chosen = chooseDefaultRoute(routes);
    // A chosen route without an output interface counts as no default route.
    if (!chosen || chosen->outputIndex == 0) return std::nullopt;
    char name[IF_NAMESIZE] = {};
    // The index is turned into a name only now, so an interface removed since the dump gives
    // nothing.
    if (!::if_indextoname(chosen->outputIndex, name)) return std::nullopt;
    return std::string(name);
}

// Under a captured root, the interface comes from device.json "defaultRoute"."interface"; a
// missing object, a non-string or an empty name all mean no default route.
std::optional<std::string> capturedDefaultRouteInterface() {
    const auto& description = host::deviceDescription();
    auto it = description.find("defaultRoute");
    if (it == description.end() || !it->is_object()) return std::nullopt;
    auto interface = it->find("interface");
    if (interface == it->end() || !interface->is_string() || interface->get<std::string>().empty()) return std::nullopt;
    return interface->get<std::string>();
}

std::string capturedInterfaceType(const std::string& name) {
    const auto& description = host::deviceDescription();
    if (auto it = description.find("interfaces"); it != description.end()) {
        for (const auto& interface : host::interfacesFromJSON(*it))
            if (interface.name == name) return interface.type;
    }
    // A name absent from the captured list, or a description with no list at all, gets the type
    // "other".
    return "other";
}

} // namespace

std::vector<RouteEntry> parseRouteMessages(std::string_view buffer) {
    std::vector<RouteEntry> routes;
    // The same bounded walk as forEachAttribute, at message level: a length shorter than a header
    // or longer than what is left ends parsing, and each step advances by NLMSG_ALIGN of the
    // length.
    while (buffer.size() >= sizeof(nlmsghdr)) {
        const auto header = *read<nlmsghdr>(buffer);
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > buffer.size()) break;
        if (header.nlmsg_type == RTM_NEWROUTE) {
            if (auto entry = parseRoute(buffer.substr(NLMSG_HDRLEN, header.nlmsg_len - NLMSG_HDRLEN))) routes.push_back(*entry);
        }
        const size_t aligned = NLMSG_ALIGN(header.nlmsg_len);
        if (aligned >= buffer.size()) break;
        buffer.remove_prefix(aligned);
    }
    return routes;
}

std::optional<RouteEntry> chooseDefaultRoute(const std::vector<RouteEntry>& routes) {
    std::optional<RouteEntry> best;
    for (const auto& r : routes) {
        // Only default routes (prefix length 0) of the main table that are unicast are considered;
        // routes in other tables, and non-unicast routes such as unreachable ones, are skipped.
        if (r.dstLength != 0 || r.table != RT_TABLE_MAIN || r.type != RTN_UNICAST) continue;
        if (r.family != AF_INET && r.family != AF_INET6) continue;
        if (r.flags & (RTNH_F_DEAD | RTNH_F_LINKDOWN)) continue;
        if (!best) {
            best = r;
            continue;
        }
        // IPv4 beats IPv6 whatever the metrics; within one family the lower metric wins, and a tie
        // keeps the earlier route. For example, IPv6 at metric 100 followed by IPv4 at 600 picks
        // the IPv4 route; IPv4 at 600 then IPv4 at 100 picks the second.
        const bool betterFamily = r.family == AF_INET && best->family == AF_INET6;
        const bool sameFamilyLowerMetric = r.family == best->family && r.priority < best->priority;
        if (betterFamily || sameFamilyLowerMetric) best = r;
    }
    return best;
}

std::optional<std::string> defaultRouteInterface() {
    // One reading per host::ReadOnceScope: a run's reachability status and its network rows share it.
    static const char key = 0;
    return host::ReadOnceScope::reading<std::optional<std::string>>(&key, [] {
        return host::deviceRootIsLive() ? liveDefaultRouteInterface() : capturedDefaultRouteInterface();
    });
}

long statusForInterface(const std::optional<std::string>& kernelName) {
    if (!kernelName) return NotReachable;
    // A live root asks host::interfaceTypeOf; a captured root looks the name up in the device.json
    // interface list.
    const std::string type = host::deviceRootIsLive() ? host::interfaceTypeOf(*kernelName) : capturedInterfaceType(*kernelName);
    return host::isMobileBroadband(*kernelName, type) ? ReachableViaWWAN : ReachableViaWiFi;
}

} // namespace route

namespace {

// What the monitor compares between two readings: the status and the interface the route leaves through.
struct RouteState {
    long status = NotReachable;
    std::optional<std::string> interface;
    // The defaulted equality compares both members, so a move to another interface with the same
    // status still counts as a change.
    bool operator==(const RouteState&) const = default;
};

RouteState readRouteState() {
    RouteState state;
    state.interface = route::defaultRouteInterface();
    state.status = route::statusForInterface(state.interface);
    return state;
}

} // namespace

// The watch lives in a shared block so that a batch of messages already queued on the run loop finds the
// monitor gone rather than a dangling pointer.
struct Reachability::Impl {
    // Shared by the Reachability and the run-loop callback; the mutex guards owner and last
    // between them.
    struct Watch {
        std::mutex mutex;
        Reachability* owner = nullptr;
        route::UniqueFd socket;
        // The previous reading; a notification is posted only when a new reading differs from it.
        RouteState last;
    };
    // Empty while the notifier is stopped; startNotifier tests it, so a second start is a no-op.
    std::shared_ptr<Watch> watch;
    NSRunLoop::Handle source;
};

Reachability::Reachability() : impl_(new Impl) {}

// stopNotifier removes the source and clears owner before Impl is deleted, so a callback that runs
// later posts nothing.
Reachability::~Reachability() {
    stopNotifier();
    delete impl_;
}

std::shared_ptr<Reachability> Reachability::reachabilityForInternetConnection() { return std::make_shared<Reachability>(); }

bool Reachability::startNotifier() {
    if (impl_->watch) return true;
    auto watch = std::make_shared<Impl::Watch>();
    watch->owner = this;
    // The baseline is read before subscribing, so the first notification needs a change from the
    // state at start.
    watch->last = readRouteState();
    // A captured device's route never changes: there is nothing to watch.
    if (!host::deviceRootIsLive()) {
        impl_->watch = watch;
        return true;
    }
    route::UniqueFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
    // On a socket or bind failure nothing is stored in impl_ and false is returned, so a later
    // start tries again.
    if (!fd) return false;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    // Link changes and IPv4 and IPv6 route changes; the messages themselves are never parsed, they
    // only trigger a fresh reading.
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) < 0) return false;
    const int descriptor = fd.get();
    watch->socket = std::move(fd);

    std::weak_ptr<Impl::Watch> weak = watch;
    // The callback holds only a weak pointer, so once stopNotifier drops the watch, a batch
    // already queued returns at once.
    impl_->source = NSRunLoop::mainRunLoop().addFileDescriptorSource(descriptor, [weak] {
        auto w = weak.lock();
        if (!w) return;
        // Drain the whole batch (an overrun, ENOBUFS, only means "re-read"), then read the route once.
        char buffer[8192];
        while (true) {
            // Non-blocking reads empty the socket; a zero return or any error other than EINTR or
            // ENOBUFS ends the loop.
            const ssize_t received = ::recv(w->socket.get(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (received > 0) continue;
            // ENOBUFS means notifications were dropped; since the route is read from scratch
            // anyway, draining simply continues.
            if (received < 0 && (errno == EINTR || errno == ENOBUFS)) continue;
            break;
        }
        // Read outside the lock, because it runs a route dump of its own.
        const RouteState now = readRouteState();
        Reachability* owner = nullptr;
        {
            std::lock_guard lock(w->mutex);
            if (now == w->last) return;
            w->last = now;
            owner = w->owner;
        }
        // Posted after the lock is released, so an observer may call stopNotifier, which takes the
        // same mutex.
        if (owner) NSNotificationCenter::defaultCenter().postNotificationName(kReachabilityChangedNotification, owner);
    });
    impl_->watch = watch;
    return true;
}

void Reachability::stopNotifier() {
    // Removing the source first stops new callbacks; owner is cleared under the mutex, so a
    // callback that holds the watch sees either the owner or null.
    impl_->source.reset();
    if (impl_->watch) {
        std::lock_guard lock(impl_->watch->mutex);
        impl_->watch->owner = nullptr;
    }
    impl_->watch.reset();
}

// Takes a fresh reading rather than the watch's last state, so it works without startNotifier;
// within one host::ReadOnceScope, defaultRouteInterface gives back the scope's first reading.
NetworkStatus Reachability::currentReachabilityStatus() const {
    return static_cast<NetworkStatus>(readRouteState().status);
}
