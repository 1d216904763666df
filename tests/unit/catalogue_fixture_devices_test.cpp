// The catalogue of captured devices: a phone with modem and cameras, laptops on Wi-Fi and bare virtual machines,
// each built as launch builds it (the bundled database completed by the machine's own facts, the route status of
// the monitor, the probes on the captured tree): the sections of every page in order, and the rows that depend on
// the device.
#include "InfoCatalogue.h"

#include "deviceBase.h"
#include "TestSupport.h"

#include "reachability/Reachability.h"
#include "uikit/UIDevice.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Sections = std::vector<std::string>;

// The runs of equal section names down the page, as the report writes its section rows.
Sections sectionRuns(const ItemList& page) {
    // Each row starts a new run only when its section differs from the last run, so sections A, A,
    // B, A give A, B, A. This is why a section that reappears further down a page would show up
    // twice in the expected lists. The section optional is dereferenced, so every row of a detail
    // page must carry a section.
    Sections runs;
    for (const auto& item : page) {
        if (runs.empty() || runs.back() != *item->section) runs.push_back(*item->section);
    }
    return runs;
}

// An empty label matches any label, and the first matching row wins. Rows that share a key, such
// as the several ipAddresses rows, are therefore told apart only by passing their label. Returns
// nullptr when nothing matches, which the tests use to assert that a row is absent.
const SysInfoData* row(const ItemList& page, std::string_view key, std::string_view label = {}) {
    for (const auto& item : page) {
        if (item->keyName == key && (label.empty() || item->infoLabel == label)) return item.get();
    }
    return nullptr;
}

// Holds the built catalogue so the page and overview helpers can read it after buildAt has
// returned.
struct Built {
    std::unique_ptr<InfoCatalogue> catalogue;
    // at() throws on an index past the pages built, instead of reading out of range.
    const ItemList& page(size_t i) const { return catalogue->detailPages()->at(i); }
    // Finds the first overview item with the key and returns its value, which may itself be
    // absent.
    std::optional<std::string> overview(std::string_view key) const {
        for (const auto& item : *catalogue->overviewItems()) {
            if (item->keyName == key) return item->infoValue;
        }
        // A missing key yields this marker text rather than nullopt. A lookup of an unknown key
        // then fails with a readable value and is never taken for an item whose value is absent.
        return "<no such item>";
    }
};

// Builds the catalogue the way launch does, reading the device tree at deviceRoot. The root is
// held by a local, so it lasts only while buildCatalogue runs, and the tests check only what that
// build captured.
Built buildAt(const std::filesystem::path& deviceRoot, bool metric = true) {
    testsupport::ScopedDeviceRoot root(deviceRoot);
    Built built{std::make_unique<InfoCatalogue>()};
    auto& catalogue = *built.catalogue;
    catalogue.db = std::make_shared<deviceBase>(deviceBase::OfflineTag{});
    // Chooses the region: metric rows carry mm and g, the others inches and ounces, as the
    // dimensions test shows.
    catalogue.usesMetricSystem = metric;
    catalogue.internetReachable = Reachability::reachabilityForInternetConnection();
    // The overview list must exist before the build fills it; overviewItems() is read by every
    // overview lookup below.
    catalogue.setOverviewItems(std::make_shared<ItemList>());
    // The monitor's current status is passed in and decides the overview's currentConnection, for
    // example Cellular on the phone and Wi-Fi on the laptop.
    catalogue.buildCatalogue(catalogue.internetReachable->currentReachabilityStatus());
    return built;
}

Built buildFor(const std::string& device, bool metric = true) {
    return buildAt(testsupport::deviceFixture(device), metric);
}

// The expected section runs of each of the eight pages, by index. Index 5 is empty because each
// case supplies its own network sections.
const Sections kCommonSections[] = {
    {"Basic Properties", "Capabilities", "Bluetooth", "Physical Properties"},
    {"CPU Properties", "GPU Properties", "Co-processor Properties"},
    {"Storage Information", "RAM Information"},
    {"Screen Size", "Screen Parameters"},
    {"Back Camera", "Front Camera"},
    {}, // Network: depends on the modem
    {"Battery", "Battery Details"},
    {"Installed OS", "Current Session", "AI Capability", "OS Compatibility"},
};

// Each fixture must yield eight overview items and eight detail pages whose section runs match the
// table, plus the rows that depend only on the captured system.
TEST(CatalogueFixtureDevices, EveryDeviceHasTheSameEightPagesAndTheirSections) {
    const struct {
        const char* device;
        Sections network;
        size_t addressRows;     // 4, plus the two wired rows on a machine with a wired interface
        const char* systemName; // os-release NAME
    } cases[] = {
        {"pinephone", {"Cellular", "Assigned IP Addresses", "Wi-Fi Details"}, 4, "Debian GNU/Linux"},
        {"thinkpad-t14", {"Assigned IP Addresses", "Wi-Fi Details"}, 6, "Ubuntu"},
        {"dell-xps13", {"Assigned IP Addresses", "Wi-Fi Details"}, 4, "Fedora Linux"},
        {"qemu-vm", {"Assigned IP Addresses", "Wi-Fi Details"}, 6, "Debian GNU/Linux"},
        {"microvm-epyc", {"Assigned IP Addresses", "Wi-Fi Details"}, 6, "Debian GNU/Linux"},
    };
    // Every device is built afresh, so no state carries over from one case to the next.
    for (const auto& c : cases) {
        const auto built = buildFor(c.device);
        ASSERT_EQ(built.catalogue->overviewItems()->size(), 8u) << c.device;
        ASSERT_EQ(built.catalogue->detailPages()->size(), 8u) << c.device;
        for (size_t i = 0; i < 8; ++i) {
            // Page 5, the network page, is compared with the case's own sections; every other page
            // is compared with the shared table.
            EXPECT_EQ(sectionRuns(built.page(i)), i == 5 ? c.network : kCommonSections[i]) << c.device << " page " << i;
        }
        // Rows that never depend on the device.
        EXPECT_EQ(row(built.page(7), "opSystemName")->infoValue, c.systemName) << c.device;
        // The overview's version is the page's without the codename beside it ("12 (bookworm)").
        const std::string version = *row(built.page(7), "opSystemVersion")->infoValue;
        // The codename is cut at " (": "12 (bookworm)" becomes "12". For "39" find returns npos
        // and substr keeps the whole text, so an empty codename leaves the version unchanged.
        EXPECT_EQ(built.overview("systemVersion"),
                  std::string(c.systemName) + " " + version.substr(0, version.find(" (")))
            << c.device;
        EXPECT_EQ(row(built.page(7), "opMultitask")->infoValue, "Yes") << c.device;
        // A device with three network sections (the phone, with Cellular) has two rows set aside.
        // Every device then holds four rows beside its address rows: 4 + 4 = 8 on the phone once
        // its two are removed, and 4 + 6 = 10 on the laptop.
        EXPECT_EQ(built.page(5).size() - (c.network.size() == 3 ? 2 : 0), 4u + c.addressRows) << c.device;
    }
}

TEST(CatalogueFixtureDevices, PhoneWithModemAndCameras) {
    const auto built = buildFor("pinephone");
    // The phone is the only fixture whose overview connection is Cellular.
    EXPECT_EQ(built.overview("currentConnection"), "Cellular") << "the default route leaves through the modem";
    EXPECT_EQ(row(built.page(0), "hasCellular")->infoValue, "Yes");
    EXPECT_EQ(row(built.page(0), "deviceString")->infoValue, "pine64,pinephone-1.2");
    // Comparing the optional section with a string checks both that the section is present and
    // that it is the Cellular one.
    EXPECT_EQ(row(built.page(5), "baseband")->section, "Cellular");
    // Both cameras measured from the capture formats of the tree.
    EXPECT_EQ(row(built.page(4), "backMaxStill")->infoValue, "2592 x 1944");
    EXPECT_EQ(row(built.page(4), "frontMaxStill")->infoValue, "3264 x 2448");
    // An empty key matches no row with a key, so this looks only for a placeholder row carrying
    // that label. The phone has a back camera, so the row must be missing.
    EXPECT_FALSE(row(built.page(4), "", "No back camera available"));
    // The phone's storage page has five rows, while the captured virtual machine adds a Disks
    // section to the same page.
    EXPECT_EQ(built.page(2).size(), 5u);
    EXPECT_EQ(row(built.page(2), "totalRAM")->infoValue, "3072 MB");
    EXPECT_EQ(row(built.page(7), "activeTime")->infoValue, "1d 2h 3m");
}

// The same fixture is built twice, once per region, to check that only units and figures change
// between the two builds.
TEST(CatalogueFixtureDevices, PhoneDimensionsInBothRegions) {
    const auto metric = buildFor("pinephone", true);
    const auto imperial = buildFor("pinephone", false);
    for (const auto& [key, metricUnit, imperialUnit] :
         std::vector<std::tuple<std::string, std::string, std::string>>{{"deviceWidth", " mm", " inches"},
                                                                        {"deviceHeight", " mm", " inches"},
                                                                        {"deviceDepth", " mm", " inches"},
                                                                        {"deviceWeight", " g", " ounces"}}) {
        // The stored record value without a unit is the source of both the metric text and the
        // converted one.
        const auto& stored = metric.catalogue->db->getPropertyValue(key);
        ASSERT_TRUE(stored) << key;
        EXPECT_EQ(row(metric.page(0), key)->infoValue, *stored + metricUnit);
        const auto converted =
            key == "deviceWeight" ? deviceBase::gToOunches(*stored) : deviceBase::mmToInches(*stored);
        EXPECT_EQ(row(imperial.page(0), key)->infoValue, converted + imperialUnit);
        // The length after the decimal point, the point included, must be 3. "5.95" gives 4 - 1 =
        // 3. A text with no point makes find return npos, the unsigned difference wraps, and the
        // check fails.
        EXPECT_EQ(converted.size() - converted.find('.'), 3u) << "two decimals: " << converted;
    }
    // The pointers are compared, so the first waterResist row must be the very row at index 13.
    // That puts it first in the Physical Properties section, after the rows of the three sections
    // above it.
    EXPECT_EQ(row(metric.page(0), "waterResist"), metric.page(0)[13].get()) << "water first in the physical section";
}

TEST(CatalogueFixtureDevices, LaptopOnWifiWithoutModem) {
    const auto built = buildFor("thinkpad-t14");
    EXPECT_EQ(built.overview("currentConnection"), "Wi-Fi");
    EXPECT_EQ(row(built.page(0), "hasCellular")->infoValue, "No");
    // Without a modem the baseband row is not built at all, not merely left empty.
    EXPECT_FALSE(row(built.page(5), "baseband"));
    // The address slots are read straight from the catalogue's addressRows. Slot 0 carries the
    // wireless address, while slots 2 and 3 read Not Available.
    EXPECT_EQ(built.catalogue->addressRows[0]->infoValue, "192.168.132.138");
    EXPECT_EQ(built.catalogue->addressRows[2]->infoValue, "Not Available");
    EXPECT_EQ(built.catalogue->addressRows[3]->infoValue, "Not Available");
    EXPECT_EQ(row(built.page(5), "currentWifiSSID")->infoValue, "HOME5");
    EXPECT_EQ(row(built.page(5), "currentWifiBSSID")->infoValue, "64:d1:54:68:93:ae");
    // activeCores counts the eight threads, while totalCores in the facts test reads "4 (8
    // threads)".
    EXPECT_EQ(row(built.page(1), "activeCores")->infoValue, "8");
    EXPECT_EQ(row(built.page(2), "totalRAM")->infoValue, "16384 MB");
    // The idle wired port: its IPv4 is missing, its last global IPv6 address is shown.
    EXPECT_EQ(row(built.page(5), "ipAddresses", "Ethernet (IPv4)")->infoValue, "Not Available");
    EXPECT_EQ(row(built.page(5), "ipAddresses", "Ethernet (IPv6)")->infoValue, "2001:4454:65c:ed00::1");
}

// Rows that the device's record leaves empty show what the machine says; rows the record fills keep the record's
// value whatever the machine says.
TEST(CatalogueFixtureDevices, MachineFactsFillTheRowsTheRecordLeavesEmpty) {
    // One expected row: the page index, the key, and the value expected, where nullopt means the
    // row exists but stays empty.
    struct Shown {
        size_t page;
        const char* key;
        std::optional<std::string> value;
    };
    const struct {
        const char* device;
        std::vector<Shown> rows;
    } cases[] = {
        {"thinkpad-t14",
         {{1, "cpuType", "Intel Core i5-10210U / i5-10310U / i7-10510U / i7-10610U"},
          {1, "cpuSpeed", "3421 MHz"},
          {1, "totalCores", "4 (8 threads)"},
          {1, "gpuType", "Intel UHD Graphics"},
          {1, "gpuSpeed", "1100 MHz"},
          {3, "screenSize", "14.0 inches"},
          {3, "PPI", "157 PPI"},
          {3, "refresh", "60 Hz"}}},
        {"dell-xps13",
         {{1, "cpuType", "Intel Core i3-1115G4 / i5-1135G7 / i7-1165G7 / i7-1185G7"},
          {1, "cpuSpeed", "2800 MHz"},
          {1, "gpuSpeed", "1300 MHz"},
          {3, "screenSize", "13.4 inches"}}},
        {"pinephone", {{1, "cpuType", "Allwinner A64"}, {1, "cpuSpeed", "1152 MHz"}, {1, "cpuManuf", "Allwinner"}}},
        {"microvm-epyc",
         {{0, "deviceModel", "Virtual machine"}, // the hypervisor flag; no signature was recorded
          {1, "cpuMicro", "Zen 5"},
          {1, "cpuSize", "4 nm"},
          {1, "cpuType", "AMD EPYC"},
          {1, "cpuSpeed", "2096 MHz"},
          {1, "cpuManuf", "AMD"},
          {1, "cpuInstset", "x86-64"},
          {1, "totalCores", "8"},
          {1, "gpuType", std::nullopt},
          {3, "screenSize", std::nullopt}}},
        {"qemu-vm",
         {{0, "deviceModel", "QEMU/KVM virtual machine (Q35 + ICH9)"},
          {1, "cpuType", "Virtual CPU (chosen by the host)"}}},
    };
    // Each device is built once, and every row listed for it must exist before its value is
    // compared, so a missing row fails with the device and key named.
    for (const auto& c : cases) {
        const auto built = buildFor(c.device);
        for (const auto& shown : c.rows) {
            const auto* item = row(built.page(shown.page), shown.key);
            ASSERT_TRUE(item) << c.device << " " << shown.key;
            EXPECT_EQ(item->infoValue, shown.value) << c.device << " " << shown.key;
        }
    }
    // The overview's processor text is filled by the same machine fact as the page row.
    EXPECT_EQ(buildFor("microvm-epyc").overview("cpuType"), "AMD EPYC");
}

TEST(CatalogueFixtureDevices, BareVirtualMachine) {
    const auto built = buildFor("qemu-vm");
    // With no battery in the tree both the overview and the page say Unknown.
    EXPECT_EQ(built.overview("battery"), "Unknown");
    // The trailing space comes from the unit form with an empty unit, which keeps the space:
    // "Unknown" plus "" gives "Unknown ".
    EXPECT_EQ(row(built.page(6), "batteryLevel")->infoValue, "Unknown ");
    // All four address slots are empty because this machine has only a wired interface, whose
    // addresses go to the Ethernet rows instead.
    for (size_t slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(built.catalogue->addressRows[slot]->infoValue, "Not Available") << slot << ": wired network only";
    }
    EXPECT_EQ(built.overview("currentConnection"), "Ethernet") << "the default route leaves through eth0";
    EXPECT_EQ(row(built.page(5), "ipAddresses", "Ethernet (IPv4)")->infoValue, "192.168.1.2");
    EXPECT_EQ(row(built.page(5), "ipAddresses", "Ethernet (IPv6)")->infoValue, "fe80::ba27:ebff:fe02:296f")
        << "only a link-local address on eth0";
    EXPECT_EQ(row(built.page(5), "currentWifiSSID")->infoValue, "Not Connected");
    // No camera in the tree: the capture rows stay, without a value.
    for (const char* key : {"backMaxStill", "backMinShutter", "frontMaxStill", "frontMaxShutter"}) {
        ASSERT_TRUE(row(built.page(4), key)) << key;
        EXPECT_FALSE(row(built.page(4), key)->infoValue) << key;
    }
}

// The kernel release exactly as uname gives it, the host name, the version with its codename.
TEST(CatalogueFixtureDevices, KernelHostNameAndCodename) {
    const struct {
        const char* device;
        std::optional<std::string> kernel;
        std::optional<std::string> hostName;
        const char* version;
    } cases[] = {
        {"pinephone", "6.6.0-pinephone", "mobian", "12 (bookworm)"},
        {"thinkpad-t14", "6.5.0-35-generic", "t14", "22.04 (jammy)"},
        {"dell-xps13", "6.8.9-200.fc39.x86_64", "xps13", "39"}, // an empty codename
        {"qemu-vm", "6.1.0-18-amd64", "debian-vm", "12 (bookworm)"},
        {"microvm-epyc", "6.18.44-fc-v2771", std::nullopt, "12 (bookworm)"}, // captured without its host name
    };
    for (const auto& c : cases) {
        const auto built = buildFor(c.device);
        const auto& system = built.page(7);
        ASSERT_TRUE(row(system, "kernelRelease")) << c.device;
        EXPECT_EQ(row(system, "kernelRelease")->infoValue, c.kernel) << c.device;
        ASSERT_TRUE(row(system, "hostName")) << c.device;
        EXPECT_EQ(row(system, "hostName")->infoValue, c.hostName) << c.device;
        // debugInfo false keeps the host name out of the debug report even when a value is
        // present.
        EXPECT_FALSE(row(system, "hostName")->debugInfo) << c.device << ": an identity stays out of the mail";
        EXPECT_EQ(row(system, "opSystemVersion")->infoValue, c.version) << c.device;
        // This cuts at the first space rather than at " (": "22.04 (jammy)" gives "22.04".
        // value_or("") turns an absent system name into an empty prefix.
        EXPECT_EQ(built.overview("systemVersion"),
                  std::string(row(system, "opSystemName")->infoValue.value_or("")) + " " +
                      std::string(c.version).substr(0, std::string(c.version).find(' ')))
            << c.device << ": the overview keeps the bare version";
    }
}

// Every row without a value says why: the machine lacks it, a reader failed, or it means nothing here.
TEST(CatalogueFixtureDevices, AbsentValuesSayWhy) {
    // The virtual machine without a recorded signature is used because it has rows of every
    // absence kind.
    const auto vm = buildFor("microvm-epyc");
    EXPECT_EQ(row(vm.page(0), "deviceModel")->absence, Absence::none);
    EXPECT_EQ(row(vm.page(3), "screenSize")->absence, Absence::notPresent) << "no panel";
    EXPECT_EQ(row(vm.page(1), "gpuType")->absence, Absence::notPresent);
    EXPECT_EQ(row(vm.page(4), "backMaxStill")->absence, Absence::notApplicable) << "no camera to capture with";
    EXPECT_EQ(row(vm.page(4), "frontMinShutter")->absence, Absence::notApplicable);
    EXPECT_EQ(row(vm.page(7), "hostName")->absence, Absence::notPresent);
    // The rule across every detail page: a row has a value exactly when its absence is none, so no
    // row can be both empty and unexplained.
    for (const auto& page : *vm.catalogue->detailPages())
        for (const auto& item : page)
            EXPECT_EQ(item->infoValue.has_value(), item->absence == Absence::none) << *item->keyName;

    // The processor's file exists but cannot be read (here a directory stands in its place).
    testsupport::TempDir tree;
    // A minimal tree holding only the uname facts, so that every other reader finds nothing.
    tree.write("device.json", R"({"uname": {"machine": "x86_64", "release": "6.1.0"}})");
    // Writing a file under proc/cpuinfo makes cpuinfo a directory. Reading it as a file then
    // fails, and the processor rows expect unreadable.
    tree.write("proc/cpuinfo/unreadable", "");
    const auto failed = buildAt(tree.path());
    EXPECT_EQ(row(failed.page(1), "cpuType")->absence, Absence::unreadable);
    EXPECT_EQ(row(failed.page(1), "cpuMicro")->absence, Absence::unreadable);
    // The screen needs no processor file, so its row stays notPresent beside the failed processor
    // rows.
    EXPECT_EQ(row(failed.page(3), "screenSize")->absence, Absence::notPresent);
    EXPECT_EQ(absenceJSONText(Absence::notPresent), "not-present");
    EXPECT_EQ(absenceJSONText(Absence::unreadable), "unreadable");
    EXPECT_EQ(absenceJSONText(Absence::notApplicable), "not-applicable");
    // none has no JSON text, so a row with a value writes no absence entry.
    EXPECT_EQ(absenceJSONText(Absence::none), "");
}

// This kind of virtual machine, captured: named by its processor's signature, its generation and caches filled,
// its virtio disk listed with its size, kernel and container said.
TEST(CatalogueFixtureDevices, CapturedVirtualMachineIsToldTruly) {
    const auto built = buildFor("vm-guest-zen5");
    // The overview's device model matches page 0, which is named from the processor's signature.
    EXPECT_EQ(built.overview("deviceModel"), "bhyve virtual machine");
    const struct {
        size_t page;
        const char* key;
        std::optional<std::string> value;
    } rows[] = {
        {0, "deviceModel", "bhyve virtual machine"},
        {1, "cpuType", "AMD EPYC"},
        {1, "cpuMicro", "Zen 5"},
        {1, "cpuSize", "4 nm"},
        {1, "cacheL1d", "48 KB"},
        {1, "cacheL1i", "32 KB"},
        {1, "cacheL2", "1 MB"},
        {1, "cacheL3", "508 MB"},
        {2, "disk0", "256.00 GB, virtio"},
        {7, "opSystemName", "Debian GNU/Linux (in a container)"},
        {7, "opSystemVersion", "12 (bookworm)"},
        {7, "kernelRelease", "6.18.44-fc-v2771"},
        {7, "hostName", std::nullopt},
    };
    // Each row is asserted present first, so a missing key stops the row's check with the key
    // named rather than dereferencing nullptr.
    for (const auto& expected : rows) {
        const auto* item = row(built.page(expected.page), expected.key);
        ASSERT_TRUE(item) << expected.key;
        EXPECT_EQ(item->infoValue, expected.value) << expected.key;
    }
    // Only one disk row exists because loop and zram devices are left out of the list.
    EXPECT_FALSE(row(built.page(2), "disk1")) << "loop and zram devices are no disks";
    // A Disks section is inserted between storage and RAM when disks are listed, which the shared
    // table of page 2 lacks.
    EXPECT_EQ(sectionRuns(built.page(2)), (Sections{"Storage Information", "Disks", "RAM Information"}));
}

} // namespace
