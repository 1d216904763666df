// The device database: the two document forms, the 59 key paths, the three renderings, the key-path walk, and
// the database shipped in the bundle.
#include "TestSupport.h"

#include "deviceBase.h"
#include "foundation/NSBundle.h"
#include "host/MachineFacts.h"
#include "foundation/NSLog.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

using nlohmann::json;
using testsupport::ScopedDeviceRoot;
using testsupport::TempDir;

namespace {

// Every test here hands this identifier to the matcher. It is "Tavrin_" before the compatible
// string that the fixture root itself reports, as the deviceString check further down shows.
const std::string kPinePhone = "Tavrin_pine64,pinephone-1.2";
// What the PinePhone's device tree calls the machine: its own fact wherever no record gives a model.
const std::string kPinePhoneOwnModel = "Pine64 PinePhone (1.2)";

// Every key path and the property it fills.
const std::pair<const char*, const char*> kKeyPaths[] = {
    {"device.model", "deviceModel"},
    {"device.releaseDate", "released"},
    {"device.dimensions.width", "deviceWidth"},
    {"device.dimensions.height", "deviceHeight"},
    {"device.dimensions.depth", "deviceDepth"},
    {"device.weight", "deviceWeight"},
    {"device.connector", "connector"},
    {"device.simCard", "simCard"},
    {"device.waterResistance", "waterResist"},
    {"cpu.type", "cpuType"},
    {"cpu.speed", "cpuSpeed"},
    {"cpu.instructionSet", "cpuInstset"},
    {"cpu.microarchitecture", "cpuMicro"},
    {"cpu.size", "cpuSize"},
    {"cpu.manufacturer", "cpuManuf"},
    {"cpu.coProcessor", "coProcessor"},
    {"cpu.coreCount", "totalCpuCoreCount"},
    {"cpu.neuralEngine", "neuralEngine"},
    {"cpu.neuralCores", "neuralCores"},
    {"gpu.type", "gpuType"},
    {"gpu.cores", "gpuCores"},
    {"gpu.speed", "gpuSpeed"},
    {"cameras.back.megapixels", "backMp"},
    {"cameras.back.aperture", "backApp"},
    {"cameras.back.maxVideoResolution", "backMaxVideo"},
    {"cameras.back.maxFps", "backMaxFps"},
    {"cameras.back.opticalImageStabilization", "backOpticalIS"},
    {"cameras.front.megapixels", "frontMp"},
    {"cameras.front.aperture", "frontApp"},
    {"cameras.front.maxVideoResolution", "frontMaxVideo"},
    {"cameras.front.maxFps", "frontMaxFps"},
    {"cameras.front.opticalImageStabilization", "frontOpticalIS"},
    {"power.batteryVoltage", "batteryVoltage"},
    {"power.batteryCapacity", "batteryCapacity"},
    {"connectivity.wifi.type", "wifiType"},
    {"connectivity.wifi.controller", "wifiController"},
    {"connectivity.bluetooth.version", "bluetoothVersion"},
    {"connectivity.bluetooth.controller", "bluetoothController"},
    {"connectivity.bluetooth.smartBluetooth", "smartBluetooth"},
    {"connectivity.gps", "hasGPS"},
    {"connectivity.nfc", "hasNFC"},
    {"connectivity.forceTouch", "hasForceTouch"},
    {"cellular.capabilities", "cellularCapabilities"},
    {"cellular.baseband", "baseband"},
    {"os.initial", "initialOS"},
    {"os.max", "maxOS"},
    {"os.AI", "aiCap"},
    {"generic.iosstate", "iOSState"},
    {"display.size", "screenSize"},
    {"display.resolution.horizontal", "horizontalRes"},
    {"display.resolution.vertical", "verticalRes"},
    {"display.aspectRatio", "aspectRatio"},
    {"display.contrastRatio", "contrast"},
    {"display.brightness", "brightness"},
    {"display.technology", "technology"},
    {"display.refreshRate", "refresh"},
    {"display.ppi", "PPI"},
    {"display.colorGamut", "colorGamut"},
    {"display.scaleFactor", "scaleFactor"},
};

// Walks the dotted path and creates each missing level with operator[], which turns a null or
// absent member into an object, then assigns the value at the last component. For
// "cameras.back.aperture" this sets record["cameras"]["back"]["aperture"].
void setPath(json& record, const std::string& path, json value) {
    json* current = &record;
    size_t start = 0;
    while (true) {
        const size_t dot = path.find('.', start);
        // When no dot remains, dot - start is huge, and substr clamps it to the end of the string,
        // which yields the last component.
        const std::string component = path.substr(start, dot - start);
        if (dot == std::string::npos) {
            (*current)[component] = std::move(value);
            return;
        }
        current = &(*current)[component];
        start = dot + 1;
    }
}

// A probe object on the PinePhone root with an empty bundle: no resource values, no request.
class DatabaseRecords : public ::testing::Test {
protected:
    // Members are built in declaration order, so the log capture and device root exist before the
    // bundle is swapped. The bundle holds only Info.json, so no deviceData.json resource exists
    // and the new object starts from the machine's facts alone.
    DatabaseRecords() : root_(testsupport::deviceFixture("pinephone")), previousBundle_(NSBundle::mainBundle().bundlePath()) {
        bundle_.write("Info.json", R"({"CFBundleVersion": "42"})");
        NSBundle::setMainBundlePath(bundle_.path());
        // Built after the bundle path is set, because construction reads the database from the
        // main bundle.
        db = std::make_unique<deviceBase>(deviceBase::OfflineTag{});
    }
    // Puts the earlier bundle path back so later tests read the build tree's bundle again.
    ~DatabaseRecords() override { NSBundle::setMainBundlePath(previousBundle_); }

    // Every document is matched against kPinePhone. The document-forms test shows which shapes get
    // applied whatever identifier they carry.
    void apply(const json& document) { db->populateDeviceStringWithJSON_forDeviceIdentifier(document, kPinePhone); }
    // A single record holding one field.
    void applyField(const std::string& path, json value) {
        json record = {{"deviceIdentifier", kPinePhone}};
        setPath(record, path, std::move(value));
        apply(record);
    }

    LogCapture log;
    ScopedDeviceRoot root_;
    TempDir bundle_;
    std::filesystem::path previousBundle_;
    std::unique_ptr<deviceBase> db;
};

TEST_F(DatabaseRecords, MissingResourceLeavesOnlyTheMachinesOwnFactsAndLogs) {
    // With no database, the whole property map equals the machine's own properties, computed from
    // the same root.
    EXPECT_EQ(db->deviceString(), deviceBase::machineProperties(host::machineFacts()));
    EXPECT_EQ(db->getPropertyValue("deviceModel"), kPinePhoneOwnModel);
    EXPECT_TRUE(log.contains("No matching device found for identifier: " + kPinePhone));
    // The identity properties are written only when a record applies.
    EXPECT_FALSE(db->getPropertyValue("deviceString"));
    EXPECT_FALSE(db->getPropertyValue("deviceId"));
}

TEST_F(DatabaseRecords, EveryKeyPathFillsItsProperty) {
    // Every path gets a distinct "v" plus its index, so a property filled from the wrong path
    // shows up. Two fields are then overwritten with values that parse, because they are converted
    // rather than copied.
    json record = {{"deviceIdentifier", kPinePhone}};
    int i = 0;
    for (const auto& [path, key] : kKeyPaths) setPath(record, path, "v" + std::to_string(i++));
    setPath(record, "device.releaseDate", "2020-01-31");
    // 2 is the reading shown as "Supported, visual".
    setPath(record, "os.AI", 2);
    apply(record);
    i = 0;
    for (const auto& [path, key] : kKeyPaths) {
        // released is checked only for presence, because its text depends on locale and time zone;
        // the release-date test covers it.
        const std::string expected = std::string(key) == "released"  ? std::string()
                                     : std::string(key) == "aiCap" ? std::string("Supported, visual")
                                                                   : "v" + std::to_string(i);
        ++i;
        if (expected.empty()) {
            EXPECT_TRUE(db->getPropertyValue(key)) << path;
            continue;
        }
        EXPECT_EQ(db->getPropertyValue(key), expected) << path;
    }
    // The 59 paths plus the two identity properties that applying a record adds.
    EXPECT_EQ(db->deviceString().size(), std::size(kKeyPaths) + 2) << "59 fields plus deviceString and deviceId";
}

TEST_F(DatabaseRecords, TextRenderingIsTheValuesDescription) {
    struct Case {
        const char* name;
        json value;
        std::string expected;
    } cases[] = {
        {"string unchanged", "A64 (Allwinner)", "A64 (Allwinner)"},
        {"empty string stays empty", "", ""},
        {"fraction", 146.7, "146.7"},
        {"integer", 6, "6"},
        {"integral float", 6.0, "6"},
        {"negative fraction", -2.5, "-2.5"},
        {"shortest round trip", 0.1, "0.1"},
        {"large unsigned", 18446744073709551615ull, "18446744073709551615"},
        {"negative integer", -40, "-40"},
        {"true", true, "1"},
        {"false", false, "0"},
        {"null keeps the previous text", nullptr, "previous"},
        {"array keeps the previous text", json::array({1, 2}), "previous"},
        {"object keeps the previous text", json::object({{"a", 1}}), "previous"},
    };
    for (const auto& c : cases) {
        // Each case first seeds "previous", so a value with no text rendering shows that it leaves
        // the earlier text in place. true and false render as "1" and "0", and 6.0 renders as "6".
        applyField("cpu.speed", "previous");
        applyField("cpu.speed", c.value);
        EXPECT_EQ(db->getPropertyValue("cpuSpeed"), c.expected) << c.name;
    }
}

TEST_F(DatabaseRecords, AICapabilityByIntegerReading) {
    struct Case {
        const char* name;
        json value;
        std::optional<std::string> expected; // nothing: stays absent
    } cases[] = {
        {"zero", 0, "Not supported"},
        {"string one", "1", "Supported"},
        {"number two", 2, "Supported, visual"},
        {"leading integer of a string", " 2 cores", "Supported, visual"},
        {"string without digits reads 0", "none", "Not supported"},
        {"integral part of a number", 1.9, "Supported"},
        {"true", true, "Supported"},
        {"false", false, "Not supported"},
        {"three", 3, std::nullopt},
        {"minus one", -1, std::nullopt},
        {"null", nullptr, std::nullopt},
        {"array", json::array({1}), std::nullopt},
        {"object", json::object(), std::nullopt},
        {"enormous number", 1e300, std::nullopt},
        {"enormous unsigned", 18446744073709551615ull, std::nullopt},
        {"overflowing string", "99999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        // A fresh object for each case, because an unknown reading keeps the earlier text and
        // cases that expect absence need nothing set before them. Strings read their leading
        // integer after spaces, numbers are truncated, and anything outside 0 to 2 or overflowing
        // changes nothing.
        db = std::make_unique<deviceBase>(deviceBase::OfflineTag{});
        applyField("os.AI", c.value);
        EXPECT_EQ(db->getPropertyValue("aiCap"), c.expected) << c.name;
    }
    // Once 1 has given "Supported", 7 is not a known reading and leaves that text.
    applyField("os.AI", 1);
    applyField("os.AI", 7);
    EXPECT_EQ(db->getPropertyValue("aiCap"), "Supported") << "an unknown reading keeps the earlier text";
}

TEST_F(DatabaseRecords, ReleaseDateInTheUsersMediumStyle) {
    // Locale and time zone are pinned so the medium style is the en_US form. The caller's LC_ALL
    // is saved so it can be restored after the cases.
    const char* oldLocale = std::getenv("LC_ALL");
    const std::optional<std::string> savedLocale = oldLocale ? std::optional<std::string>(oldLocale) : std::nullopt;
    setenv("LC_ALL", "en_US.UTF-8", 1);
    setenv("TZ", "America/New_York", 1);
    struct Case {
        const char* name;
        json value;
        std::string expected;
        std::string logged; // empty: nothing logged
    } cases[] = {
        {"date", "2021-09-24", "Sep 24, 2021", ""},
        {"other field order", "24.09.2021", "previous", "Failed to parse release date: 24.09.2021"},
        {"number", 20210924, "previous", "Failed to parse release date: 20210924"},
        {"null", nullptr, "previous", "Failed to parse release date: <null>"},
        {"array", json::array({2021, 9, 24}), "previous", "Failed to parse release date: [2021,9,24]"},
        {"impossible day", "2021-02-30", "previous", "Failed to parse release date: 2021-02-30"},
    };
    for (const auto& c : cases) {
        // Seed the property with a date that parses, so that "previous" means Jan 1, 2000.
        applyField("device.releaseDate", "2000-01-01");
        // Cleared after seeding, so any failure counted belongs to the case's own value.
        log.clear();
        applyField("device.releaseDate", c.value);
        // "previous" means the seeded date's text survived the failed parse. The log line carries
        // the value's JSON text, for example "<null>" or "[2021,9,24]".
        const auto expected = c.expected == "previous" ? std::string("Jan 1, 2000") : c.expected;
        EXPECT_EQ(db->getPropertyValue("released"), expected) << c.name;
        if (c.logged.empty()) {
            EXPECT_EQ(log.countContaining("Failed to parse release date"), 0u) << c.name;
        } else {
            EXPECT_TRUE(log.contains(c.logged)) << c.name;
        }
    }
    if (savedLocale) setenv("LC_ALL", savedLocale->c_str(), 1);
    else unsetenv("LC_ALL");
    unsetenv("TZ");
}

TEST_F(DatabaseRecords, KeyPathWalk) {
    // Covers present values, an explicit null, nesting, members that are not objects, and empty
    // member names.
    const json dictionary = {
        {"cpu", {{"type", "A64"}, {"speed", nullptr}, {"inner", {{"deep", 3}}}}},
        {"gpu", "Mali-400 MP2"},
        {"display", 5},
        {"", {{"", "empty names"}}},
    };
    struct Case {
        const char* path;
        std::optional<json> expected;
    } cases[] = {
        {"cpu.type", json("A64")},
        {"cpu.speed", json(nullptr)},
        {"cpu.inner.deep", json(3)},
        {"cpu", dictionary["cpu"]},
        {"gpu.type", std::nullopt},
        {"display.size", std::nullopt},
        {"cpu.missing", std::nullopt},
        {"missing.type", std::nullopt},
        {"cpu.type.more", std::nullopt},
        {".", json("empty names")},
    };
    // The walk returns a pointer into the dictionary, or null for a missing member. A member
    // holding null gives a non-null pointer to a null value, as "cpu.speed" expects. Stepping into
    // a string or number, as in "gpu.type" or "cpu.type.more", gives null. "." splits into two
    // empty names.
    for (const auto& c : cases) {
        const json* value = deviceBase::valueForKeyPath_inDictionary(c.path, dictionary);
        ASSERT_EQ(value != nullptr, c.expected.has_value()) << c.path;
        if (value) {
            EXPECT_EQ(*value, *c.expected) << c.path;
        }
    }
    // An array at the root has no named members, so even a one-component path misses.
    EXPECT_EQ(deviceBase::valueForKeyPath_inDictionary("a", json::array()), nullptr);
}

TEST_F(DatabaseRecords, DocumentFormsAndMatching) {
    struct Case {
        const char* name;
        json document;
        std::optional<std::string> model; // deviceModel afterwards; nothing: no record applied (the machine's own)
    } cases[] = {
        {"single record of another device", {{"deviceIdentifier", "Tavrin_iPhone14,2"}, {"device", {{"model", "single"}}}}, "single"},
        {"single record with a null identifier", {{"deviceIdentifier", nullptr}, {"device", {{"model", "null id"}}}}, "null id"},
        {"both members: the top level is the record",
         {{"deviceIdentifier", "x"}, {"device", {{"model", "top"}}},
          {"devices", {{{"deviceIdentifier", kPinePhone}, {"device", {{"model", "inner"}}}}}}},
         "top"},
        {"catalogue: first match wins",
         {{"devices",
           {{{"deviceIdentifier", "Tavrin_x86_64"}, {"device", {{"model", "other"}}}},
            "not a record",
            {{"deviceIdentifier", 12}},
            {{"deviceIdentifier", "tavrin_pine64,pinephone-1.2"}, {"device", {{"model", "wrong case"}}}},
            {{"deviceIdentifier", kPinePhone}, {"device", {{"model", "first"}}}},
            {{"deviceIdentifier", kPinePhone}, {"device", {{"model", "second"}}}}}}},
         "first"},
        {"catalogue of other devices only", {{"devices", {{{"deviceIdentifier", "Tavrin_x86_64"}}}}}, std::nullopt},
        {"devices is not an array", {{"devices", {{"deviceIdentifier", kPinePhone}}}}, std::nullopt},
        {"neither form", {{"records", json::array()}}, std::nullopt},
        {"top level is an array", json::array({{{"deviceIdentifier", kPinePhone}}}), std::nullopt},
        {"top level is a string", "Tavrin", std::nullopt},
        {"null", nullptr, std::nullopt},
    };
    // A fresh object and a cleared log for each case. A top-level deviceIdentifier makes the
    // document one record, applied whatever its identifier, even null. Catalogue entries that are
    // not objects, or whose identifier is not a string, are skipped. Matching is case-sensitive
    // and the first match wins. devices must be an array.
    for (const auto& c : cases) {
        db = std::make_unique<deviceBase>(deviceBase::OfflineTag{});
        log.clear();
        apply(c.document);
        // Where nothing applies, deviceModel stays the machine's own, and in exactly those cases
        // the miss is logged.
        EXPECT_EQ(db->getPropertyValue("deviceModel"), c.model.value_or(kPinePhoneOwnModel)) << c.name;
        EXPECT_EQ(log.contains("No matching device found for identifier: " + kPinePhone), !c.model) << c.name;
        if (!c.model) {
            EXPECT_FALSE(db->getPropertyValue("deviceString")) << c.name;
        }
    }
}

TEST_F(DatabaseRecords, MissingFieldNeverRemovesAProperty) {
    // The second record lacks cpu.type, yet the earlier value survives, and a field that no record
    // gave stays absent.
    applyField("cpu.type", "A64");
    apply({{"deviceIdentifier", kPinePhone}, {"cpu", {{"speed", 1152}}}});
    EXPECT_EQ(db->getPropertyValue("cpuType"), "A64");
    EXPECT_EQ(db->getPropertyValue("cpuSpeed"), "1152");
    EXPECT_FALSE(db->getPropertyValue("gpuType"));
}

TEST_F(DatabaseRecords, IdentityPropertiesAreWrittenLastAndCannotBeOverridden) {
    // The record's own deviceString and deviceId fields are overwritten after the record is
    // applied.
    apply({{"deviceIdentifier", kPinePhone}, {"deviceString", "fake"}, {"deviceId", "fake"}, {"device", {{"model", "m"}}}});
    // deviceString is the fixture's compatible string; deviceId is its model text.
    EXPECT_EQ(db->getPropertyValue("deviceString"), "pine64,pinephone-1.2");
    EXPECT_EQ(db->getPropertyValue("deviceId"), "Pine64 PinePhone (1.2)");

    // A second root, for a machine described through DMI. The class fixture's root returns when vm
    // goes out of scope.
    ScopedDeviceRoot vm(testsupport::deviceFixture("qemu-vm"));
    deviceBase machine{deviceBase::OfflineTag{}};
    // Single-record form, so it applies despite the "x" identifier.
    machine.populateDeviceStringWithJSON_forDeviceIdentifier({{"deviceIdentifier", "x"}}, "x");
    // The DMI vendor and product, joined by a comma.
    EXPECT_EQ(machine.getPropertyValue("deviceString"), "QEMU,Standard PC (Q35 + ICH9, 2009)");
    EXPECT_FALSE(machine.getPropertyValue("deviceId")) << "a machine without a model has no deviceId";
}

TEST_F(DatabaseRecords, GarbledResourceReadsAsNoDatabase) {
    // A truncated document, bytes that are not UTF-8, an empty file, and 100000 nested brackets.
    // Each must read as no database, and construction then behaves as if the resource were
    // missing.
    for (const std::string& garbled : std::vector<std::string>{"{\"devices\": [", "\xFF\xFE", "", std::string(100000, '[')}) {
        bundle_.write("deviceData.json", garbled);
        log.clear();
        EXPECT_FALSE(deviceBase::JSONFromFile());
        deviceBase fresh{deviceBase::OfflineTag{}};
        EXPECT_FALSE(fresh.getPropertyValue("deviceString"));
        EXPECT_EQ(fresh.getPropertyValue("deviceModel"), kPinePhoneOwnModel);
        EXPECT_TRUE(log.contains("No matching device found for identifier: " + kPinePhone));
    }
    // A valid catalogue in the same bundle is read at construction and applied, which shows the
    // failures above came from the file contents.
    bundle_.write("deviceData.json", R"({"devices": [{"deviceIdentifier": ")" + kPinePhone + R"(", "cpu": {"type": "A64"}}]})");
    deviceBase fresh{deviceBase::OfflineTag{}};
    EXPECT_EQ(fresh.getPropertyValue("cpuType"), "A64");
}

// The database in the build tree's bundle: well formed, one record per identifier, and one for every device this
// project keeps a capture of.
TEST(ShippedDatabase, RecordsAreWellFormedAndCoverTheCapturedDevices) {
    // Reads the build tree's main bundle. The fixture's temporary bundle does not apply to this
    // plain test.
    const auto path = NSBundle::mainBundle().pathForResource("deviceData", "json");
    ASSERT_TRUE(path);
    auto database = deviceBase::JSONFromFile();
    ASSERT_TRUE(database);
    ASSERT_TRUE(database->contains("devices"));
    const auto& devices = (*database)["devices"];
    ASSERT_TRUE(devices.is_array());
    std::set<std::string> identifiers;
    for (const auto& record : devices) {
        ASSERT_TRUE(record.is_object());
        ASSERT_TRUE(record["deviceIdentifier"].is_string()) << record.dump();
        const auto id = record["deviceIdentifier"].get<std::string>();
        EXPECT_TRUE(id.starts_with("Tavrin_")) << id;
        // insert's second member is false when the identifier was already present, which reports a
        // duplicate.
        EXPECT_TRUE(identifiers.insert(id).second) << "duplicate " << id;
        EXPECT_TRUE(deviceBase::valueForKeyPath_inDictionary("device.model", record)) << id;
        const auto* ai = deviceBase::valueForKeyPath_inDictionary("os.AI", record);
        if (ai) {
            // os.AI must be an integer from 0 to 2, the readings the loader turns into text.
            EXPECT_TRUE(ai->is_number_integer() && *ai >= 0 && *ai <= 2) << id;
        }
    }
    // The captured devices' identifiers, plus the two architecture records used as fallbacks.
    for (const char* required :
         {"Tavrin_iPhone10,1", "Tavrin_iPhone14,2", "Tavrin_iPhone17,1", "Tavrin_pine64,pinephone-1.2",
          "Tavrin_pine64,pinephone-pro", "Tavrin_purism,librem5r4", "Tavrin_raspberrypi,4-model-b",
          "Tavrin_raspberrypi,5-model-b", "Tavrin_LENOVO,20S0CTO1WW", "Tavrin_LENOVO,20XW003FUS",
          "Tavrin_LENOVO,20L50000IX", "Tavrin_QEMU,Standard PC (Q35 + ICH9, 2009)",
          "Tavrin_QEMU,Standard PC (i440FX + PIIX, 1996)", "Tavrin_x86_64", "Tavrin_aarch64"})
        EXPECT_TRUE(identifiers.count(required)) << required;

    // Every record applies without a date failure, and the fixture devices find theirs.
    LogCapture log;
    // Each fixture must find its own record at construction, so no miss is logged. Then every
    // record is applied under "any". Each is a single record, so each applies and its release date
    // is parsed.
    for (const char* device : {"pinephone", "thinkpad-t14", "dell-xps13", "qemu-vm"}) {
        ScopedDeviceRoot root(testsupport::deviceFixture(device));
        deviceBase db{deviceBase::OfflineTag{}};
        EXPECT_TRUE(db.getPropertyValue("deviceModel")) << device;
        for (const auto& record : devices) db.populateDeviceStringWithJSON_forDeviceIdentifier(record, "any");
    }
    // Counted over all fixtures and all records together.
    EXPECT_EQ(log.countContaining("Failed to parse release date"), 0u);
    EXPECT_EQ(log.countContaining("No matching device found"), 0u);
}

} // namespace
