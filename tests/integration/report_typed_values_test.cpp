// The typed JSON report, its schema and the OpenMetrics output over every captured device, checked by Debian's
// python3 with python3-jsonschema and python3-prometheus-client (tests/support/report_checks.py), and tavrin diff
// on pairs of captured devices and on a device against itself with planted changes.
#include "ProcessRunner.h"
#include "ReportFormats.h"
#include "TestSupport.h"

#include "foundation/NSBundle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;
using testsupport::ProcessResult;
using testsupport::readFile;

// Debian's interpreter, which has the Debian modules whatever python3 comes first on the path.
constexpr const char* kPython = "/usr/bin/python3";

fs::path checksScript() { return fs::path(TAVRIN_SOURCE_DIR) / "tests" / "support" / "report_checks.py"; }
// The schema under test is the copy beside the built program, not the one in the source tree;
// SchemaOptionWritesTheInstalledSchema checks that the two stay byte for byte the same.
fs::path bundledSchema() { return testsupport::binaryDir() / "resources" / "report.schema.json"; }

std::vector<std::string> capturedDevices() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(testsupport::fixturesDir() / "devices")) {
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives entries in no set order, so the sort keeps the order of runs, of
    // the validate arguments and of failure messages the same on every machine.
    std::sort(names.begin(), names.end());
    return names;
}

class ReportTypedValues : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::isolateUserFiles();
        // The caches and settings of the runs live in the test's own folder.
        environment = {{"XDG_CONFIG_HOME", (home.path() / "config").string()},
                       {"XDG_CACHE_HOME", (home.path() / "cache").string()},
                       {"HOME", home.path().string()},
                       {"LANG", "C.UTF-8"},
                       {"TZ", "UTC"}};
    }

    // Each entry of extra is added to a copy of the SetUp environment, replacing a variable of the
    // same name, so the shared environment stays unchanged for later calls in the same test.
    ProcessResult tavrin(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& extra = {}) {
        auto env = environment;
        for (const auto& [name, value] : extra) env[name] = value;
        return testsupport::runProgram("tavrin", arguments, env);
    }

    // The extra variables pass straight through to tavrin; this is how the locale test gives each
    // run its own LANG, LC_* and TZ.
    ProcessResult report(const fs::path& root, const std::string& format,
                         const std::map<std::string, std::string>& extra = {}) {
        return tavrin({"report", "--offline", "--format", format, "--device-root", root.string()}, extra);
    }

    // The report of a device root written to the test's folder.
    fs::path savedReport(const fs::path& root, const std::string& name, const std::string& format = "json") {
        // EXPECT instead of ASSERT because gtest's ASSERT macros only work in functions returning
        // void; a failed run still leaves a file, and the check that reads it fails with its own
        // message.
        const auto run = report(root, format);
        EXPECT_EQ(run.status, 0) << name << ": " << run.err;
        // The file is named from name and format alone, so a second call with the same pair
        // overwrites it, and OpenMetricsOfEveryDeviceParsesAndAgreesWithTheJSON finds
        // thinkpad-t14.openmetrics by that rule after its loop.
        const auto file = home.path() / (name + "." + format);
        std::ofstream(file, std::ios::binary) << run.out;
        return file;
    }

    // The script's first argument is a subcommand (validate, wrong-types, key-table, metrics);
    // PYTHONDONTWRITEBYTECODE keeps Python from writing .pyc files beside the script in the source
    // tree, and none of the SetUp variables are passed here.
    ProcessResult check(const std::vector<std::string>& arguments) {
        std::vector<std::string> all = {checksScript().string()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return testsupport::runProgram(kPython, all, {{"PYTHONDONTWRITEBYTECODE", "1"}});
    }

    // One temporary folder per test, holding the config, cache and home of every run and each
    // saved report or edited schema.
    testsupport::TempDir home;
    std::map<std::string, std::string> environment;
};

// What must not depend on the locale or the time zone: everything but the display texts.
json typedPart(const json& report) {
    // Works on a copy and removes the version, each row's label, value and section, and each
    // page's title, leaving ids, keys and typed data; erasing a key that is absent removes
    // nothing, so rows without a section are fine.
    json typed = report;
    const auto strip = [](json& rows) {
        for (auto& row : rows) {
            row.erase("label");
            row.erase("value");
            row.erase("section");
        }
    };
    typed.erase("version");
    strip(typed["overview"]);
    for (auto& page : typed["pages"]) {
        page.erase("title");
        strip(page["rows"]);
    }
    return typed;
}

TEST_F(ReportTypedValues, EveryCapturedDeviceValidatesAgainstTheInstalledSchema) {
    std::vector<std::string> arguments = {"validate", bundledSchema().string()};
    for (const auto& device : capturedDevices())
        arguments.push_back(savedReport(testsupport::deviceFixture(device), device).string());
    // Two leading arguments plus at least five devices, so an empty or thinned-out fixtures folder
    // can't pass the test with nothing to validate.
    ASSERT_GE(arguments.size(), 7u);
    const auto run = check(arguments);
    // The script's exit status carries the verdict; its output is only printed when it fails.
    EXPECT_EQ(run.status, 0) << run.out << run.err;
}

// The keys, labels and display values of every captured device as they were before typed values came
// (tests/fixtures/report/display-rows.json): each of those rows is still there, in its order on its page, unchanged;
// rows added since may stand between them.
TEST_F(ReportTypedValues, OldKeysLabelsAndDisplayValuesStayForEveryCapturedDevice) {
    // The file maps each device name to its pages, each with a title and rows stored as [key,
    // label, value] arrays, the shape the search below builds from the current rows.
    const auto released = json::parse(readFile(testsupport::fixturesDir() / "report" / "display-rows.json"));
    ASSERT_GE(released.size(), 7u);
    for (const auto& [device, pages] : released.items()) {
        const auto run = report(testsupport::deviceFixture(device), "json");
        ASSERT_EQ(run.status, 0) << device << ": " << run.err;
        const auto now = json::parse(run.out);
        // The report keeps the overview apart from its pages, so it is wrapped as a first page
        // titled Overview to line up with the recorded list; the page count must then match
        // exactly.
        std::vector<json> nowPages = {json{{"title", "Overview"}, {"rows", now["overview"]}}};
        for (const auto& page : now["pages"]) nowPages.push_back(page);
        ASSERT_EQ(nowPages.size(), pages.size()) << device;
        for (size_t p = 0; p < pages.size(); ++p) {
            EXPECT_EQ(nowPages[p]["title"], pages[p]["title"]) << device;
            const auto& rows = nowPages[p]["rows"];
            size_t at = 0;
            for (const auto& old : pages[p]["rows"]) {
                // at only moves forward: each recorded row is searched from just after the
                // previous match, so recorded rows must keep their relative order while new rows
                // between them are skipped; recorded [A, C] against current [A, B, C] matches A at
                // 0, skips B and matches C at 2.
                while (at < rows.size() && json::array({rows[at]["key"], rows[at]["label"], rows[at]["value"]}) != old)
                    ++at;
                EXPECT_LT(at, rows.size())
                    << device << ", page " << pages[p]["title"] << ": " << old.dump() << " is gone or changed";
                // Stepping past the match means a recorded row listed twice needs its own later
                // copy; once a row is missing, at stays at the end and every later recorded row of
                // that page is reported as gone too.
                if (at < rows.size()) ++at;
            }
        }
    }
}

TEST_F(ReportTypedValues, TheSchemaEnforcesEachKeysTypeAndKeepsItsTableUntilAMajorStep) {
    const auto wrong = check({"wrong-types", bundledSchema().string()});
    EXPECT_EQ(wrong.status, 0) << wrong.out << wrong.err;
    const auto table = check(
        {"key-table", bundledSchema().string(), (testsupport::fixturesDir() / "report" / "typed-keys.txt").string()});
    EXPECT_EQ(table.status, 0) << table.out << table.err;

    // The table check itself catches a unit changed without a major step.
    std::string changed = readFile(bundledSchema());
    // Plants one change in a copy of the schema: the first hertz unit becomes megahertz while the
    // version stays as it is, which the key table check must reject.
    const auto at = changed.find("\"unit\": \"hertz\"");
    // Without the exact text "unit": "hertz" the test stops here instead of checking a copy that
    // nothing changed.
    ASSERT_NE(at, std::string::npos);
    changed.replace(at, std::string("\"unit\": \"hertz\"").size(), "\"unit\": \"megahertz\"");
    const auto edited = home.write("edited.schema.json", changed);
    const auto caught =
        check({"key-table", edited.string(), (testsupport::fixturesDir() / "report" / "typed-keys.txt").string()});
    EXPECT_EQ(caught.status, 1);
    // The message matters as much as the status, because an uncaught Python error also exits with
    // 1.
    EXPECT_THAT(caught.out, HasSubstr("without a major version step"));

    // The program writes the version the schema describes.
    const auto schema = json::parse(readFile(bundledSchema()));
    EXPECT_EQ(schema["properties"]["schemaVersion"]["default"], std::string(kReportSchemaVersion));
}

TEST_F(ReportTypedValues, SchemaOptionWritesTheInstalledSchema) {
    // --schema needs no device root or format; its output must equal both the built copy and the
    // source copy.
    const auto run = tavrin({"report", "--schema"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, readFile(bundledSchema()));
    EXPECT_EQ(readFile(fs::path(TAVRIN_SOURCE_DIR) / "resources" / "report.schema.json"), run.out);
}

TEST_F(ReportTypedValues, TypedPartIsTheSameUnderEveryLocaleAndTimeZone) {
    // Three settings: the C locale in UTC; German for everything through LC_ALL in a zone with a
    // 45-minute offset; English with German numbers and times in a zone with a half-hour offset.
    const std::map<std::string, std::string> settings[] = {
        {{"LANG", "C"}, {"TZ", "UTC"}},
        {{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "de_DE.UTF-8"}, {"TZ", "Pacific/Chatham"}},
        {{"LANG", "en_US.UTF-8"},
         {"LC_NUMERIC", "de_DE.UTF-8"},
         {"LC_TIME", "de_DE.UTF-8"},
         {"TZ", "America/St_Johns"}},
    };
    for (const auto& device : {"thinkpad-t14", "pinephone", "dell-xps13"}) {
        std::string first;
        for (const auto& setting : settings) {
            const auto run = report(testsupport::deviceFixture(device), "json", setting);
            ASSERT_EQ(run.status, 0) << run.err;
            const std::string typed = typedPart(json::parse(run.out)).dump();
            // The first setting's typed part is the reference; a dumped object is at least {}, so
            // first is only empty before the first run of each device.
            if (first.empty()) first = typed;
            // std::map orders its keys, and LANG sorts before LC_ALL, LC_NUMERIC, LC_TIME and TZ,
            // so the message names the language of the failing setting.
            EXPECT_EQ(typed, first) << device << " under " << setting.begin()->second;
        }
    }
}

TEST_F(ReportTypedValues, TypedValuesAreTheProbesFigures) {
    const auto report = json::parse(readFile(savedReport(testsupport::deviceFixture("thinkpad-t14"), "t14")));
    std::map<std::string, json> data;
    for (const auto& page : report["pages"]) {
        // Only rows under pages are indexed, not the overview; a later row with the same id would
        // overwrite an earlier one.
        for (const auto& row : page["rows"]) data[row["id"].get<std::string>()] = row["data"];
    }
    // Each from the captured device's own numbers (device.json, the power supply, the device record).
    EXPECT_EQ(data["memory.totalStorage"], 250375106560);
    EXPECT_EQ(data["memory.freeStorage"], 131072000000);
    EXPECT_EQ(data["memory.totalRAM"], 17179869184);
    EXPECT_EQ(data["processor.cpuSpeed"], 3421000000);
    EXPECT_EQ(data["processor.totalCores"], 4); // "4 (8 threads)"
    EXPECT_EQ(data["battery.batteryLevel"], 98);
    // Floats are compared exactly: the parsed 4.4 and the literal 4.4 are the same double only if
    // the program writes this shortest decimal form.
    EXPECT_EQ(data["battery.designCapacity"], 4.4);
    EXPECT_EQ(data["battery.currentCapacity"], (json{{"remaining", 4.579}, {"full", 4.635}}));
    EXPECT_EQ(data["battery.batteryVoltageDetect"], 12.229);
    EXPECT_EQ(data["battery.instantAmperage"], -0.395);
    EXPECT_EQ(data["opsystem.activeTime"], 273600);
    EXPECT_EQ(data["camera.frontMaxStill"], (json{{"width", 2592}, {"height", 1944}}));
    EXPECT_EQ(data["device.hasCellular"], false);
    EXPECT_EQ(data["network.ipAddresses.1"], "192.168.132.138");
    // An id missing from the report would also compare equal to nullptr here, because the map's
    // operator[] makes a null json for an absent key.
    EXPECT_EQ(data["network.ipAddresses.3"], nullptr); // "Not Available"
    EXPECT_EQ(data["network.currentWifiSSID"], "HOME5");

    // Caches and disks from the machine's facts: the recorded processor caches (sizes without sharing) and the
    // virtio disk's 536870912 sectors of 512 bytes.
    const auto guest = json::parse(readFile(savedReport(testsupport::deviceFixture("vm-guest-zen5"), "guest")));
    std::map<std::string, json> guestData;
    for (const auto& page : guest["pages"]) {
        for (const auto& row : page["rows"]) guestData[row["id"].get<std::string>()] = row["data"];
    }
    EXPECT_EQ(guestData["processor.cacheL1d"], (json{{"size", 49152}, {"sharedBy", nullptr}}));
    EXPECT_EQ(guestData["processor.cacheL1i"], (json{{"size", 32768}, {"sharedBy", nullptr}}));
    EXPECT_EQ(guestData["processor.cacheL2"], (json{{"size", 1048576}, {"sharedBy", nullptr}}));
    EXPECT_EQ(guestData["processor.cacheL3"], (json{{"size", 532676608}, {"sharedBy", nullptr}}));
    EXPECT_EQ(guestData["memory.disk0"], (json{{"size", 274877906944}, {"kind", "virtio"}, {"model", nullptr}}));
    // count, unlike operator[], inserts nothing, so this shows there is no second disk row.
    EXPECT_EQ(guestData.count("memory.disk1"), 0u);
}

TEST_F(ReportTypedValues, OpenMetricsOfEveryDeviceParsesAndAgreesWithTheJSON) {
    for (const auto& device : capturedDevices()) {
        const auto root = testsupport::deviceFixture(device);
        const auto jsonReport = savedReport(root, device);
        const auto metrics = savedReport(root, device, "openmetrics");
        // One metrics run per device parses the OpenMetrics text and compares it with the JSON
        // report of the same device.
        const auto run = check({"metrics", jsonReport.string(), metrics.string()});
        EXPECT_EQ(run.status, 0) << device << ": " << run.out << run.err;
        const std::string text = readFile(metrics);
        // OpenMetrics text must end with the # EOF line followed by a newline.
        EXPECT_TRUE(text.ends_with("# EOF\n")) << device;
    }
    // Read after the loop: savedReport named the file after the device, so this is the output of
    // thinkpad-t14's pass.
    const std::string t14 = readFile(home.path() / "thinkpad-t14.openmetrics");
    EXPECT_THAT(t14,
                HasSubstr("tavrin_battery_level_percent{model=\"ThinkPad T14 Gen 1 (Intel)\",page=\"battery\"} 98\n"));
    // In OpenMetrics a UNIT line requires the metric name to end in that unit, as _bytes does
    // here.
    EXPECT_THAT(t14, HasSubstr("# UNIT tavrin_memory_total_bytes bytes\n"));
    EXPECT_THAT(t14, HasSubstr("os_version=\"22.04 (jammy)\""));
}

TEST_F(ReportTypedValues, RedactionHidesTheTypedValuesToo) {
    // --redact with JSON: none of the four identifying strings may appear anywhere in the output,
    // typed data included.
    const auto run = tavrin({"report", "--offline", "--redact", "--format", "json", "--device-root",
                             testsupport::deviceFixture("thinkpad-t14").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* identity : {"192.168.132.138", "2001:4454:65c:ed00::1", "HOME5", "64:d1:54:68:93:ae"})
        EXPECT_THAT(run.out, ::testing::Not(HasSubstr(identity))) << identity;
    const auto metrics = tavrin({"report", "--offline", "--redact", "--format", "openmetrics", "--device-root",
                                 testsupport::deviceFixture("thinkpad-t14").string()});
    EXPECT_THAT(metrics.out, ::testing::Not(HasSubstr("HOME5")));
}

// ---- tavrin diff ----

// A copy of a captured device with the changes planted in its files.
fs::path plantedDevice(const fs::path& into, const std::string& device,
                       const std::vector<std::pair<std::string, std::string>>& files) {
    const auto root = into / (device + "-planted");
    fs::copy(testsupport::deviceFixture(device), root, fs::copy_options::recursive);
    for (const auto& [relative, content] : files) {
        // Whatever sits at the path is removed before writing, so the planted file replaces it;
        // remove on a missing path just returns false.
        fs::remove(root / relative);
        // Parent folders are created so a planted file can go where the copied fixture has no
        // folder.
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative, std::ios::binary) << content;
    }
    return root;
}

// pattern is an ECMAScript regular expression and every match is replaced; a pattern that matches
// nothing returns the text unchanged, so that planted change would then be missing.
std::string replaced(std::string text, const std::string& pattern, const std::string& replacement) {
    return std::regex_replace(text, std::regex(pattern), replacement);
}

TEST_F(ReportTypedValues, DiffOfADeviceAgainstItselfShowsExactlyThePlantedChanges) {
    const auto original = testsupport::deviceFixture("thinkpad-t14");
    // device.json is edited as JSON, not as text, and gets the uptime that matches the planted
    // proc/uptime and a lower free storage.
    const auto deviceJson = [&] {
        auto facts = json::parse(readFile(original / "device.json"));
        facts["systemUptime"] = 400000.0;
        facts["documentsFileSystem"]["free"] = 1000000000;
        return facts.dump();
    }();
    // The planted files fall into stable changes (battery full energy, a new disk, os-release) and
    // volatile ones; only the stable ones show in a default diff.
    const auto planted = plantedDevice(
        home.path(), "thinkpad-t14",
        {// planted: a worn battery, a new system version
         {"sys/class/power_supply/BAT0/energy_full", "41000000\n"},
         // and a new disk
         {"sys/block/nvme0n1/size", "1953525168\n"},
         {"sys/block/nvme0n1/queue/rotational", "0\n"},
         {"sys/block/nvme0n1/device/model", "Samsung SSD 980 PRO 1TB\n"},
         {"etc/os-release",
          replaced(replaced(readFile(original / "etc/os-release"), "VERSION_ID=\"22.04\"", "VERSION_ID=\"24.04\""),
                   "VERSION_CODENAME=jammy", "VERSION_CODENAME=noble")},
         // volatile: battery level and charge, uptime, free storage and memory
         {"sys/class/power_supply/BAT0/capacity", "50\n"},
         {"sys/class/power_supply/BAT0/energy_now", "40000000\n"},
         {"proc/uptime", "400000.10 3000000.00\n"},
         {"proc/meminfo",
          replaced(readFile(original / "proc/meminfo"), "MemFree:[ ]+[0-9]+ kB", "MemFree: 4194304 kB")},
         {"device.json", deviceJson}});
    // Both reports come from the same program and environment, so every difference comes from the
    // planted files.
    const auto before = savedReport(original, "before");
    const auto after = savedReport(planted, "after");

    // A report compared with itself gives status 0 and no output at all.
    const auto same = tavrin({"diff", before.string(), before.string()});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, "");

    const auto text = tavrin({"diff", before.string(), after.string()});
    // Status 1 means differences were found; unreadable input gives 2, as
    // DiffOfTwoCapturedDevicesAndOfBadInput checks.
    EXPECT_EQ(text.status, 1) << text.err;
    // Rows are grouped under page titles, ~ marks a changed row and + an added one, with U+2192
    // between old and new; the disk is 1953525168 × 512 = 1000204886016 bytes, which divided by
    // 1024³ shows as 931.51 GB.
    EXPECT_EQ(text.out, "Overview\n"
                        "  ~ Operating System  Ubuntu 22.04 \u2192 Ubuntu 24.04\n"
                        "Memory\n"
                        "  + Disk  Samsung SSD 980 PRO 1TB (931.51 GB, NVMe)\n"
                        "Battery\n"
                        "  ~ Wear Level  0.00 % \u2192 13.73 %\n"
                        "Operating System\n"
                        "  ~ Version  22.04 (jammy) \u2192 24.04 (noble)\n");

    const auto structured = tavrin({"diff", "--format", "json", before.string(), after.string()});
    EXPECT_EQ(structured.status, 1);
    const auto changes = json::parse(structured.out);
    EXPECT_EQ(changes["equal"], false);
    std::vector<std::string> ids;
    for (const auto& page : changes["pages"]) {
        for (const auto& row : page["rows"]) ids.push_back(row["id"]);
    }
    // The ids come in page order: overview, memory, battery, operating system.
    EXPECT_EQ(ids, (std::vector<std::string>{"overview.systemVersion", "memory.disk0", "battery.wearLevel",
                                             "opsystem.opSystemVersion"}));
    // The new disk's typed value is the planted sectors and model, the kind its name gives.
    EXPECT_EQ(changes["pages"][1]["rows"][0]["change"], "added");
    EXPECT_EQ(changes["pages"][1]["rows"][0]["new"]["data"],
              (json{{"size", 1953525168ll * 512}, {"kind", "NVMe"}, {"model", "Samsung SSD 980 PRO 1TB"}}));
    EXPECT_EQ(changes["pages"][2]["rows"][0]["new"]["data"], 13.73);
    EXPECT_EQ(changes["pages"][2]["rows"][0]["old"]["data"], 0.0);

    // With --all the volatile rows come too.
    const auto all = tavrin({"diff", "--all", before.string(), after.string()});
    EXPECT_EQ(all.status, 1);
    for (const char* row : {"Level  98 % \u2192 50 %", "Available Storage", "Uptime", "Current Capacity"})
        EXPECT_THAT(all.out, HasSubstr(row));
}

TEST_F(ReportTypedValues, DiffOfTwoCapturedDevicesAndOfBadInput) {
    // Two different devices: the model and processor rows show as changes, while the volatile rows
    // that also differ stay hidden.
    const auto phone = savedReport(testsupport::deviceFixture("pinephone"), "phone");
    const auto laptop = savedReport(testsupport::deviceFixture("thinkpad-t14"), "laptop");
    const auto run = tavrin({"diff", phone.string(), laptop.string()});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_THAT(run.out, HasSubstr("  ~ Device  PinePhone (1.2) \u2192 ThinkPad T14 Gen 1 (Intel)\n"));
    EXPECT_THAT(run.out, HasSubstr("  ~ CPU  Allwinner A64 \u2192 Intel Core i5-10210U"));
    // Volatile rows differ between the two as well, and stay out.
    for (const char* hidden : {"Uptime", "Available RAM", "  ~ Level", "Wi-Fi (IPv4)", "SSID"})
        EXPECT_THAT(run.out, ::testing::Not(HasSubstr(hidden))) << hidden;

    // Three kinds of bad input: truncated JSON, valid JSON that is an array and not a report
    // object, and a file that does not exist.
    const auto garbled = home.write("garbled.json", "{\"overview\": [");
    const auto notReport = home.write("array.json", "[1, 2]");
    for (const auto& bad : {garbled, notReport, home.path() / "missing.json"}) {
        // Each must give status 2, nothing on standard output, and an error naming the file.
        const auto failed = tavrin({"diff", phone.string(), bad.string()});
        EXPECT_EQ(failed.status, 2) << bad;
        EXPECT_EQ(failed.out, "") << bad;
        EXPECT_THAT(failed.err, HasSubstr(bad.filename().string())) << bad;
    }
}

} // namespace
