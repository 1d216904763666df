// tavrin-capture on this machine: the captured tree, used as the device root, answers the probes as the live
// machine did.
#include <sys/wait.h>

#include "InfoCatalogue.h"
#include "deviceBase.h"
#include "foundation/NSProcessInfo.h"
#include "host/NetworkInterfaces.h"
#include "host/utsname.h"
#include "reachability/Reachability.h"
#include "uikit/UIDevice.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>

namespace {

// Everything the probes report, gathered once against the live machine and once against the
// captured tree; the defaulted == compares field by field.
struct Answers {
    std::optional<std::map<std::string, std::string>> addresses;
    bool cellular = false;
    std::string ssid, bssid;
    // Stays -1 until ask stores the internet reachability status.
    long status = -1;
    std::map<std::string, std::pair<int64_t, int64_t>> cameras;
    // Tells "the camera probe gave nothing" apart from "it gave an empty list", which an empty
    // cameras map alone cannot.
    bool camerasAnswered = false;
    unsigned long long memory = 0;
    unsigned long processors = 0;
    std::string machine, release, systemVersion;
    deviceBase::PropertyDictionary properties; // the record completed by the machine's own facts
    std::optional<std::string> wiredInterface, wiredIPv4, wiredIPv6;
    bool wiredRoute = false;
    // "page/label=value" of every row of the pages that show the machine's facts and addresses.
    std::vector<std::string> rows;

    bool operator==(const Answers&) const = default;
};

// The Device, Processor, Display and Network pages and the overview as launch builds them.
std::vector<std::string> catalogueRows() {
    // The catalogue is built offline, with its own reachability object, so its rows depend only on
    // the device root in force when this runs.
    InfoCatalogue catalogue;
    catalogue.db = std::make_shared<deviceBase>(deviceBase::OfflineTag{});
    catalogue.internetReachable = Reachability::reachabilityForInternetConnection();
    catalogue.setOverviewItems(std::make_shared<ItemList>());
    catalogue.buildCatalogue(catalogue.internetReachable->currentReachabilityStatus());
    std::vector<std::string> rows;
    // The overview's memoryModel and battery rows are left out of the comparison.
    for (const auto& item : *catalogue.overviewItems())
        if (item->keyName != "memoryModel" && item->keyName != "battery")
            rows.push_back("overview/" + item->infoLabel.value_or("") + "=" + item->infoValue.value_or("<none>"));
    for (size_t page : {0, 1, 3, 5})
        for (const auto& item : catalogue.detailPages()->at(page))
            rows.push_back(std::to_string(page) + "/" + item->infoLabel.value_or("") + "=" +
                           item->infoValue.value_or("<none>"));
    return rows;
}

// Every probe reads through whatever device root is current, so the caller chooses live or
// replayed answers by the root it sets before calling.
Answers ask() {
    Answers a;
    deviceBase db{deviceBase::OfflineTag{}};
    a.addresses = db.getIPAddresses();
    a.cellular = db.hasCellular();
    a.ssid = db.currentWifiSSID();
    a.bssid = db.currentWifiBSSID();
    a.status = Reachability::reachabilityForInternetConnection()->currentReachabilityStatus();
    if (auto cameras = db.detectDeviceCameras()) {
        a.camerasAnswered = true;
        for (const auto& [key, r] : *cameras) a.cameras[key] = {r->maxStillResolutionWidth, r->maxStillResolutionHeight};
    }
    a.memory = NSProcessInfo::processInfo().physicalMemory();
    a.processors = NSProcessInfo::processInfo().activeProcessorCount();
    host::utsname u{};
    // When uname fails, machine and release stay empty, and the two runs compare equal only if
    // both fail.
    if (host::uname(&u) == 0) {
        a.machine = u.machine;
        a.release = u.release;
    }
    a.systemVersion = UIDevice::currentDevice().systemVersion();
    a.properties = db.deviceString();
    if (auto wired = db.getWiredAddresses()) {
        a.wiredInterface = wired->interface;
        a.wiredIPv4 = wired->ipv4;
        a.wiredIPv6 = wired->ipv6;
    }
    a.wiredRoute = db.defaultRouteIsWired();
    a.rows = catalogueRows();
    return a;
}

TEST(CaptureReplay, CapturedTreeAnswersAsTheLiveMachine) {
    const auto tool = testsupport::binaryDir() / "tavrin-capture";
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "tavrin-capture is not built";
    testsupport::TempDir dir;
    const auto target = dir.path() / "machine";
    // std::system returns a wait status, so WIFEXITED and WEXITSTATUS decode it; the tool writes
    // the whole captured tree under target.
    const int status = std::system((tool.string() + " " + target.string() + " >/dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Every key of the schema that this machine can answer is written.
    std::ifstream in(target / "device.json");
    const auto description = nlohmann::json::parse(in);
    for (const char* key : {"uname", "physicalMemory", "activeProcessorCount", "systemUptime", "interfaces", "wifi", "cameras"})
        EXPECT_TRUE(description.contains(key)) << key;
    EXPECT_TRUE(std::filesystem::exists(target / "proc/meminfo"));

    // The live answers are taken first, with no device root set; the inner block ends the scoped
    // root before the comparisons.
    const Answers live = ask();
    Answers replayed;
    {
        testsupport::ScopedDeviceRoot root(target);
        replayed = ask();
    }
    EXPECT_EQ(replayed.addresses, live.addresses);
    EXPECT_EQ(replayed.cellular, live.cellular);
    EXPECT_EQ(replayed.ssid, live.ssid);
    EXPECT_EQ(replayed.bssid, live.bssid);
    EXPECT_EQ(replayed.status, live.status);
    EXPECT_EQ(replayed.cameras, live.cameras);
    EXPECT_EQ(replayed.camerasAnswered, live.camerasAnswered);
    EXPECT_EQ(replayed.memory, live.memory);
    EXPECT_EQ(replayed.processors, live.processors);
    EXPECT_EQ(replayed.machine, live.machine);
    EXPECT_EQ(replayed.release, live.release);
    EXPECT_EQ(replayed.systemVersion, live.systemVersion);
    EXPECT_EQ(replayed.properties, live.properties);
    EXPECT_EQ(replayed.wiredInterface, live.wiredInterface);
    EXPECT_EQ(replayed.wiredIPv4, live.wiredIPv4);
    EXPECT_EQ(replayed.wiredIPv6, live.wiredIPv6);
    EXPECT_EQ(replayed.wiredRoute, live.wiredRoute);
    EXPECT_EQ(replayed.rows, live.rows);
    // The machine's own facts reached the record: on any machine /proc/cpuinfo names the processor's maker or its
    // cores.
    EXPECT_TRUE(live.properties.count("totalCpuCoreCount")) << "the processor's cores are counted";
}

// With no argument the tool must exit with 2; with a path that is an existing regular file, with
// 1.
TEST(CaptureReplay, RefusesAMissingArgument) {
    const auto tool = testsupport::binaryDir() / "tavrin-capture";
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "tavrin-capture is not built";
    const int status = std::system((tool.string() + " >/dev/null 2>&1").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    testsupport::TempDir dir;
    dir.write("file", "x");
    const int onFile = std::system((tool.string() + " " + (dir.path() / "file").string() + " >/dev/null 2>&1").c_str());
    EXPECT_EQ(WEXITSTATUS(onFile), 1);
}

} // namespace
