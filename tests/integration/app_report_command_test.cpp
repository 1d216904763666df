// The built "tavrin" program end to end: "tavrin report" in every format against the captured PinePhone and a
// loopback HTTPS update server, the HTML variants against golden files, the user defaults left untouched, and the
// errors for wrong options and a missing device root.
//
// To rewrite the golden files after a deliberate change: TAVRIN_UPDATE_GOLDEN=1 ctest -R AppReportCommand
#include "HttpsTestServer.h"
#include "ProcessRunner.h"
#include "TestSupport.h"

#include "foundation/NSBundle.h"

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using testsupport::readFile;

using nlohmann::json;
using testsupport::HttpsTestServer;

using testsupport::ProcessResult;

// Standard output goes to standardOutput when given.
ProcessResult runTavrin(const std::vector<std::string>& arguments,
                        const std::map<std::string, std::string>& environment,
                        const std::filesystem::path& standardOutput = {}) {
    // With an empty path the program's standard output comes back in the result's out field, which
    // most tests below compare; WrongOptionsAndMissingDeviceRoot passes /dev/full here to make
    // every write fail.
    return testsupport::runProgram("tavrin", arguments, environment, standardOutput);
}

// A complete record for the PinePhone, so that every property comes from the answer and none from the bundled
// database, whose contents may change.
json answerRecord() {
    // The model "PinePhone (served)" marks values that came from this answer rather than the
    // bundled database, and the cellular capabilities text carries <, >, & and double quotes so
    // that HtmlVariantsMatchTheirGoldenFiles can check how the report escapes them.
    return json::parse(R"json({
      "deviceIdentifier": "Tavrin_pine64,pinephone-1.2",
      "device": {"model": "PinePhone (served)", "releaseDate": "2020-01-10",
                 "dimensions": {"width": "76.6", "height": "160.5", "depth": "9.2"}, "weight": "185",
                 "connector": "USB-C", "simCard": "Micro-SIM", "waterResistance": "No"},
      "cpu": {"type": "Allwinner A64", "speed": "1152", "instructionSet": "ARMv8-A", "microarchitecture": "Cortex-A53",
              "size": "40 nm", "manufacturer": "Allwinner", "coProcessor": "None", "coreCount": 4,
              "neuralEngine": "No", "neuralCores": "0"},
      "gpu": {"type": "Mali-400 MP2", "cores": 2, "speed": "500"},
      "cameras": {"back": {"megapixels": "5", "aperture": "f/2.8", "maxVideoResolution": "1080p", "maxFps": "30 fps",
                           "opticalImageStabilization": "No"},
                  "front": {"megapixels": "2", "aperture": "f/2.8", "maxVideoResolution": "720p", "maxFps": "30 fps",
                            "opticalImageStabilization": "No"}},
      "power": {"batteryVoltage": "3.8", "batteryCapacity": "3000"},
      "connectivity": {"wifi": {"type": "802.11 b/g/n", "controller": "RTL8723CS"},
                       "bluetooth": {"version": "4.0", "controller": "RTL8723CS", "smartBluetooth": "Yes"},
                       "gps": "Yes", "nfc": "No", "forceTouch": "No"},
      "cellular": {"capabilities": "LTE Cat 4 <fast> & \"wide\"", "baseband": "Quectel EG25-G"},
      "os": {"initial": "1.0", "max": "n/a", "AI": 0},
      "generic": {"iosstate": "Community"},
      "display": {"size": "5.95 inches", "resolution": {"horizontal": 720, "vertical": 1440}, "aspectRatio": "18:9",
                  "contrastRatio": "1000:1", "brightness": "400", "technology": "IPS LCD", "refreshRate": "60 Hz",
                  "ppi": 268, "colorGamut": "sRGB"}
    })json");
}

// Each test gets a fresh home, a running HTTPS server that serves answerRecord(), and a settings
// file pointing the program at that server; the locale and time zone are pinned so that golden
// files and measures such as inches come out the same on every machine.
class AppReportCommand : public ::testing::Test {
protected:
    testsupport::TempDir home;
    // Counts the requests it receives; HtmlVariantsMatchTheirGoldenFiles expects one per run of
    // the program.
    HttpsTestServer server;
    std::map<std::string, std::string> environment;
    // Where the program keeps its user defaults under the XDG_CONFIG_HOME set below; tests check
    // that this file stays absent or keeps its bytes.
    std::filesystem::path defaultsFile;

    // The server is started before the settings are written, because the settings name its
    // hostAndPort() and caFile().
    void SetUp() override {
        server.setResponse(HttpsTestServer::Response::withBody(answerRecord().dump()));
        server.start();
        const auto config = home.path() / "config";
        home.write(
            "config/tavrin/Settings.json",
            json{{"updateHost", server.hostAndPort()},
                 {"caFile", server.caFile().string()},
                 {"requestTimeout", 20},
                 {"launchRefreshSeconds", 60}} // the answer is what these cases check, not the deadline
                .dump());
        defaultsFile = config / "tavrin" / "UserDefaults.json";
        // en_US.UTF-8 gives US measures (TextReportForAPerson expects inches), and UTC keeps any
        // times in the output independent of the host's zone.
        environment = {{"XDG_CONFIG_HOME", config.string()},
                       {"HOME", home.path().string()},
                       {"XDG_DOCUMENTS_DIR", (home.path() / "Documents").string()},
                       {"LC_ALL", "en_US.UTF-8"},
                       {"LANG", "en_US.UTF-8"},
                       {"TZ", "UTC"}};
    }

    // Takes the arguments by value so that the caller's vector is untouched; report({"--format",
    // "text"}) runs "tavrin report --format text --device-root <pinephone fixture>".
    ProcessResult report(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "report");
        arguments.push_back("--device-root");
        arguments.push_back(testsupport::deviceFixture("pinephone").string());
        return runTavrin(arguments, environment);
    }

    // The version texts of the build in the golden files stand as placeholders.
    static std::string withPlaceholders(std::string text) {
        // Only the first occurrence is replaced: if the bundle gave short version 2.1 and build
        // 57, the first "Version 2.1 (57)" becomes "Version @VERSION@" and any later copy stays as
        // it is.
        auto& bundle = NSBundle::mainBundle();
        const std::string version = "Version " + *bundle.objectForInfoDictionaryKey("CFBundleShortVersionString") +
                                    " (" + *bundle.objectForInfoDictionaryKey("CFBundleVersion") + ")";
        if (auto at = text.find(version); at != std::string::npos)
            text.replace(at, version.size(), "Version @VERSION@");
        return text;
    }

    void expectGolden(const std::string& actual, const std::string& name) {
        const auto golden = testsupport::fixturesDir() / "report" / name;
        const std::string normalised = withPlaceholders(actual);
        // Any value, even an empty one, counts as set; the file is then rewritten before the
        // comparison, so that comparison passes against what was just written.
        if (std::getenv("TAVRIN_UPDATE_GOLDEN")) {
            std::filesystem::create_directories(golden.parent_path());
            // Binary mode, so the golden file gets the exact bytes with no line-ending
            // translation.
            std::ofstream(golden, std::ios::binary) << normalised;
        }
        EXPECT_EQ(normalised, readFile(golden)) << "golden file " << golden;
    }
};

TEST_F(AppReportCommand, HtmlVariantsMatchTheirGoldenFiles) {
    // A user who has launched this build three times before.
    std::filesystem::create_directories(defaultsFile.parent_path());
    // The build number stored is this build's own, so the three earlier launches belong to the
    // same build as this run.
    const std::string defaults =
        json{{"launchCount", 3}, {"buildNo", *NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleVersion")}}
            .dump();
    std::ofstream(defaultsFile) << defaults;

    // No format option: the HTML preview, compared with pinephone-preview.html below.
    const auto preview = report({});
    ASSERT_EQ(preview.status, 0) << preview.err;
    const auto mail = report({"--mail", "--format", "html"});
    ASSERT_EQ(mail.status, 0) << mail.err;

    expectGolden(preview.out, "pinephone-preview.html");
    expectGolden(mail.out, "pinephone-mail.html");

    // The launch waited for the answer and applied it.
    EXPECT_THAT(preview.out, HasSubstr("PinePhone (served)"));
    // Two runs, two requests: each launch asked the server for the record.
    EXPECT_EQ(server.requestCount(), 2u);
    ASSERT_TRUE(server.lastRequestPath());
    EXPECT_TRUE(server.lastRequestPath()->starts_with("/tavrinios/?idstr=")) << *server.lastRequestPath();
    // The launch counted in memory only: the mail shows this launch, the file keeps what it had.
    EXPECT_THAT(mail.out, HasSubstr(") / 4</p>"));
    EXPECT_THAT(withPlaceholders(preview.out), HasSubstr("</table><p>Tavrin for iOS Version @VERSION@</p>"));
    EXPECT_EQ(readFile(defaultsFile), defaults);
    // Texts are escaped; the addresses and Wi-Fi identity are left out of the mail only.
    EXPECT_THAT(preview.out, HasSubstr("LTE Cat 4 &lt;fast&gt; &amp; &quot;wide&quot;"));
    // Rows that identify the network are present in the preview but missing from the mail, and the
    // battery debug row is the reverse.
    EXPECT_THAT(preview.out, HasSubstr("<td>Wi-Fi (IPv4)</td>"));
    EXPECT_THAT(mail.out, Not(HasSubstr("<td>Wi-Fi (IPv4)</td>")));
    EXPECT_THAT(mail.out, HasSubstr("<td>Battery Debug Data</td>"));
    EXPECT_THAT(preview.out, Not(HasSubstr("<td>Battery Debug Data</td>")));
}

TEST_F(AppReportCommand, TextReportForAPerson) {
    const auto run = report({"--format", "text"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string& text = run.out;
    EXPECT_TRUE(text.starts_with("Tavrin ")) << text;
    // Pages in catalogue order, under their overview labels.
    size_t at = 0;
    for (const char* page : {"\nOverview\n", "\nDevice\n", "\nProcessor\n", "\nMemory\n", "\nDisplay\n", "\nCamera\n",
                             "\nNetwork\n", "\nBattery\n", "\nOperating System\n"}) {
        const auto found = text.find(page, at);
        ASSERT_NE(found, std::string::npos) << page;
        at = found;
    }
    EXPECT_THAT(text, HasSubstr("    Device                PinePhone (served)\n")) << text;
    // The served width of 76.6 mm divided by 25.4 is 3.0157, printed to two places as 3.02.
    EXPECT_THAT(text, HasSubstr("    Width                 3.02 inches\n")) << "US English measures in inches";
    EXPECT_THAT(text, HasSubstr("  Battery Details\n")) << "filled by the first capture, so shown";
    EXPECT_THAT(text, Not(HasSubstr("Battery Debug Data"))) << "never shown on a page";
    EXPECT_FALSE(std::filesystem::exists(defaultsFile)) << "the report writes no user defaults";
}

TEST_F(AppReportCommand, JsonDocumentToAFile) {
    const auto output = home.path() / "out" / "report.json";
    std::filesystem::create_directories(output.parent_path());
    const auto run = report({"--format", "json", "--output", output.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    // Exactly one entry in the folder, report.json itself, so no temporary file from the write is
    // left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(output.parent_path()), {}), 1) << "no temporary left";

    const auto document = json::parse(readFile(output));
    EXPECT_TRUE(document["version"].is_string());
    // Eight entries each: index 6 is Battery and 7 is Operating System, as checked below, while
    // the text report's "Overview" heading is not one of the pages here.
    ASSERT_EQ(document["overview"].size(), 8u);
    ASSERT_EQ(document["pages"].size(), 8u);
    EXPECT_EQ(document["overview"][0]["icon"], "device_icon");
    EXPECT_EQ(document["overview"][0]["value"], "PinePhone (served)");
    EXPECT_EQ(document["pages"][6]["title"], "Battery");
    EXPECT_EQ(document["pages"][7]["title"], "Operating System");
    for (const auto& page : document["pages"]) {
        for (const auto& row : page["rows"]) {
            for (const char* field : {"key", "label", "value", "section", "display", "report", "debug"}) {
                EXPECT_TRUE(row.contains(field)) << field << " in " << row.dump();
            }
            EXPECT_FALSE(row.contains("icon"));
        }
    }
    const auto& battery = document["pages"][6]["rows"];
    EXPECT_EQ(battery[1]["key"], "batteryLevel");
    EXPECT_TRUE(battery[1]["value"].is_string()) << "a fresh battery reading";
    // The value comes from the captured battery in the pinephone fixture.
    EXPECT_EQ(battery[1]["value"], "99 %");
}

// The machine the tests run on: a virtual machine is named as one when its processor says so, and the Kernel row
// is the release uname gives (the kernel's own osrelease file).
TEST_F(AppReportCommand, LiveMachineNamesItsKindAndKernel) {
    // An update endpoint that refuses at once: the live machine's own facts, not a served record.
    home.write("config/tavrin/Settings.json", json{{"updateHost", "127.0.0.1:1"}, {"requestTimeout", 1}}.dump());
    // Without --device-root the report describes the machine running the test; the settings
    // written above carry no caFile, and their port refuses, so the values are the machine's own
    // rather than a served record.
    const auto run = runTavrin({"report", "--format", "json"}, environment);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto document = json::parse(run.out);
    // Looks across all pages for the first row with this key whose value is a string, and gives
    // nullopt when there is none, so a missing row fails the comparison instead of throwing.
    auto rowValue = [&](const char* key) -> std::optional<std::string> {
        for (const auto& page : document["pages"])
            for (const auto& row : page["rows"])
                if (row["key"] == key && row["value"].is_string()) return row["value"].get<std::string>();
        return std::nullopt;
    };
    std::string release = readFile("/proc/sys/kernel/osrelease");
    while (!release.empty() && (release.back() == '\n' || release.back() == ' ')) release.pop_back();
    EXPECT_EQ(rowValue("kernelRelease"), release);

    const std::string cpuinfo = readFile("/proc/cpuinfo");
    // Only the first "flags" line, that of the first processor, is read; without such a line the
    // machine is not taken for a virtual one and the test is skipped.
    const auto flags = cpuinfo.find("\nflags");
    const bool hypervisor =
        flags != std::string::npos &&
        cpuinfo.substr(flags, cpuinfo.find('\n', flags + 1) - flags).find(" hypervisor") != std::string::npos;
    // Skipped only after the kernel check, so that check still counts on physical machines.
    if (!hypervisor) GTEST_SKIP() << "not a virtual machine";
    const auto device = rowValue("deviceModel");
    ASSERT_TRUE(device);
    std::string lowered;
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    for (char c : *device) lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_THAT(lowered, HasSubstr("virtual machine")) << *device;
}

// The host name is an identity: shown on the page, left out of the mail, hidden by --redact.
TEST_F(AppReportCommand, HostNameStaysOutOfTheMailAndTheRedactedReport) {
    const auto text = report({"--format", "text"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_THAT(text.out, HasSubstr("    Host Name                 mobian\n")) << text.out;
    EXPECT_THAT(text.out, HasSubstr("    Kernel                    6.6.0-pinephone\n")) << text.out;
    const auto redacted = report({"--format", "text", "--redact"});
    ASSERT_EQ(redacted.status, 0) << redacted.err;
    // --redact keeps the row but replaces its value, whereas the mail at 367 drops the row
    // altogether.
    EXPECT_THAT(redacted.out, HasSubstr("    Host Name                 [hidden]\n")) << redacted.out;
    EXPECT_THAT(redacted.out, Not(HasSubstr("mobian")));
    const auto mail = report({"--mail", "--format", "html"});
    ASSERT_EQ(mail.status, 0) << mail.err;
    EXPECT_THAT(mail.out, Not(HasSubstr("Host Name")));
    EXPECT_THAT(mail.out, Not(HasSubstr("mobian")));
}

TEST_F(AppReportCommand, SavedHtmlStartsWithAByteOrderMarkAndIsOtherwiseTheDocument) {
    const auto output = home.path() / "report.html";
    const auto saved = report({"--output", output.string()});
    ASSERT_EQ(saved.status, 0) << saved.err;
    const auto printed = report({});
    ASSERT_EQ(printed.status, 0) << printed.err;
    const std::string file = readFile(output);
    // The three bytes EF BB BF are the UTF-8 byte order mark, and stripping them must leave
    // exactly what standard output received.
    ASSERT_TRUE(file.starts_with("\xEF\xBB\xBF")) << file.substr(0, 20);
    EXPECT_EQ(file.substr(3), printed.out) << "the document itself is unchanged";
    EXPECT_FALSE(printed.out.starts_with("\xEF\xBB\xBF")) << "standard output gets the document alone";
    // Masking with perms::all drops the set-id and sticky bits, leaving only read and write for
    // the owner.
    EXPECT_EQ(std::filesystem::status(output).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    const auto json = home.path() / "report.json";
    ASSERT_EQ(report({"--format", "json", "--output", json.string()}).status, 0);
    // A JSON file starts with its opening brace, with no mark in front.
    EXPECT_EQ(readFile(json).front(), '{') << "only the HTML file gets the mark";
}

TEST_F(AppReportCommand, ProgramLinksNoGuiLibrary) {
    // The dynamic loader lists what the program loads at start and stops there. The GUI libraries come only with
    // the windowed module, which is not linked.
    const auto loaded = runTavrin({"--version"}, {{"LD_TRACE_LOADED_OBJECTS", "1"}});
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_THAT(loaded.out, HasSubstr("libQt6Core")) << loaded.out;
    for (const char* library : {"libQt6Gui", "libQt6Widgets", "libX11", "libGL", "libtavrin-gui"})
        EXPECT_THAT(loaded.out, Not(HasSubstr(library))) << library << " in\n" << loaded.out;
}

TEST_F(AppReportCommand, WrongOptionsAndMissingDeviceRoot) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        // 2 for options the command line does not accept, 1 for a device root or output path that
        // fails at run time.
        int status;
        const char* mentions;
    } cases[] = {
        {"unknown option", {"report", "--pdf"}, 2, "--pdf"},
        {"unknown format", {"report", "--format", "xml"}, 2, "xml"},
        {"unknown mode word", {"print"}, 2, "print"},
        {"missing device root", {"report", "--device-root", (home.path() / "nowhere").string()}, 1, "does not exist"},
        {"empty device root",
         {"report", "--device-root", home.path().string() + "/empty-root"},
         1,
         "empty-root is empty"},
        {"device root that is a file",
         {"--device-root", (testsupport::deviceFixture("pinephone") / "device.json").string()},
         1,
         "not a directory"},
        {"output into a missing folder",
         {"report", "--device-root", testsupport::deviceFixture("qemu-vm").string(), "--output",
          (home.path() / "no" / "dir" / "r.html").string()},
         1,
         "no/dir"},
    };
    // Created before the loop so that "empty-root" exists and is empty rather than missing.
    std::filesystem::create_directories(home.path() / "empty-root");
    for (const auto& c : cases) {
        const auto run = runTavrin(c.arguments, environment);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        // On any error nothing reaches standard output; the reason goes to standard error only.
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_THAT(run.err, HasSubstr(c.mentions)) << c.name << ": " << run.err;
    }
    // Standard output that takes nothing: the reason is given and the status says so.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"report", "--format", "text", "--device-root",
                                   testsupport::deviceFixture("qemu-vm").string()},
          std::vector<std::string>{"--version"}, std::vector<std::string>{"--help"}}) {
        // Every write to /dev/full fails with ENOSPC, so each command must report the failed write
        // and exit with 1 rather than 0.
        const auto full = runTavrin(arguments, environment, "/dev/full");
        EXPECT_EQ(full.status, 1) << arguments.front() << ": " << full.err;
        EXPECT_THAT(full.err, HasSubstr("to standard output: No space left on device"))
            << arguments.front() << ": " << full.err;
    }
    const auto wrong = runTavrin({"--bogus"}, environment);
    // An unknown option yields a single line of error text.
    EXPECT_EQ(std::count(wrong.err.begin(), wrong.err.end(), '\n'), 1) << wrong.err;
}

TEST_F(AppReportCommand, HelpVersionAndTheWindowedModeSayWhatTheyDo) {
    const auto help = runTavrin({"--help"}, environment);
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, HasSubstr("tavrin report"));
    const auto version = runTavrin({"--version"}, environment);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tavrin " +
                               *NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString") + " (" +
                               *NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleVersion") + ")\n");

    auto headless = environment;
    // Emptied rather than removed, since the run is given a map of variables; the program must
    // treat an empty value as no display.
    headless["DISPLAY"] = "";
    headless["WAYLAND_DISPLAY"] = "";
    headless["QT_QPA_PLATFORM"] = "";
    const auto windowed = runTavrin({"--device-root", testsupport::deviceFixture("qemu-vm").string()}, headless);
    EXPECT_EQ(windowed.status, 0) << windowed.err;
    EXPECT_THAT(windowed.err, HasSubstr("no display")) << windowed.err;
    // With no display the windowed mode falls back to printing the text report and still exits
    // with 0.
    EXPECT_TRUE(windowed.out.starts_with("Tavrin ")) << "the text report instead";
    EXPECT_THAT(windowed.out, HasSubstr("\nOperating System\n"));
    EXPECT_FALSE(std::filesystem::exists(defaultsFile)) << "printing the report is not a launch";
}

} // namespace
