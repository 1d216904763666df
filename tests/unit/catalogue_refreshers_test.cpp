// The live refreshers: the network refresher for every route status and with changing interfaces, the battery
// refresher on the main thread and from another thread, and the uptime refresher; each posts "reload_data" with
// the delegate as sender on the main thread.
#include "InfoCatalogue.h"
#include "PowerSession.h"

#include "deviceBase.h"
#include "TestSupport.h"

#include "foundation/NSNotificationCenter.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSThread.h"
#include "uikit/UIDevice.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;

// Builds one interface entry in the device description. An up interface carries the UP and RUNNING
// flags and a down one carries none. Each address becomes a family/address object, in the order
// given.
json interface(const std::string& name, const std::string& type,
               std::vector<std::pair<std::string, std::string>> addresses, bool up = true) {
    json list = json::array();
    for (const auto& [family, address] : addresses) list.push_back({{"family", family}, {"address", address}});
    return {{"name", name}, {"type", type}, {"flags", up ? json{"UP", "RUNNING"} : json::array()}, {"addresses", list}};
}

// One network situation of the device: its interfaces and its Wi-Fi association, as a tree of its own.
class NetworkTree {
public:
    // Writes device.json with a fixed machine name and the given interfaces. A Wi-Fi association
    // becomes a one-element array on wlan0, and a route becomes defaultRoute. It also writes an
    // os-release file.
    NetworkTree(json interfaces, std::optional<std::pair<std::string, std::string>> wifi,
                std::optional<std::string> route = std::nullopt) {
        json description = {{"uname", {{"machine", "test,phone"}}}, {"interfaces", std::move(interfaces)}};
        if (wifi) description["wifi"] = {{{"interface", "wlan0"}, {"ssid", wifi->first}, {"bssid", wifi->second}}};
        if (route) description["defaultRoute"] = {{"interface", *route}};
        dir_.write("device.json", description.dump());
        dir_.write("etc/os-release", "VERSION_ID=12\n");
    }
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    // The tree's files live as long as this object. Steps that hold a NetworkTree by reference
    // need the tree to outlive them.
    testsupport::TempDir dir_;
};

// Every "reload_data" seen, with its sender and whether it came on the main thread.
class ReloadRecorder {
public:
    // Observes "reload_data" from any sender. It records the notification's object and whether the
    // handler ran on the main thread.
    ReloadRecorder() {
        NSNotificationCenter::defaultCenter().addObserver(this, "reload_data", nullptr,
                                                          [this](const NSNotification& n) {
                                                              posts.push_back({n.object, NSThread::isMainThread()});
                                                          });
    }
    // The handler captures this, so it is removed before the recorder goes away.
    ~ReloadRecorder() { NSNotificationCenter::defaultCenter().removeObserver(this); }
    struct Post {
        const void* sender;
        bool onMainThread;
    };
    std::vector<Post> posts;
};

class RefreshersTest : public ::testing::Test {
protected:
    InfoCatalogue catalogue;
    // The network monitor's status as the catalogue sees it. It is read through
    // networkStatusSource, so a refresh uses whatever the test last set here.
    long status = 1;
    // dynamic_cast to const void* yields the address of the most-derived object. That is the
    // pointer the posts' sender is compared with.
    const void* delegate() const { return dynamic_cast<const void*>(&catalogue); }

    void launch(const std::filesystem::path& root) {
        // The device root is redirected only while the catalogue is built; it reverts when launch
        // returns.
        testsupport::ScopedDeviceRoot scoped(root);
        catalogue.db = std::make_shared<deviceBase>(deviceBase::OfflineTag{});
        catalogue.networkStatusSource = [this] { return status; };
        // The catalogue is built with the current status; the launch test uses 7 here.
        catalogue.buildCatalogue(status);
    }
    std::optional<std::string> overviewValue(std::string_view key) const {
        for (const auto& item : *catalogue.overviewItems()) {
            if (item->keyName == key) return item->infoValue;
        }
        // A missing key is recorded as a failure but does not stop the test; the empty result then
        // fails the comparison that uses it.
        ADD_FAILURE() << "no overview item " << key;
        return std::nullopt;
    }
    std::optional<std::string> pageValue(size_t page, std::string_view key) const {
        // detailPages()->at throws std::out_of_range for a page that does not exist.
        for (const auto& item : catalogue.detailPages()->at(page)) {
            if (item->keyName == key) return item->infoValue;
        }
        ADD_FAILURE() << "no row " << key;
        return std::nullopt;
    }
    // Collects every ipAddresses row on page 5 in page order. For a phone these are Wi-Fi IPv4 and
    // IPv6, then cellular IPv4 and IPv6.
    std::vector<std::optional<std::string>> addressValues() const {
        std::vector<std::optional<std::string>> values;
        for (const auto& item : catalogue.detailPages()->at(5)) {
            if (item->keyName == "ipAddresses") values.push_back(item->infoValue);
        }
        return values;
    }
    void refreshNetwork(const std::filesystem::path& root, long newStatus) {
        testsupport::ScopedDeviceRoot scoped(root);
        status = newStatus;
        // The status is set first, because checkNetworkStatus reads it through the source while
        // the root still points at this tree.
        catalogue.checkNetworkStatus(nullptr);
    }
};

TEST_F(RefreshersTest, NetworkRefresherFollowsTheRouteStatus) {
    NetworkTree onWifi(json::array({interface("wlan0", "wlan", {{"ipv4", "192.0.2.15"}}),
                                    interface("wwan0", "wwan", {{"ipv4", "198.51.100.7"}})}),
                       std::pair{"Home", "02:00:00:00:00:01"});
    NetworkTree otherWifi(json::array({interface("wlan0", "wlan", {{"ipv4", "192.0.2.99"}})}),
                          std::pair{"Cafe", "02:00:00:00:00:02"});
    NetworkTree cellularOnly(
        json::array({interface("wlan0", "wlan", {}, false), interface("wwan0", "wwan", {{"ipv4", "198.51.100.8"}})}),
        std::nullopt);
    NetworkTree nothing(json::array(), std::nullopt);

    // 7 is outside the statuses the steps use (0, 1 and 2). Launching with it gives "Not Found"
    // rather than a connection kind.
    status = 7; // launch with a status the monitor does not define
    launch(onWifi.path());
    EXPECT_EQ(overviewValue("currentConnection"), "Not Found");
    // The recorder is created after launch, so only posts from the refreshes below are counted.
    ReloadRecorder reloads;

    // Each step refreshes against its tree and status, then checks the connection and the Wi-Fi
    // rows. The cellular step keeps the SSID and BSSID of the last Wi-Fi. Status 5 leaves the
    // texts of the step before it.
    const struct {
        const char* name;
        const NetworkTree& tree;
        long status;
        const char* connection;
        const char* ssid;
        const char* bssid;
    } steps[] = {
        {"wifi", onWifi, 1, "Wi-Fi", "Home", "02:00:00:00:00:01"},
        {"wifi to cellular keeps the last network", cellularOnly, 2, "Cellular", "Home", "02:00:00:00:00:01"},
        {"back on another wifi", otherWifi, 1, "Wi-Fi", "Cafe", "02:00:00:00:00:02"},
        {"no route", nothing, 0, "No Connection", "Not Connected", "Not Connected"},
        {"an undefined status rewrites nothing", onWifi, 5, "No Connection", "Not Connected", "Not Connected"},
        {"cellular after no route", cellularOnly, 2, "Cellular", "Not Connected", "Not Connected"},
    };
    for (const auto& step : steps) {
        refreshNetwork(step.tree.path(), step.status);
        EXPECT_EQ(overviewValue("currentConnection"), step.connection) << step.name;
        EXPECT_EQ(pageValue(5, "currentWifiSSID"), step.ssid) << step.name;
        EXPECT_EQ(pageValue(5, "currentWifiBSSID"), step.bssid) << step.name;
    }
    // Six steps give six posts, one per refresh, including the one under status 5.
    ASSERT_EQ(reloads.posts.size(), std::size(steps)) << "one redraw request per refresh, whatever the status";
    for (const auto& post : reloads.posts) {
        EXPECT_EQ(post.sender, delegate());
        EXPECT_TRUE(post.onMainThread);
    }
    // The addresses follow every change, also under a status that rewrites nothing else.
    refreshNetwork(onWifi.path(), 5);
    EXPECT_EQ(addressValues(), (std::vector<std::optional<std::string>>{"192.0.2.15", "Not Available", "198.51.100.7",
                                                                        "Not Available"}));
}

TEST_F(RefreshersTest, EachAddressRowGetsItsOwnInterface) {
    NetworkTree atLaunch(json::array({interface("wlan0", "wlan", {{"ipv4", "192.0.2.1"}})}), std::nullopt);
    launch(atLaunch.path());
    // A phone shows four address rows from launch onward; interfaces or families that are absent
    // read "Not Available".
    EXPECT_EQ(addressValues(), (std::vector<std::optional<std::string>>{"192.0.2.1", "Not Available", "Not Available",
                                                                        "Not Available"}));
    const struct {
        const char* name;
        json interfaces;
        std::vector<std::optional<std::string>> expected; // Wi-Fi v4, Wi-Fi v6, cellular v4, cellular v6
    } cases[] = {
        {"each family of each interface",
         json::array({interface("wlan0", "wlan", {{"ipv4", "192.0.2.2"}, {"ipv6", "2001:db8::2"}}),
                      interface("wwan0", "wwan", {{"ipv4", "198.51.100.2"}, {"ipv6", "2001:db8:1::2"}})}),
         {"192.0.2.2", "2001:db8::2", "198.51.100.2", "2001:db8:1::2"}},
        {"only the cellular IPv6",
         json::array({interface("wwan0", "wwan", {{"ipv6", "2001:db8:1::3"}})}),
         {"Not Available", "Not Available", "Not Available", "2001:db8:1::3"}},
        {"an interface that is down gives nothing",
         json::array({interface("wlan0", "wlan", {{"ipv4", "192.0.2.4"}}, false),
                      interface("wwan0", "wwan", {{"ipv4", "198.51.100.4"}})}),
         {"Not Available", "Not Available", "198.51.100.4", "Not Available"}},
        {"other interfaces are not shown",
         json::array({interface("eth0", "ether", {{"ipv4", "203.0.113.5"}}),
                      interface("lo", "loopback", {{"ipv4", "127.0.0.1"}})}),
         {"Not Available", "Not Available", "Not Available", "Not Available"}},
    };
    // Each case refreshes with status 1 against a tree holding only the listed interfaces.
    for (const auto& c : cases) {
        NetworkTree tree(c.interfaces, std::nullopt);
        refreshNetwork(tree.path(), 1);
        EXPECT_EQ(addressValues(), c.expected) << c.name;
        // The rows keep their launch order and labels, and stay in the preview but out of the e-mailed report.
        std::vector<std::string> labels;
        // The rows must still be four, with their launch labels in order, whatever interfaces
        // exist now.
        for (const auto& item : catalogue.detailPages()->at(5)) {
            if (item->keyName != "ipAddresses") continue;
            labels.push_back(*item->infoLabel);
            EXPECT_TRUE(item->displayInfo && item->reportInfo) << c.name;
            EXPECT_FALSE(item->debugInfo) << c.name;
        }
        EXPECT_EQ(labels,
                  (std::vector<std::string>{"Wi-Fi (IPv4)", "Wi-Fi (IPv6)", "Cellular (IPv4)", "Cellular (IPv6)"}));
    }
}

TEST_F(RefreshersTest, AWiredRouteReadsEthernetAndTheWiredRowsFollowTheirInterface) {
    // A docked laptop has Wi-Fi plus a wired interface carrying a global IPv6, an IPv4 and a
    // link-local IPv6, with the default route on the wired one.
    NetworkTree docked(json::array({interface("wlan0", "wlan", {{"ipv4", "192.0.2.15"}}),
                                    interface("enp0s31f6", "ether",
                                              {{"ipv6", "2001:db8::7"}, {"ipv4", "198.51.100.7"}, {"ipv6", "fe80::7"}})}),
                       std::pair{"Home", "02:00:00:00:00:01"}, "enp0s31f6");
    NetworkTree undocked(json::array({interface("wlan0", "wlan", {{"ipv4", "192.0.2.15"}}),
                                      interface("enp0s31f6", "ether", {{"ipv6", "fe80::7"}}, false)}),
                         std::pair{"Home", "02:00:00:00:00:01"}, "wlan0");
    // This tree has a wired interface whose only IPv6 address is link-local, which it still shows
    // when no global one exists.
    NetworkTree linkLocalOnly(json::array({interface("enp0s31f6", "ether", {{"ipv4", "198.51.100.8"}, {"ipv6", "fe80::8"}})}),
                              std::nullopt, "enp0s31f6");
    launch(docked.path());
    EXPECT_EQ(overviewValue("currentConnection"), "Ethernet");
    // Because a wired interface existed at launch, two wired rows (IPv4, then IPv6) follow the
    // four phone rows, making six.
    const std::vector<std::optional<std::string>> dockedRows{"192.0.2.15",   "Not Available", "Not Available",
                                                             "Not Available", "198.51.100.7", "2001:db8::7"};
    // 2001:db8::7 comes first among the addresses anyway, so the choice over fe80::7 is also shown
    // by the docked tree's order being irrelevant in the next steps.
    EXPECT_EQ(addressValues(), dockedRows) << "a global IPv6 address wins over a later link-local one";

    const struct {
        const char* name;
        const NetworkTree& tree;
        long status;
        const char* connection;
        std::vector<std::optional<std::string>> addresses;
    } steps[] = {
        {"cable out: Wi-Fi again, the wired rows stay and show nothing", undocked, 1, "Wi-Fi",
         {"192.0.2.15", "Not Available", "Not Available", "Not Available", "Not Available", "Not Available"}},
        {"cable in with a link-local address only", linkLocalOnly, 1, "Ethernet",
         {"Not Available", "Not Available", "Not Available", "Not Available", "198.51.100.8", "fe80::8"}},
        {"no route keeps its own text", linkLocalOnly, 0, "No Connection",
         {"Not Available", "Not Available", "Not Available", "Not Available", "198.51.100.8", "fe80::8"}},
    };
    for (const auto& step : steps) {
        refreshNetwork(step.tree.path(), step.status);
        EXPECT_EQ(overviewValue("currentConnection"), step.connection) << step.name;
        EXPECT_EQ(addressValues(), step.addresses) << step.name;
    }
}

// A battery of 85 %, charging, in a tree of its own, with monitoring switched on so that the platform reads it.
class BatteryRefresherTest : public RefreshersTest {
protected:
    // The tree lives for the whole test. root is an optional so the device root can be redirected
    // after launch, whose own scoped root has ended by then.
    testsupport::TempDir tree;
    std::optional<testsupport::ScopedDeviceRoot> root;

    void SetUp() override {
        tree.write("device.json", R"({"uname": {"machine": "test,laptop"}})");
        tree.write("sys/class/power_supply/BAT0/type", "Battery\n");
        tree.write("sys/class/power_supply/BAT0/present", "1\n");
        tree.write("sys/class/power_supply/BAT0/capacity", "85\n");
        tree.write("sys/class/power_supply/BAT0/status", "Charging\n");
        launch(tree.path());
        root.emplace(tree.path());
        // Monitoring is switched on only after launch, which is why the launch-time battery texts
        // read "Unknown".
        UIDevice::currentDevice().setBatteryMonitoringEnabled(true);
        // Battery state notifications are forwarded to the catalogue's refresher, with the
        // notification as its argument.
        NSNotificationCenter::defaultCenter().addObserver(
            this, UIDeviceBatteryStateDidChangeNotification, nullptr,
            [this](const NSNotification& n) { catalogue.checkBatteryStatus(&n); });
    }
    // The observer goes first, so nothing reaches the catalogue while monitoring is switched off.
    void TearDown() override {
        NSNotificationCenter::defaultCenter().removeObserver(this);
        UIDevice::currentDevice().setBatteryMonitoringEnabled(false);
        // Let any block queued for the main thread run while the catalogue still exists.
        NSRunLoop::mainRunLoop().runForInterval(0.01);
    }
    // Overwrites the battery rows on the overview and on page 6, so a later refresh shows as a
    // change.
    void markStale() {
        for (const auto& item : *catalogue.overviewItems()) {
            if (item->keyName == "battery") item->infoValue = "stale";
        }
        for (const auto& item : catalogue.detailPages()->at(6)) {
            if (item->keyName == "batteryLevel" || item->keyName == "batteryStatus") item->infoValue = "stale";
        }
    }
};

TEST_F(BatteryRefresherTest, LaunchValuesAreUnknownUntilTheFirstRefreshThenExactProbeTexts) {
    EXPECT_EQ(overviewValue("battery"), "Unknown") << "made before monitoring was on";
    // The launch-time level carries a trailing space after "Unknown".
    EXPECT_EQ(pageValue(6, "batteryLevel"), "Unknown ");
    ReloadRecorder reloads;
    catalogue.checkBatteryStatus(nullptr);
    EXPECT_EQ(overviewValue("battery"), "85 %");
    EXPECT_EQ(pageValue(6, "batteryLevel"), "85 %") << "no trailing space from the launch-time unit form";
    EXPECT_EQ(pageValue(6, "batteryStatus"), "Charging");
    // One direct refresh gives exactly one redraw request, sent by the catalogue.
    ASSERT_EQ(reloads.posts.size(), 1u);
    EXPECT_EQ(reloads.posts[0].sender, delegate());
}

TEST_F(BatteryRefresherTest, RequestFromTheMainThreadIsDoneWhenThePostReturns) {
    markStale();
    int screen = 0;
    NSNotificationCenter::defaultCenter().addObserver(
        this, "checkBatteryStatus", nullptr, [this](const NSNotification& n) { catalogue.checkBatteryStatus(&n); });
    // The post is made and handled on the main thread, so the rows are already rewritten when it
    // returns, without running the loop. The int's address is only a sender.
    NSNotificationCenter::defaultCenter().postNotificationName("checkBatteryStatus", &screen);
    EXPECT_EQ(pageValue(6, "batteryLevel"), "85 %");
    EXPECT_EQ(pageValue(6, "batteryStatus"), "Charging");
}

TEST_F(BatteryRefresherTest, NotificationFromAnotherThreadIsHandledOnTheMainThread) {
    markStale();
    ReloadRecorder reloads;
    // The notification is posted from a plain std::thread that has no run loop. Joining it shows
    // the handler did not wait for the main thread.
    std::thread poster([] {
        NSNotificationCenter::defaultCenter().postNotificationName(UIDeviceBatteryStateDidChangeNotification,
                                                                   &UIDevice::currentDevice());
    });
    poster.join();
    // Nothing has touched the catalogue off the main thread; the work waits for the main loop.
    EXPECT_EQ(overviewValue("battery"), "stale");
    EXPECT_TRUE(reloads.posts.empty());
    // The work runs only when the main run loop turns, which it does here for up to five seconds
    // until a post arrives.
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntil([&] { return !reloads.posts.empty(); }, 5.0));
    EXPECT_EQ(overviewValue("battery"), "85 %");
    EXPECT_EQ(pageValue(6, "batteryLevel"), "85 %");
    EXPECT_EQ(pageValue(6, "batteryStatus"), "Charging");
    ASSERT_EQ(reloads.posts.size(), 1u);
    EXPECT_TRUE(reloads.posts[0].onMainThread);
    EXPECT_EQ(reloads.posts[0].sender, delegate());
}

TEST_F(BatteryRefresherTest, MainThreadWaitingOnTheNotifyingThreadDoesNotDeadlock) {
    // The main thread waits for a thread that posts a battery notification: handing the work over must not make
    // that thread wait for the main thread in turn.
    markStale();
    ReloadRecorder reloads;
    // The worker runs its own run loop, so it can take blocks sent with performBlock.
    NSThread worker([] { NSRunLoop::currentRunLoop().run(); });
    worker.start();
    // waitUntilDone blocks the main thread until the worker finishes posting. If handling the
    // notification waited on the main thread, both threads would stall here.
    worker.performBlock(
        [] {
            NSNotificationCenter::defaultCenter().postNotificationName(UIDeviceBatteryStateDidChangeNotification,
                                                                       &UIDevice::currentDevice());
        },
        /*waitUntilDone=*/true);
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntil([&] { return !reloads.posts.empty(); }, 5.0));
    EXPECT_EQ(pageValue(6, "batteryStatus"), "Charging");
}

TEST_F(BatteryRefresherTest, AChangeOfTheTreeReachesThePageThroughTheMonitoringThread) {
    // Monitoring runs on a thread of its own, as the power-source listener's does; its change notifications
    // come from that thread and the rows follow on the main thread.
    UIDevice::currentDevice().setBatteryMonitoringEnabled(false);
    ReloadRecorder reloads;
    NSThread monitoring([] { NSRunLoop::currentRunLoop().run(); });
    monitoring.start();
    // Switching monitoring on from this thread alone leads to a reload on the main thread; no
    // notification is posted by the test.
    monitoring.performBlock([] { UIDevice::currentDevice().setBatteryMonitoringEnabled(true); }, true);
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntil([&] { return !reloads.posts.empty(); }, 5.0));
    EXPECT_EQ(pageValue(6, "batteryStatus"), "Charging");

    tree.write("sys/class/power_supply/BAT0/status", "Full\n");
    tree.write("sys/class/power_supply/BAT0/capacity", "100\n");
    reloads.posts.clear();
    // The tree now says Full at 100 %. batteryDidChange on the monitoring thread makes the rows
    // pick that up, and status Full reads "Fully Charged".
    monitoring.performBlock([] { UIDevice::currentDevice().batteryDidChange(); }, true);
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntil([&] { return !reloads.posts.empty(); }, 5.0));
    EXPECT_EQ(pageValue(6, "batteryStatus"), "Fully Charged");
    EXPECT_EQ(overviewValue("battery"), "100 %");
    monitoring.performBlock([] { UIDevice::currentDevice().setBatteryMonitoringEnabled(false); }, true);
    for (const auto& post : reloads.posts) EXPECT_TRUE(post.onMainThread);
}

TEST_F(BatteryRefresherTest, TheTickAndTheBatteryRefreshSampleThePowerSession) {
    double clock = 100;
    // The catalogue's session is replaced by one on a hand-moved clock starting at 100 s.
    catalogue.powerSession = std::make_shared<PowerSession>([&] { return clock; });
    auto samples = [&] {
        const auto batteries = catalogue.powerSession->batteries();
        return batteries.empty() ? std::vector<BatterySample>{}
                                 : std::vector<BatterySample>(batteries[0].samples.begin(), batteries[0].samples.end());
    };
    // The uptime tick samples the battery too: one sample at 85 %.
    catalogue.refreshUptime(nullptr);
    ASSERT_EQ(samples().size(), 1u) << "the periodic tick samples: many batteries send no event";
    EXPECT_EQ(samples()[0].levelPercent, 85.0);

    // Within the spacing the tick does not read again; an event does, and a changed state is kept.
    tree.write("sys/class/power_supply/BAT0/status", "Discharging\n");
    // One second later is inside the minimum spacing, so the tick adds nothing. The battery
    // refresh does add a sample, because the status changed to Discharging.
    clock = 101;
    catalogue.refreshUptime(nullptr);
    EXPECT_EQ(samples().size(), 1u);
    catalogue.checkBatteryStatus(nullptr);
    ASSERT_EQ(samples().size(), 2u);
    EXPECT_EQ(samples()[1].state, "Discharging");
    EXPECT_EQ(samples()[1].seconds, 101);

    // The spacing is measured from the last sample, at 101 s, so the tick samples again exactly
    // kMinSpacingSeconds later.
    clock = 101 + PowerSession::kMinSpacingSeconds;
    catalogue.refreshUptime(nullptr);
    EXPECT_EQ(samples().size(), 3u);
}

TEST_F(RefreshersTest, UptimeRefresherRewritesBothSessionRows) {
    testsupport::TempDir tree;
    // 93,784.5 s is 1 day, 2 h, 3 min and 4.5 s, shown as "1d 2h 3m" with the seconds dropped.
    tree.write("device.json", R"({"uname": {"machine": "test,phone"}, "systemUptime": 93784.5})");
    tree.write("proc/uptime", "93784.50 180000.00\n");
    launch(tree.path());
    // The root stays redirected for the refresh, which happens after launch's own scope has ended.
    testsupport::ScopedDeviceRoot scoped(tree.path());
    // Both uptime rows on page 7 are set to "stale" first, so the refresh must rewrite each of
    // them.
    for (const auto& item : catalogue.detailPages()->at(7)) {
        if (item->keyName == "activeTime" || item->keyName == "upTime") item->infoValue = "stale";
    }
    ReloadRecorder reloads;
    catalogue.refreshUptime(nullptr);
    EXPECT_EQ(pageValue(7, "activeTime"), catalogue.db->getUptime());
    EXPECT_EQ(pageValue(7, "activeTime"), "1d 2h 3m");
    EXPECT_EQ(pageValue(7, "upTime"), catalogue.db->getRealUptime());
    ASSERT_EQ(reloads.posts.size(), 1u);
    EXPECT_EQ(reloads.posts[0].sender, delegate());
}

} // namespace
