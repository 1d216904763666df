// The live network answers inside a private network namespace that the test makes for its main thread: a dummy
// interface gets addresses and a default route, and the reachability monitor's notification arrives on the main
// thread as the route comes and goes. Needs root (CAP_NET_ADMIN) and permission to create namespaces.
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "deviceBase.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSRunLoop.h"
#include "reachability/Reachability.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Moves the calling thread into a new network namespace and back again at the end. Children started from this
// thread (the ip commands) inherit the namespace.
class PrivateNetwork {
public:
    PrivateNetwork() {
        if (::geteuid() != 0) {
            reason_ = "needs root";
            return;
        }
        original_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (original_ < 0) {
            reason_ = "cannot open the current network namespace";
            return;
        }
        if (::unshare(CLONE_NEWNET) != 0) {
            reason_ = "network namespaces not permitted";
            return;
        }
        entered_ = true;
        if (!run("ip link set lo up")) reason_ = "iproute2 (ip) is not usable";
    }
    ~PrivateNetwork() {
        if (entered_) ::setns(original_, CLONE_NEWNET);
        if (original_ >= 0) ::close(original_);
    }
    bool usable() const { return entered_ && reason_.empty(); }
    const std::string& reason() const { return reason_; }

    // A virtual interface that is up with carrier as soon as it is set up: a dummy, or an ifb device where the
    // kernel has no dummy driver.
    static bool addInterface(const std::string& name) {
        return run("ip link add " + name + " type dummy") || run("ip link add " + name + " type ifb");
    }

    static bool run(const std::string& command) {
        const int status = std::system((command + " >/dev/null 2>&1").c_str());
        return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    int original_ = -1;
    bool entered_ = false;
    std::string reason_;
};

// Records the monitor's notifications: status read in the handler, and whether it ran on the main thread.
struct Recorder {
    struct Seen {
        long status;
        bool onMainThread;
        const void* object;
    };
    std::vector<Seen> seen;
    std::thread::id mainThread = std::this_thread::get_id();

    explicit Recorder(Reachability& monitor) {
        NSNotificationCenter::defaultCenter().addObserver(this, kReachabilityChangedNotification, nullptr,
                                                          [this, &monitor](const NSNotification& n) {
                                                              seen.push_back({monitor.currentReachabilityStatus(),
                                                                              std::this_thread::get_id() == mainThread,
                                                                              n.object});
                                                          });
    }
    ~Recorder() { NSNotificationCenter::defaultCenter().removeObserver(this); }

    bool waitFor(size_t count) {
        return NSRunLoop::mainRunLoop().runUntil([&] { return seen.size() >= count; }, 5.0);
    }
};

TEST(NetworkReachabilityLive, DefaultRouteComesAndGoes) {
    PrivateNetwork net;
    if (!net.usable()) GTEST_SKIP() << net.reason();
    auto monitor = Reachability::reachabilityForInternetConnection();
    ASSERT_TRUE(monitor->startNotifier());
    EXPECT_EQ(monitor->currentReachabilityStatus(), NotReachable);
    Recorder recorder(*monitor);

    ASSERT_TRUE(PrivateNetwork::addInterface("d0"));
    ASSERT_TRUE(PrivateNetwork::run("ip addr add 198.51.100.2/24 dev d0"));
    ASSERT_TRUE(PrivateNetwork::run("ip link set d0 up"));
    ASSERT_TRUE(PrivateNetwork::run("ip route add default via 198.51.100.1 dev d0"));
    ASSERT_TRUE(recorder.waitFor(1)) << "no notification for the new default route";
    EXPECT_EQ(recorder.seen.back().status, ReachableViaWiFi);
    EXPECT_TRUE(recorder.seen.back().onMainThread);
    EXPECT_EQ(recorder.seen.back().object, monitor.get());

    const size_t before = recorder.seen.size();
    ASSERT_TRUE(PrivateNetwork::run("ip route del default"));
    ASSERT_TRUE(recorder.waitFor(before + 1)) << "no notification for the removed default route";
    EXPECT_EQ(recorder.seen.back().status, NotReachable);
    EXPECT_TRUE(recorder.seen.back().onMainThread);

    // Changes that leave the default route alone post nothing.
    const size_t settled = recorder.seen.size();
    ASSERT_TRUE(PrivateNetwork::run("ip route add 203.0.113.0/24 dev d0"));
    NSRunLoop::mainRunLoop().runForInterval(0.2);
    EXPECT_EQ(recorder.seen.size(), settled);
}

TEST(NetworkReachabilityLive, MobileBroadbandRouteAndAddresses) {
    PrivateNetwork net;
    if (!net.usable()) GTEST_SKIP() << net.reason();
    auto monitor = Reachability::reachabilityForInternetConnection();
    ASSERT_TRUE(monitor->startNotifier());
    Recorder recorder(*monitor);

    ASSERT_TRUE(PrivateNetwork::addInterface("wwan0"));
    ASSERT_TRUE(PrivateNetwork::addInterface("eth7"));
    ASSERT_TRUE(PrivateNetwork::run("ip addr add 10.64.1.2/30 dev wwan0"));
    ASSERT_TRUE(PrivateNetwork::run("ip -6 addr add 2001:db8:64::2/64 dev wwan0 nodad"));
    ASSERT_TRUE(PrivateNetwork::run("ip -6 addr add 2001:db8:64::3/64 dev wwan0 nodad"));
    ASSERT_TRUE(PrivateNetwork::run("ip addr add 192.0.2.9/24 dev eth7"));
    ASSERT_TRUE(PrivateNetwork::run("ip link set wwan0 up"));
    ASSERT_TRUE(PrivateNetwork::run("ip route add default dev wwan0"));
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(recorder.seen.back().status, ReachableViaWWAN);

    deviceBase db{deviceBase::OfflineTag{}};
    EXPECT_TRUE(db.hasCellular());
    const auto addresses = db.getIPAddresses();
    ASSERT_TRUE(addresses.has_value());
    EXPECT_EQ(addresses->at("pdp_ip0/ipv4"), "10.64.1.2");
    EXPECT_TRUE(addresses->count("pdp_ip0/ipv6"));
    EXPECT_EQ(addresses->at("lo/ipv4"), "127.0.0.1");
    EXPECT_EQ(addresses->count("eth7/ipv4"), 0u) << "eth7 is down";
    EXPECT_EQ(db.currentWifiSSID(), "Not Connected");

    // Moving the default route to another interface is a change even though both are reachable.
    ASSERT_TRUE(PrivateNetwork::run("ip link set eth7 up"));
    const size_t before = recorder.seen.size();
    ASSERT_TRUE(PrivateNetwork::run("ip route replace default via 192.0.2.1 dev eth7"));
    ASSERT_TRUE(recorder.waitFor(before + 1));
    EXPECT_EQ(recorder.seen.back().status, ReachableViaWiFi);
}

TEST(NetworkReachabilityLive, StoppedMonitorPostsNothing) {
    PrivateNetwork net;
    if (!net.usable()) GTEST_SKIP() << net.reason();
    auto monitor = Reachability::reachabilityForInternetConnection();
    ASSERT_TRUE(monitor->startNotifier());
    Recorder recorder(*monitor);
    monitor->stopNotifier();
    ASSERT_TRUE(PrivateNetwork::addInterface("d1"));
    ASSERT_TRUE(PrivateNetwork::run("ip link set d1 up"));
    ASSERT_TRUE(PrivateNetwork::run("ip route add default dev d1"));
    NSRunLoop::mainRunLoop().runForInterval(0.2);
    EXPECT_TRUE(recorder.seen.empty());
    EXPECT_EQ(monitor->currentReachabilityStatus(), ReachableViaWiFi) << "the status is still read on demand";
}

} // namespace
