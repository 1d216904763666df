// The catalogue builder on small device trees made here: every page's rows in order with their sections, units
// and flags, the conditional rows (speeds, cameras, cellular, OS state, unlocked), metric and imperial regions,
// systems below version 8, and the overview's connection and version texts.
#include "InfoCatalogue.h"

#include "deviceBase.h"
#include "TestSupport.h"

#include "foundation/NSLocale.h"
#include "uikit/UIDevice.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using testsupport::ScopedEnvironment;

using nlohmann::json;

// A device record with every field the catalogue shows.
json fullRecord() {
    // Every field here is a non-empty text or number, so each conditional row whose rule depends
    // on the record is shown. Other tests erase fields or replace them with empty text to reach
    // the other branches. The identifier matches the one `build` registers the record under.
    return json::parse(R"({
      "deviceIdentifier": "Tavrin_test,phone",
      "device": {"model": "Test Phone", "dimensions": {"width": "146.7", "height": "71.5", "depth": "7.4"},
                 "weight": "174", "connector": "USB-C", "simCard": "Nano-SIM", "waterResistance": "IP68"},
      "cpu": {"type": "A64", "speed": "1152", "instructionSet": "ARMv8-A", "microarchitecture": "Cortex-A53",
              "size": "40 nm", "manufacturer": "Allwinner", "coProcessor": "None", "coreCount": 4,
              "neuralEngine": "No", "neuralCores": "0"},
      "gpu": {"type": "Mali-400 MP2", "cores": 2, "speed": "500"},
      "cameras": {"back": {"megapixels": "5", "aperture": "f/2.8", "maxVideoResolution": "720p",
                           "maxFps": "30 fps", "opticalImageStabilization": "No"},
                  "front": {"megapixels": "2", "aperture": "f/2.8", "maxVideoResolution": "480p",
                            "maxFps": "30 fps", "opticalImageStabilization": "No"}},
      "power": {"batteryVoltage": "3.8", "batteryCapacity": "3000"},
      "connectivity": {"wifi": {"type": "802.11 b/g/n", "controller": "RTL8723CS"},
                       "bluetooth": {"version": "4.0", "controller": "RTL8723CS", "smartBluetooth": "Yes"},
                       "gps": "Yes", "nfc": "No", "forceTouch": "No"},
      "cellular": {"capabilities": "LTE", "baseband": "Quectel EG25-G"},
      "os": {"initial": "1.0", "max": "2.0", "AI": 0},
      "display": {"size": "5.95 inch", "resolution": {"horizontal": 720, "vertical": 1440}, "aspectRatio": "18:9",
                  "contrastRatio": "1000:1", "brightness": "400", "technology": "IPS", "refreshRate": "60 Hz",
                  "ppi": 268, "colorGamut": "sRGB", "scaleFactor": 2}
    })");
}

// device.json of a phone on Wi-Fi with a modem that also has addresses.
json phoneDescription(bool withModem = true) {
    // Models the device tree's own description: uname, memory, storage, interfaces with flags and
    // addresses, the default route and the Wi-Fi association. "cameras" is an empty array, so the
    // capture rows on the camera page get no values. The Wi-Fi interface has both an IPv4 and an
    // IPv6 address.
    json description = {
        {"uname", {{"machine", "test,phone"}, {"release", "6.6.0-test"}}},
        {"physicalMemory", 3221225472ull},
        {"activeProcessorCount", 4},
        {"documentsFileSystem", {{"size", 31900000000ull}, {"free", 12000000000ull}}},
        {"interfaces",
         json::array({
             {{"name", "lo"},
              {"type", "loopback"},
              {"flags", {"UP", "LOOPBACK", "RUNNING"}},
              {"addresses", {{{"family", "ipv4"}, {"address", "127.0.0.1"}}}}},
             {{"name", "wlan0"},
              {"type", "wlan"},
              {"flags", {"UP", "BROADCAST", "RUNNING", "MULTICAST"}},
              {"addresses",
               {{{"family", "ipv4"}, {"address", "192.0.2.15"}}, {{"family", "ipv6"}, {"address", "2001:db8::15"}}}}},
         })},
        {"defaultRoute", {{"interface", "wlan0"}}},
        {"wifi", {{{"interface", "wlan0"}, {"ssid", "Example"}, {"bssid", "02:00:00:00:00:01"}}}},
        {"cameras", json::array()},
    };
    // The modem interface decides the cellular parts of the catalogue. With it, "hasCellular" is
    // "Yes" and the network page opens with the Cellular section. Without it, that section is gone
    // and both cellular address slots read "Not Available".
    if (withModem) {
        // The modem gets only an IPv4 address, so the "Cellular (IPv6)" slot must fall back to
        // "Not Available" even on a phone with a modem.
        description["interfaces"].push_back({{"name", "wwan0"},
                                             {"type", "wwan"},
                                             {"flags", {"UP", "RUNNING"}},
                                             {"addresses", {{{"family", "ipv4"}, {"address", "198.51.100.7"}}}}});
    }
    return description;
}

// A flat copy of the four fields that identify a row, so whole pages can be compared as vectors
// with a single EXPECT_EQ.
struct Row {
    std::string section;
    std::string key;
    std::string label;
    // Kept optional so that a row without a value differs from a row whose value is empty text.
    // Several rules below depend on exactly that difference.
    std::optional<std::string> value;
    // The defaulted comparison compares all four members in order. An absent value equals only
    // another absent value.
    bool operator==(const Row&) const = default;
};
// Lets gtest print each differing Row readably. An absent value is printed as "<absent>" so it
// cannot be mistaken for empty text.
std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << "{" << row.section << " | " << row.key << " | " << row.label << " | "
               << (row.value ? *row.value : "<absent>") << "}";
}

// Missing section, key or label texts become "?" so the copy never dereferences an empty optional.
// The value is copied as it is, keeping its absence.
std::vector<Row> rowsOf(const ItemList& page) {
    std::vector<Row> rows;
    for (const auto& item : page)
        rows.push_back(
            {item->section.value_or("?"), item->keyName.value_or("?"), item->infoLabel.value_or("?"), item->infoValue});
    return rows;
}

// Only the keys in page order, for tests that check which rows exist and in what order, not their
// contents.
std::vector<std::string> keysOf(const ItemList& page) {
    std::vector<std::string> keys;
    for (const auto& item : page) keys.push_back(item->keyName.value_or("?"));
    return keys;
}

// Returns the first row whose key matches. It also checks the label unless the label is left
// empty. The label is needed where several rows share a key, as the four "ipAddresses" rows do.
// Returns nullptr when nothing matches, which tests use to assert that a conditional row is left
// out. The pointer belongs to the page, so it is valid only while the catalogue is.
const SysInfoData* find(const ItemList& page, std::string_view key, std::string_view label = {}) {
    for (const auto& item : page) {
        if (item->keyName == key && (label.empty() || item->infoLabel == label)) return item.get();
    }
    return nullptr;
}

// Each test gets its own temporary tree and catalogue. The tree is a member so that its files
// outlive every build that reads them.
class CatalogueBuilderTest : public ::testing::Test {
protected:
    // The directory that stands for the device's root file system. `makeTree` writes into it.
    testsupport::TempDir tree;
    // Optional so it can be emplaced only after every file has been written, and emplaced again
    // when a test builds twice.
    std::optional<testsupport::ScopedDeviceRoot> root;
    // The object under test. `build` replaces its database and its overview list on each call.
    InfoCatalogue catalogue;

    // Writes the four inputs the builder reads: os-release with a fixed name and the given
    // version, the JSON description, meminfo and uptime. The version ends up in "Test OS
    // <version>" on the overview and in the camera capture-row rule.
    void makeTree(const std::string& versionId, const json& description) {
        // NAME and VERSION_ID are quoted here. The overview text "Test OS 12" shows the quotes do
        // not reach the output.
        tree.write("etc/os-release", "NAME=\"Test OS\"\nVERSION_ID=\"" + versionId + "\"\n");
        tree.write("device.json", description.dump());
        // MemTotal is 3000000 kB, which is about 2930 MB. The page expects "3072 MB", which is
        // physicalMemory 3221225472 / 1048576, so the RAM total comes from the description and not
        // from this file.
        tree.write("proc/meminfo",
                   "MemTotal:        3000000 kB\nMemFree:          512000 kB\nMemAvailable:    1024000 kB\n");
        tree.write("proc/uptime", "93784.50 180000.00\n");
        // Emplaced last, so the root is set only on a complete tree.
        root.emplace(tree.path());
    }

    // Builds the catalogue of the tree with the record applied over whatever the bundled database says.
    void build(const json& record, bool metric = true, long status = 1, std::string versionId = "12",
               const json& description = phoneDescription()) {
        // The tree must exist before the database is created and the catalogue is built, because
        // both read from it.
        makeTree(versionId, description);
        catalogue.db = std::make_shared<deviceBase>(deviceBase::OfflineTag{});
        // A null record stands for a device the database does not know. Every row that depends on
        // the record then has no value, while rows taken from the tree keep theirs.
        if (!record.is_null())
            catalogue.db->populateDeviceStringWithJSON_forDeviceIdentifier(record, "Tavrin_test,phone");
        // The region flag is set directly here. Only the locale test derives it from the
        // environment.
        catalogue.usesMetricSystem = metric;
        // An empty list is installed before the build, which must fill it with exactly eight
        // overview items.
        catalogue.setOverviewItems(std::make_shared<ItemList>());
        catalogue.buildCatalogue(status);
        // Eight overview items and eight pages are asserted here, so the tests that follow can
        // index pages 0 to 7 without checking again.
        ASSERT_EQ(catalogue.overviewItems()->size(), 8u);
        ASSERT_EQ(catalogue.detailPages()->size(), 8u);
    }

    // Uses at(), so an index past the eighth page throws instead of reading past the end. Page
    // order: device, processor, memory, display, camera, network, battery, operating system.
    const ItemList& page(size_t index) const { return catalogue.detailPages()->at(index); }
    const ItemList& overview() const { return *catalogue.overviewItems(); }
};

// The overview has one item per page, in page order. Each item has an icon and no section, which
// is the opposite of the page rows.
TEST_F(CatalogueBuilderTest, OverviewItemsInPageOrderWithIconsAndTexts) {
    // "Battery" reads "Unknown" here without the trailing space that the battery page's rows have.
    build(fullRecord(), true, 1, "12");
    const struct {
        const char* key;
        const char* label;
        const char* icon;
        std::optional<std::string> value;
    } expected[] = {
        {"deviceModel", "Device", "device_icon", "Test Phone"},
        {"cpuType", "Processor", "processor_icon", "A64"},
        {"memoryModel", "Memory", "memory_icon", "32 GB"},
        {"screenSize", "Display", "display_icon", "5.95 inch"},
        {"backMp", "Camera", "camera_icon", "5 MegaPixels"},
        {"currentConnection", "Network", "network_icon", "Wi-Fi"},
        {"battery", "Battery", "battery_icon", "Unknown"},
        {"systemVersion", "Operating System", "opsystem_icon", "Test OS 12"},
    };
    ASSERT_EQ(overview().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& item = *overview()[i];
        EXPECT_EQ(item.keyName, expected[i].key);
        EXPECT_EQ(item.infoLabel, expected[i].label);
        EXPECT_EQ(item.icon, expected[i].icon);
        EXPECT_EQ(item.infoValue, expected[i].value) << expected[i].key;
        EXPECT_FALSE(item.section);
        // Overview items have to show up in all three outputs: the display, the report and the
        // debug data.
        EXPECT_TRUE(item.displayInfo && item.reportInfo && item.debugInfo) << expected[i].key;
    }
}

// The status passed to `buildCatalogue` alone picks the connection text: 2 gives "Cellular", 1
// gives "Wi-Fi", and 0 or any other number, such as 7, gives "Not Found". The description always
// has a Wi-Fi default route, so the tree does not decide this text.
TEST_F(CatalogueBuilderTest, ConnectionStatusAtLaunch) {
    const struct {
        const char* name;
        long status;
        const char* text;
    } cases[] = {
        {"cellular", 2, "Cellular"},
        {"wifi", 1, "Wi-Fi"},
        {"no route", 0, "Not Found"},
        {"undefined status", 7, "Not Found"},
    };
    for (const auto& c : cases) {
        // A new catalogue, directory and root for each case, so no case can see the items built in
        // an earlier one.
        InfoCatalogue fresh;
        testsupport::TempDir dir;
        dir.write("device.json", phoneDescription().dump());
        testsupport::ScopedDeviceRoot scoped(dir.path());
        fresh.db = std::make_shared<deviceBase>(deviceBase::OfflineTag{});
        // `setOverviewItems` is not called here. This shows the build produces an overview list by
        // itself.
        fresh.buildCatalogue(c.status);
        EXPECT_EQ(find(*fresh.overviewItems(), "currentConnection")->infoValue, c.text) << c.name;
    }
}

// All 18 device-page rows, in order. "deviceString" is "test,phone", the uname machine from the
// tree, and not the identifier the record was stored under. "released" has no value because the
// record has no such field. "waterResist" keeps a trailing space after "IP68".
TEST_F(CatalogueBuilderTest, DevicePageMetric) {
    build(fullRecord(), true);
    const auto rows = rowsOf(page(0));
    const std::vector<Row> expected = {
        {"Basic Properties", "deviceModel", "Device", "Test Phone"},
        {"Basic Properties", "connector", "Dock Connector", "USB-C"},
        {"Basic Properties", "simCard", "SIM Card Type", "Nano-SIM"},
        {"Basic Properties", "deviceString", "Device String", "test,phone"},
        {"Basic Properties", "deviceId", "Device Id", catalogue.db->getPropertyValue("deviceId")},
        {"Basic Properties", "released", "Released", std::nullopt},
        {"Capabilities", "hasCellular", "Cellular", "Yes"},
        {"Capabilities", "hasGPS", "GPS", "Yes"},
        {"Capabilities", "hasNFC", "NFC", "No"},
        {"Capabilities", "hasForceTouch", "Force Touch", "No"},
        {"Bluetooth", "bluetoothVersion", "Version", "4.0"},
        {"Bluetooth", "bluetoothController", "Controller", "RTL8723CS"},
        {"Bluetooth", "smartBluetooth", "Bluetooth Smart (LE)", "Yes"},
        {"Physical Properties", "waterResist", "Water resistant", "IP68 "},
        {"Physical Properties", "deviceWidth", "Width", "146.7 mm"},
        {"Physical Properties", "deviceHeight", "Height", "71.5 mm"},
        {"Physical Properties", "deviceDepth", "Depth", "7.4 mm"},
        {"Physical Properties", "deviceWeight", "Weight", "174 g"},
    };
    EXPECT_EQ(rows, expected);
}

// The last five device rows, converted to imperial units. Worked numbers: 146.7 / 25.4 = 5.7756,
// shown as 5.78. 71.5 / 25.4 = 2.8150, shown as 2.81. 7.4 / 25.4 = 0.2913, shown as 0.29. 174 g is
// about 6.138 ounces, shown as 6.14.
TEST_F(CatalogueBuilderTest, DevicePageImperialConvertsWithTwoDecimals) {
    build(fullRecord(), false);
    const auto rows = rowsOf(page(0));
    // The physical rows are at the end of the page, so taking the last five does not depend on how
    // many rows come before them.
    const std::vector<Row> physical(rows.end() - 5, rows.end());
    const std::vector<Row> expected = {
        {"Physical Properties", "waterResist", "Water resistant", "IP68 "},
        {"Physical Properties", "deviceWidth", "Width", "5.78 inches"},
        {"Physical Properties", "deviceHeight", "Height", "2.81 inches"},
        {"Physical Properties", "deviceDepth", "Depth", "0.29 inches"},
        {"Physical Properties", "deviceWeight", "Weight", "6.14 ounces"},
    };
    EXPECT_EQ(physical, expected);
}

// The measurement region follows POSIX precedence. LC_ALL wins over LC_MEASUREMENT, which wins
// over LANG. A null entry in a case leaves that variable out. The last three cases set two
// categories that disagree, so each one can pass only if the right variable is consulted.
TEST_F(CatalogueBuilderTest, RegionOfTheLocaleDecidesTheUnits) {
    const struct {
        const char* name;
        const char* lcAll;
        const char* lcMeasurement;
        const char* lang;
        const char* widthUnit;
    } cases[] = {
        {"US English", "en_US.UTF-8", nullptr, nullptr, "inches"},
        {"German", "de_DE.UTF-8", nullptr, nullptr, "mm"},
        {"measurement category over LANG", nullptr, "de_DE.UTF-8", "en_US.UTF-8", "mm"},
        {"US measurement under a German LANG", nullptr, "en_US.UTF-8", "de_DE.UTF-8", "inches"},
        {"LC_ALL over the measurement category", "en_US.UTF-8", "de_DE.UTF-8", nullptr, "inches"},
    };
    testsupport::TempDir dir;
    dir.write("device.json", phoneDescription().dump());
    testsupport::ScopedDeviceRoot scoped(dir.path());
    for (const auto& c : cases) {
        // Declared inside the loop, so the three variables are scoped to one case.
        ScopedEnvironment all("LC_ALL", c.lcAll), measurement("LC_MEASUREMENT", c.lcMeasurement), lang("LANG", c.lang);
        InfoCatalogue fresh;
        fresh.db = std::make_shared<deviceBase>(deviceBase::OfflineTag{});
        fresh.db->populateDeviceStringWithJSON_forDeviceIdentifier(fullRecord(), "Tavrin_test,phone");
        // This is the only test that feeds the flag from the locale rather than setting it
        // directly.
        fresh.usesMetricSystem = NSLocale::currentLocale().usesMetricSystem();
        fresh.buildCatalogue(1);
        const auto& value = find(fresh.detailPages()->at(0), "deviceWidth")->infoValue;
        ASSERT_TRUE(value) << c.name;
        // Only the unit suffix is compared. The number part is already covered by the metric and
        // imperial page tests.
        EXPECT_TRUE(value->ends_with(std::string(" ") + c.widthUnit)) << c.name << ": " << *value;
    }
}

// Without a record, each physical row is still present but has no value, in both regions. The
// imperial conversion must not produce a number from a missing one.
TEST_F(CatalogueBuilderTest, MissingDimensionsStayWithoutValueInEitherRegion) {
    for (bool metric : {true, false}) {
        InfoCatalogue fresh;
        testsupport::TempDir dir;
        dir.write("device.json", phoneDescription().dump());
        testsupport::ScopedDeviceRoot scoped(dir.path());
        fresh.db = std::make_shared<deviceBase>(deviceBase::OfflineTag{});
        fresh.usesMetricSystem = metric;
        fresh.buildCatalogue(1);
        const auto& device = fresh.detailPages()->at(0);
        for (const char* key : {"deviceWidth", "deviceHeight", "deviceDepth", "deviceWeight", "waterResist"}) {
            ASSERT_TRUE(find(device, key)) << key;
            EXPECT_FALSE(find(device, key)->infoValue) << key << (metric ? " metric" : " imperial");
        }
    }
}

// Processor, memory and display pages row by row. "activeCores" comes from the tree's
// activeProcessorCount and "totalCores" from the record's coreCount; both happen to be 4 here.
TEST_F(CatalogueBuilderTest, ProcessorMemoryDisplayPages) {
    build(fullRecord());
    EXPECT_EQ(rowsOf(page(1)), (std::vector<Row>{
                                   {"CPU Properties", "cpuType", "CPU", "A64"},
                                   {"CPU Properties", "cpuSpeed", "Speed", "1152 MHz"},
                                   {"CPU Properties", "cpuManuf", "Manufacturer", "Allwinner"},
                                   {"CPU Properties", "cpuInstset", "Instruction Set", "ARMv8-A"},
                                   {"CPU Properties", "cpuMicro", "Microarchitecture", "Cortex-A53"},
                                   {"CPU Properties", "cpuSize", "Technology", "40 nm"},
                                   {"CPU Properties", "totalCores", "Core Count", "4"},
                                   {"CPU Properties", "activeCores", "Active Core Count", "4"},
                                   {"CPU Properties", "neuralEngine", "Neural Engine", "No"},
                                   {"CPU Properties", "neuralCores", "Neural Cores", "0"},
                                   {"GPU Properties", "gpuType", "GPU Type", "Mali-400 MP2"},
                                   {"GPU Properties", "gpuCores", "GPU Cores", "2"},
                                   {"GPU Properties", "gpuSpeed", "GPU Speed", "500 MHz"},
                                   {"Co-processor Properties", "coProcessor", "Co-processor", "None"},
                               }));
    // Storage divides bytes by 1024³: 31900000000 gives 29.709, shown as "29.71 GB", and
    // 12000000000 gives 11.176, shown as "11.18 GB". "memoryModel" is still "32 GB" for an unknown
    // device in a later test, so it comes from the tree, not the record.
    EXPECT_EQ(rowsOf(page(2)),
              (std::vector<Row>{
                  {"Storage Information", "memoryModel", "Device Model", "32 GB"},
                  {"Storage Information", "totalStorage", "Total Storage", "29.71 GB"},
                  {"Storage Information", "freeStorage", "Available Storage", "11.18 GB"},
                  {"RAM Information", "totalRAM", "Total RAM", "3072 MB"},
                  {"RAM Information", "freeRAM", "Available RAM", catalogue.detailPages()->at(2).back()->infoValue},
              }));
    EXPECT_TRUE(page(2).back()->infoValue->ends_with(" MB"));
    EXPECT_EQ(rowsOf(page(3)), (std::vector<Row>{
                                   {"Screen Size", "screenSize", "Screen Size", "5.95 inch"},
                                   {"Screen Size", "aspectRatio", "Aspect Ratio", "18:9"},
                                   {"Screen Size", "PPI", "Pixel Density", "268 PPI"},
                                   {"Screen Parameters", "verticalRes", "Vertical Resolution", "1440 Pixels"},
                                   {"Screen Parameters", "horizontalRes", "Horizontal Resolution", "720 Pixels"},
                                   {"Screen Parameters", "contrast", "Contrast", "1000:1"},
                                   {"Screen Parameters", "brightness", "Brightness", "400 cd/m²"},
                                   {"Screen Parameters", "technology", "Technology", "IPS"},
                                   {"Screen Parameters", "refresh", "Refresh Rate", "60 Hz"},
                                   {"Screen Parameters", "colorGamut", "Color Gamut", "sRGB"},
                                   {"Screen Parameters", "scaleFactor", "Scale Factor", "2"},
                               }));
}

// Three cases per speed field. A stored number gets the " MHz" unit. A missing field gives a row
// with no value. An empty text removes the row entirely. So the page has 14 rows, or 12 when both
// speed rows are dropped.
TEST_F(CatalogueBuilderTest, SpeedRowsDependOnTheEmptyText) {
    const struct {
        const char* name;
        json speed; // null: the field is missing
        bool present;
        std::optional<std::string> value;
    } cases[] = {
        {"stored", "1152", true, "1152 MHz"},
        {"missing field gives a row without value", nullptr, true, std::nullopt},
        {"empty text leaves the row out", "", false, std::nullopt},
    };
    for (const auto& c : cases) {
        auto record = fullRecord();
        // Both speeds are erased first, so the "missing" case really has no field instead of
        // keeping the value from `fullRecord`.
        record["cpu"].erase("speed");
        record["gpu"].erase("speed");
        if (!c.speed.is_null()) {
            record["cpu"]["speed"] = c.speed;
            record["gpu"]["speed"] = c.speed;
        }
        InfoCatalogue fresh;
        testsupport::TempDir dir;
        dir.write("device.json", phoneDescription().dump());
        testsupport::ScopedDeviceRoot scoped(dir.path());
        fresh.db = std::make_shared<deviceBase>(deviceBase::OfflineTag{});
        fresh.db->populateDeviceStringWithJSON_forDeviceIdentifier(record, "Tavrin_test,phone");
        fresh.buildCatalogue(1);
        const auto& processor = fresh.detailPages()->at(1);
        for (const char* key : {"cpuSpeed", "gpuSpeed"}) {
            const auto* row = find(processor, key);
            EXPECT_EQ(row != nullptr, c.present) << c.name << " " << key;
            if (row) {
                EXPECT_EQ(row->infoValue, c.value) << c.name << " " << key;
            }
        }
        EXPECT_EQ(processor.size(), c.present ? 14u : 12u) << c.name;
    }
}

// On version 12, with both cameras in the record, the page has eight rows per camera. The last
// three of each are the capture rows that version 7 leaves out.
TEST_F(CatalogueBuilderTest, CameraPageWithBothCamerasOnARecentSystem) {
    build(fullRecord());
    EXPECT_EQ(keysOf(page(4)),
              (std::vector<std::string>{"backMp", "backApp", "backMaxVideo", "backMaxFps", "backOpticalIS",
                                        "backMaxStill", "backMinShutter", "backMaxShutter", "frontMp", "frontApp",
                                        "frontMaxVideo", "frontMaxFps", "frontOpticalIS", "frontMaxStill",
                                        "frontMinShutter", "frontMaxShutter"}));
    EXPECT_EQ(find(page(4), "backMp")->infoValue, "5 MegaPixels");
    EXPECT_EQ(find(page(4), "frontMp")->section, "Front Camera");
    EXPECT_EQ(find(page(4), "frontMinShutter")->infoLabel, "Shortest Exposure Value");
    EXPECT_EQ(find(page(4), "frontMaxShutter")->infoLabel, "Longest Exposure Value");
    // The tree has no camera at all: the capture rows are there, without a made-up value.
    for (const char* key : {"backMaxStill", "backMinShutter", "backMaxShutter", "frontMaxStill"}) {
        EXPECT_FALSE(find(page(4), key)->infoValue) << key;
    }
}

// A plain test with no fixture. Each case writes only os-release and checks that the capture rows
// appear exactly when the database's camera probe returns a value. A version of 7 gives neither. A
// non-numeric version, and a missing one where the kernel release is used instead, give both.
TEST(CatalogueCameraRows, CaptureRowsFollowTheCameraProbesVersionRule) {
    struct Case {
        const char* name;
        std::string osRelease;
        bool captureRows;
    } cases[] = {
        {"numbered version 12", "NAME=Test\nVERSION_ID=12\n", true},
        {"numbered version 7", "NAME=Test\nVERSION_ID=7\n", false},
        {"version without a number", "NAME=Test\nVERSION_ID=rolling\n", true},
        {"no version: the kernel release 6.6.0-test stands in", "NAME=Test\n", true},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        dir.write("device.json", phoneDescription().dump());
        dir.write("etc/os-release", c.osRelease);
        testsupport::ScopedDeviceRoot scoped(dir.path());
        InfoCatalogue fresh;
        fresh.db = std::make_shared<deviceBase>(deviceBase::OfflineTag{});
        fresh.db->populateDeviceStringWithJSON_forDeviceIdentifier(fullRecord(), "Tavrin_test,phone");
        fresh.buildCatalogue(1);
        for (const char* key : {"backMaxStill", "frontMaxShutter"})
            EXPECT_EQ(find(fresh.detailPages()->at(4), key) != nullptr, c.captureRows) << c.name << ": " << key;
        // Ties the page to the probe: the capture rows and the probe's result must agree in every
        // case.
        EXPECT_EQ(fresh.db->detectDeviceCameras().has_value(), c.captureRows) << c.name << ": the probe agrees";
    }
}

// Label sequences of the camera page for the rules on missing cameras and apertures. Empty
// megapixels text means there is no camera: a notice row replaces that camera's rows. Missing
// megapixels still count as a camera. An empty back aperture drops the row, but an empty front
// aperture shows it with empty text. A missing back aperture gives a row with no value, while a
// missing front aperture drops the row. Capture rows follow only on version 8 and above.
TEST_F(CatalogueBuilderTest, CameraAbsentRowsAndApertureConditions) {
    const struct {
        const char* name;
        json back;  // the "cameras.back" object
        json front; // the "cameras.front" object
        std::string version;
        std::vector<std::string> labels;
    } cases[] = {
        {"no back camera, recent system: the notice and the capture rows",
         {{"megapixels", ""}},
         {{"megapixels", "2"}},
         "12",
         {"No back camera available", "Max Photo Resolution", "Shortest Exposure Value", "Longest Exposure Value",
          "Resolution", "Max Video Resolution", "Max Video Speed", "Optical Stabilization", "Max Photo Resolution",
          "Shortest Exposure Value", "Longest Exposure Value"}},
        {"no cameras, old system: only the two notices",
         {{"megapixels", ""}},
         {{"megapixels", ""}},
         "7",
         {"No back camera available", "No front camera available"}},
        {"back aperture empty is left out, front aperture empty is shown",
         {{"megapixels", "5"}, {"aperture", ""}},
         {{"megapixels", "2"}, {"aperture", ""}},
         "7.1",
         {"Resolution", "Max Video Resolution", "Max Video Speed", "Optical Stabilization", "Resolution", "Aperture",
          "Max Video Resolution", "Max Video Speed", "Optical Stabilization"}},
        {"back aperture missing still gives a row, front aperture missing does not",
         {{"megapixels", "5"}},
         {{"megapixels", "2"}},
         "7",
         {"Resolution", "Aperture", "Max Video Resolution", "Max Video Speed", "Optical Stabilization", "Resolution",
          "Max Video Resolution", "Max Video Speed", "Optical Stabilization"}},
        {"missing megapixels count as a camera",
         json::object(),
         json::object(),
         "7",
         {"Resolution", "Aperture", "Max Video Resolution", "Max Video Speed", "Optical Stabilization", "Resolution",
          "Max Video Resolution", "Max Video Speed", "Optical Stabilization"}},
    };
    for (const auto& c : cases) {
        auto record = fullRecord();
        // The whole cameras object is replaced, so fields of `fullRecord` that a case leaves out,
        // such as apertures, really are missing.
        record["cameras"] = {{"back", c.back}, {"front", c.front}};
        InfoCatalogue fresh;
        testsupport::TempDir dir;
        dir.write("device.json", phoneDescription().dump());
        // "7.1" is also below the capture-row limit. That case tests apertures only, with no
        // capture rows.
        dir.write("etc/os-release", "VERSION_ID=" + c.version + "\n");
        testsupport::ScopedDeviceRoot scoped(dir.path());
        fresh.db = std::make_shared<deviceBase>(deviceBase::OfflineTag{});
        fresh.db->populateDeviceStringWithJSON_forDeviceIdentifier(record, "Tavrin_test,phone");
        fresh.buildCatalogue(1);
        std::vector<std::string> labels;
        for (const auto& item : fresh.detailPages()->at(4)) labels.push_back(*item->infoLabel);
        EXPECT_EQ(labels, c.labels) << c.name;
        for (const auto& item : fresh.detailPages()->at(4)) {
            // Notice rows have an empty key and an empty value, not absent ones. Only their label
            // says which camera is missing.
            if (item->infoLabel->starts_with("No ")) {
                EXPECT_EQ(item->keyName, "") << c.name;
                EXPECT_EQ(item->infoValue, "") << c.name;
            }
            if (item->keyName == "frontApp") {
                EXPECT_EQ(item->infoValue, "") << c.name;
            }
            if (item->keyName == "backApp") {
                EXPECT_FALSE(item->infoValue) << c.name;
            }
        }
    }
}

// Version 7 is passed to the system-version row unchanged. Six capture rows are dropped, which
// leaves 16 - 6 = 10 camera rows.
TEST_F(CatalogueBuilderTest, SystemBelowVersionEight) {
    build(fullRecord(), true, 1, "7");
    EXPECT_EQ(UIDevice::currentDevice().systemVersion(), "7");
    EXPECT_EQ(find(overview(), "systemVersion")->infoValue, "Test OS 7");
    EXPECT_EQ(find(page(7), "opSystemVersion")->infoValue, "7");
    for (const char* key :
         {"backMaxStill", "backMinShutter", "backMaxShutter", "frontMaxStill", "frontMinShutter", "frontMaxShutter"}) {
        EXPECT_FALSE(find(page(4), key)) << key;
    }
    EXPECT_EQ(page(4).size(), 10u);
}

// With the modem, the page opens with the Cellular section, then four address slots in a fixed
// order: Wi-Fi v4, Wi-Fi v6, cellular v4, cellular v6. The modem has no IPv6 address, so the last
// slot reads "Not Available".
TEST_F(CatalogueBuilderTest, NetworkPageOnAPhoneWithModem) {
    build(fullRecord(), true, 1);
    EXPECT_EQ(rowsOf(page(5)), (std::vector<Row>{
                                   {"Cellular", "cellularCapabilities", "Capabilities", "LTE"},
                                   {"Cellular", "baseband", "Baseband", "Quectel EG25-G"},
                                   {"Assigned IP Addresses", "ipAddresses", "Wi-Fi (IPv4)", "192.0.2.15"},
                                   {"Assigned IP Addresses", "ipAddresses", "Wi-Fi (IPv6)", "2001:db8::15"},
                                   {"Assigned IP Addresses", "ipAddresses", "Cellular (IPv4)", "198.51.100.7"},
                                   {"Assigned IP Addresses", "ipAddresses", "Cellular (IPv6)", "Not Available"},
                                   {"Wi-Fi Details", "currentWifiSSID", "SSID", "Example"},
                                   {"Wi-Fi Details", "currentWifiBSSID", "BSSID", "02:00:00:00:00:01"},
                                   {"Wi-Fi Details", "wifiType", "Capabilities", "802.11 b/g/n"},
                                   {"Wi-Fi Details", "wifiController", "Controller", "RTL8723CS"},
                               }));
    // Addresses and the Wi-Fi identity stay out of the e-mailed report, but not out of the page or the preview.
    for (const auto& item : page(5)) {
        // Only the addresses and the SSID and BSSID lose the debug flag. Every other network row
        // keeps all three flags.
        const bool privateRow =
            item->keyName == "ipAddresses" || item->keyName == "currentWifiSSID" || item->keyName == "currentWifiBSSID";
        EXPECT_EQ(item->debugInfo, !privateRow) << *item->infoLabel;
        EXPECT_TRUE(item->displayInfo && item->reportInfo) << *item->infoLabel;
    }
    // The catalogue keeps the four address rows separately, in the order of kAddressRowSpecs. They
    // are the same objects that sit at page positions 2 to 5, so a change to a held row shows on
    // the page.
    for (size_t slot = 0; slot < 4; ++slot) {
        ASSERT_TRUE(catalogue.addressRows[slot]);
        EXPECT_EQ(catalogue.addressRows[slot]->infoLabel, InfoCatalogue::kAddressRowSpecs[slot].label);
        EXPECT_EQ(catalogue.addressRows[slot].get(), page(5)[2 + slot].get()) << "the held row is the page's row";
    }
}

// Without a modem there are two fewer rows: 10 - 2 = 8. The addresses move to the top, the two
// cellular slots read "Not Available", and the device page reports no cellular, even though the
// record lists cellular capabilities.
TEST_F(CatalogueBuilderTest, NetworkPageWithoutCellularHardware) {
    build(fullRecord(), true, 1, "12", phoneDescription(false));
    const auto rows = rowsOf(page(5));
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0].section, "Assigned IP Addresses");
    EXPECT_EQ(rows[2].value, "Not Available");
    EXPECT_EQ(rows[3].value, "Not Available");
    EXPECT_EQ(find(page(0), "hasCellular")->infoValue, "No");
}

// With no interfaces, no route and no Wi-Fi entry, every address slot falls back to "Not
// Available". The Wi-Fi identity rows read "Not Connected" instead of being left out.
TEST_F(CatalogueBuilderTest, NoInterfacesAtAllShowsNotAvailableEverywhere) {
    auto description = phoneDescription(false);
    description["interfaces"] = json::array();
    description.erase("wifi");
    description.erase("defaultRoute");
    build(fullRecord(), true, 0, "12", description);
    for (size_t slot = 0; slot < 4; ++slot) EXPECT_EQ(catalogue.addressRows[slot]->infoValue, "Not Available");
    EXPECT_EQ(find(page(5), "currentWifiSSID")->infoValue, "Not Connected");
    EXPECT_EQ(find(page(5), "currentWifiBSSID")->infoValue, "Not Connected");
}

// Four visible battery rows, followed by ten detail rows that have no value and appear only in the
// debug data. Status and level read "Unknown " with a trailing space, unlike "Unknown" in the
// overview. Voltage and capacity come from the record, with " V" and " mAh" added.
TEST_F(CatalogueBuilderTest, BatteryPageWithHiddenDetails) {
    build(fullRecord());
    const auto& battery = page(6);
    EXPECT_EQ(rowsOf(ItemList(battery.begin(), battery.begin() + 4)),
              (std::vector<Row>{
                  {"Battery", "batteryStatus", "Status", "Unknown "},
                  {"Battery", "batteryLevel", "Level", "Unknown "},
                  {"Battery", "batteryVoltage", "Voltage", "3.8 V"},
                  {"Battery", "batteryCapacity", "Capacity", "3000 mAh"},
              }));
    const std::vector<std::pair<std::string, std::string>> details = {{"designCapacity", "Design Capacity"},
                                                                      {"currentCapacity", "Current Capacity"},
                                                                      {"wearLevel", "Wear Level"},
                                                                      {"instantAmperage", "Instant Amperage"},
                                                                      {"batteryVoltageDetect", "Measured Voltage"},
                                                                      {"batteryCycleCount", "Cycle Count"},
                                                                      {"temperature", "Temperature"},
                                                                      {"adapterType", "Adapter"},
                                                                      {"adapterPower", "Adapter Power"},
                                                                      {"batteryDebugData", "Battery Debug Data"}};
    ASSERT_EQ(battery.size(), 4 + details.size());
    for (size_t i = 0; i < details.size(); ++i) {
        const auto& item = *battery[4 + i];
        EXPECT_EQ(item.keyName, details[i].first);
        EXPECT_EQ(item.infoLabel, details[i].second);
        EXPECT_EQ(item.section, "Battery Details");
        EXPECT_FALSE(item.infoValue) << details[i].first;
        EXPECT_FALSE(item.displayInfo || item.reportInfo) << details[i].first;
        EXPECT_TRUE(item.debugInfo) << details[i].first;
    }
}

// The record's generic state adds the "iOSState" row. The loop checks that the page's keys are the
// same whether or not a handler for the scheme exists in the test's own desktop configuration.
TEST_F(CatalogueBuilderTest, OperatingSystemPage) {
    auto record = fullRecord();
    record["generic"] = {{"iosstate", "Stable"}};
    // The unlocked row is there only where a package manager's URL scheme has a handler on the device itself; a
    // captured device brings no record of its desktop's handlers, so the row stays away even when the desktop that
    // runs the test has one (a private XDG tree stands for that desktop, with and without a handler).
    testsupport::TempDir xdg;
    // All four XDG locations point inside the private tree, and the desktop name is cleared.
    // Neither setting can then pick up handlers from the machine running the test.
    ScopedEnvironment env;
    env.set("XDG_CONFIG_HOME", (xdg.path() / "config").string())
        .set("XDG_CONFIG_DIRS", (xdg.path() / "etc-xdg").string())
        .set("XDG_DATA_HOME", (xdg.path() / "data").string())
        .set("XDG_DATA_DIRS", (xdg.path() / "usr-share").string())
        .set("XDG_CURRENT_DESKTOP", std::nullopt);
    for (const bool handlerOnThisDesktop : {false, true}) {
        // A handler is written only in the second iteration. The first iteration has none, and
        // files from the first are never removed.
        if (handlerOnThisDesktop)
            xdg.write(
                "usr-share/applications/org.example.Store.desktop",
                "[Desktop Entry]\nType=Application\nName=Store\nExec=store %u\nMimeType=x-scheme-handler/cydia;\n");
        // `build` rewrites the tree and creates a new database each time, so the second iteration
        // does not depend on state left from the first.
        build(record, true, 1, "12");
        std::vector<std::string> expectedKeys = {"opSystemName",  "opSystemVersion", "opSystemBuild",
                                                 "kernelRelease", "hostName",        "iOSState"};
        for (const char* key : {"opMultitask", "activeTime", "upTime", "aiCap", "initialOS", "maxOS"})
            expectedKeys.push_back(key);
        EXPECT_EQ(keysOf(page(7)), expectedKeys) << (handlerOnThisDesktop ? "a handler here" : "no handler here");
        EXPECT_EQ(find(page(7), "opSystemName")->infoValue, "Test OS") << "the system's own name";
        EXPECT_EQ(find(page(7), "opSystemVersion")->infoValue, "12");
        // The build number is compared with the database's own static query, so its exact text
        // does not matter here.
        EXPECT_EQ(find(page(7), "opSystemBuild")->infoValue, deviceBase::getOSBuildNumber());
        EXPECT_EQ(find(page(7), "iOSState")->infoValue, "Stable");
        EXPECT_EQ(find(page(7), "opMultitask")->infoValue, "Yes");
        EXPECT_EQ(find(page(7), "aiCap")->infoLabel, "Apple Inteligence");
        EXPECT_EQ(find(page(7), "aiCap")->infoValue, "Not supported");
        EXPECT_EQ(find(page(7), "activeTime")->section, "Current Session");
        EXPECT_EQ(find(page(7), "maxOS")->section, "OS Compatibility");
    }
}

// `fullRecord` has no generic object, so the state row is left out rather than shown without a
// value.
TEST_F(CatalogueBuilderTest, OperatingSystemStateRowOnlyWhenTheRecordHasOne) {
    build(fullRecord());
    EXPECT_FALSE(find(page(7), "iOSState"));
}

// With no record at all, each page keeps every unconditional row. The conditional rows are
// dropped: on the processor page the missing speeds become rows without a value. Tree-derived
// values such as the 32 GB storage model remain.
TEST_F(CatalogueBuilderTest, DeviceUnknownToTheDatabaseStillHasEveryUnconditionalRow) {
    build(nullptr);
    const size_t expectedSizes[] = {18, 14, 5, 11, 15, 10, 14, 11}; // Kernel and Host Name on the system page
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(page(i).size(), expectedSizes[i]) << "page " << i;
    EXPECT_FALSE(find(overview(), "deviceModel")->infoValue);
    EXPECT_FALSE(find(overview(), "backMp")->infoValue);
    EXPECT_EQ(find(overview(), "memoryModel")->infoValue, "32 GB");
}

// Every page row needs a non-empty section, no icon and infoType 0. Icons belong only to the
// overview items. Camera notice rows have an empty key but still carry a section.
TEST_F(CatalogueBuilderTest, EveryPageRowHasASectionAndNoIcon) {
    build(fullRecord());
    for (const auto& rows : *catalogue.detailPages()) {
        for (const auto& item : rows) {
            EXPECT_TRUE(item->section && !item->section->empty()) << *item->keyName;
            EXPECT_FALSE(item->icon) << *item->keyName;
            EXPECT_EQ(item->infoType, 0);
        }
    }
}

} // namespace
