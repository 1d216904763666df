// The hardware tests' results in the reports of tavrin report, for a captured PinePhone whose results file holds a
// run: the JSON report's "hardwareTests" (valid against the installed schema), the HTML report's section after the
// Operating System page's rows, the mail variant without them unless the user chose to send them (the option or
// the user default), and no trace of them when no test was run.
#include "HardwareTestResults.h"

#include "ProcessRunner.h"
#include "TestSupport.h"

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Interpreter that runs the repository's schema checker; the path is fixed, so python3 must be
// installed there.
constexpr const char* kPython = "/usr/bin/python3";

// One result for each outcome, plus a detail full of angle brackets, an ampersand and quotes to
// exercise escaping; times are seconds since the epoch, which the reports render in UTC.
const std::vector<HardwareTestResult> kRecorded = {
    {"touchGrid", HardwareTestOutcome::passed, 1'797'504'703, "all 78 cells touched (6x13)"},
    {"buttons", HardwareTestOutcome::failed, 1'797'504'760,
     "pressed: Volume Up; never reached the window: Volume Down"},
    {"vibration", HardwareTestOutcome::skipped, 1'797'504'800, "no vibrator"},
    {"proximity", HardwareTestOutcome::passed, 1'797'504'900, "reading changed from 3 to <912> & \"more\""},
};

class ReportHardwareTests : public ::testing::Test {
protected:
    void SetUp() override {
        // Every XDG location points into the temporary home so the program reads the results file
        // that recordRun writes and nothing of the real user; TZ names a non-UTC zone so any
        // local-time rendering would show in the expected times.
        environment = {{"XDG_CONFIG_HOME", (home.path() / "config").string()},
                       {"XDG_CACHE_HOME", (home.path() / "cache").string()},
                       {"XDG_STATE_HOME", (home.path() / "state").string()},
                       {"HOME", home.path().string()},
                       {"LANG", "C.UTF-8"},
                       {"TZ", "Pacific/Auckland"}};
    }

    // Appends each result to the state file the report reads; recordHardwareTestResult returns an
    // empty optional on success.
    void recordRun() {
        for (const auto& result : kRecorded)
            ASSERT_EQ(recordHardwareTestResult(result, home.path() / "state" / "tavrin" / "hardware-tests.json"),
                      std::nullopt);
    }

    testsupport::ProcessResult report(std::vector<std::string> arguments,
                                      const std::map<std::string, std::string>& extra = {}) {
        // Every run is offline and reads the same captured device tree, with the caller's
        // arguments after these.
        arguments.insert(arguments.begin(),
                         {"report", "--offline", "--device-root", testsupport::deviceFixture("pinephone").string()});
        auto env = environment;
        // Extra entries replace same-named ones, as the German run does with LANG.
        for (const auto& [name, value] : extra) env[name] = value;
        auto run = testsupport::runProgram("tavrin", arguments, env);
        // A non-zero status fails the test, but the output is still returned for the remaining
        // checks.
        EXPECT_EQ(run.status, 0) << run.err;
        return run;
    }

    testsupport::TempDir home;
    std::map<std::string, std::string> environment;
};

} // namespace

TEST_F(ReportHardwareTests, JsonCarriesEachResultAndValidates) {
    recordRun();
    const auto run = report({"--format", "json"});
    const json document = json::parse(run.out);
    const json expected = json::parse(R"json([
      {"test": "touchGrid", "result": "pass", "time": "2026-12-17T10:51:43Z", "detail": "all 78 cells touched (6x13)"},
      {"test": "buttons", "result": "fail", "time": "2026-12-17T10:52:40Z",
       "detail": "pressed: Volume Up; never reached the window: Volume Down"},
      {"test": "vibration", "result": "skip", "time": "2026-12-17T10:53:20Z", "detail": "no vibrator"},
      {"test": "proximity", "result": "pass", "time": "2026-12-17T10:55:00Z",
       "detail": "reading changed from 3 to <912> & \"more\""}
    ])json");
    EXPECT_EQ(document["hardwareTests"], expected) << "times in UTC whatever the time zone";
    EXPECT_EQ(document["schemaVersion"], "1.3.0");

    const auto file = home.path() / "report.json";
    // Written in binary so the checker validates exactly the bytes the program printed.
    std::ofstream(file, std::ios::binary) << run.out;
    // The schema comes from the build's installed resources, and PYTHONDONTWRITEBYTECODE keeps the
    // run from leaving bytecode caches beside the script.
    const auto check = testsupport::runProgram(
        kPython,
        {(fs::path(TAVRIN_SOURCE_DIR) / "tests" / "support" / "report_checks.py").string(), "validate",
         (testsupport::binaryDir() / "resources" / "report.schema.json").string(), file.string()},
        {{"PYTHONDONTWRITEBYTECODE", "1"}});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
}

TEST_F(ReportHardwareTests, HtmlSectionFollowsTheOperatingSystemRows) {
    recordRun();
    const std::string html = report({"--format", "html"}).out;
    // Expected verbatim, with test names turned into labels, outcomes into words and the special
    // characters escaped as entities; ending in the table's close makes these the table's last
    // rows.
    const std::string section =
        "<tr><td colspan=\"2\"><b>Hardware Tests</b></td></tr>"
        "<tr><td>Touch Grid</td><td>Passed (2026-12-17T10:51:43Z): all 78 cells touched (6x13)</td></tr>"
        "<tr><td>Buttons</td><td>Failed (2026-12-17T10:52:40Z): pressed: Volume Up; never reached the window: Volume "
        "Down</td></tr>"
        "<tr><td>Vibration</td><td>Skipped (2026-12-17T10:53:20Z): no vibrator</td></tr>"
        "<tr><td>Proximity Sensor</td><td>Passed (2026-12-17T10:55:00Z): reading changed from 3 to &lt;912&gt; "
        "&amp; &quot;more&quot;</td></tr>"
        "</table>";
    const size_t at = html.find(section);
    ASSERT_NE(at, std::string::npos) << html;
    // The Uptime row stands for the Operating System page; the section must come after it.
    const size_t uptime = html.find("<td>Uptime</td>");
    ASSERT_NE(uptime, std::string::npos);
    EXPECT_LT(uptime, at) << "after the Operating System page's rows";
    // Together these two checks prove one section: nothing after it, and the first occurrence is
    // the one inside it.
    EXPECT_EQ(html.find("Hardware Tests", at + section.size()), std::string::npos) << "one section";
    EXPECT_EQ(html.find("Hardware Tests"), at + section.find("Hardware Tests")) << "one section";

    // In German as the rest of the report.
    const std::string german = report({"--format", "html"}, {{"LANG", "de_DE.UTF-8"}}).out;
    // Section title, labels and outcome words are translated along with the rest of the report.
    EXPECT_THAT(german, HasSubstr("<b>Hardwaretests</b></td></tr><tr><td>Touch-Raster</td><td>Bestanden ("));
}

TEST_F(ReportHardwareTests, MailVariantOnlyWhenChosen) {
    recordRun();
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* userDefaults; // nullptr: none
        bool shown;
    };
    // The plain report shows the section; the mail variant shows it only when --hardware-tests is
    // given or mailHardwareTests is 1, and 0 hides it again.
    const Case cases[] = {
        {"preview", {}, nullptr, true},
        {"mail", {"--mail"}, nullptr, false},
        {"mail with --hardware-tests", {"--mail", "--hardware-tests"}, nullptr, true},
        {"mail, chosen in the window", {"--mail"}, R"({"mailHardwareTests": 1})", true},
        {"mail, choice undone", {"--mail"}, R"({"mailHardwareTests": 0})", false},
    };
    for (const auto& c : cases) {
        // Each case writes or removes the user defaults file so the previous case's choice does
        // not carry over.
        if (c.userDefaults)
            home.write("config/tavrin/UserDefaults.json", c.userDefaults);
        else
            fs::remove(home.path() / "config" / "tavrin" / "UserDefaults.json");
        auto arguments = c.arguments;
        arguments.insert(arguments.end(), {"--format", "html"});
        const std::string html = report(arguments).out;
        if (c.shown)
            EXPECT_THAT(html, HasSubstr("<b>Hardware Tests</b>")) << c.name;
        else
            EXPECT_THAT(html, Not(HasSubstr("Hardware Tests"))) << c.name;
        EXPECT_THAT(html, HasSubstr("<td>Uptime</td>")) << c.name << ": the rest of the report stays";
    }
}

TEST_F(ReportHardwareTests, NoTraceWithoutARunOrWithADamagedFile) {
    // No file, truncated JSON and an empty list each leave both reports without the section; a
    // null content writes nothing, and the home starts empty, so the first pass has no file.
    for (const char* content : {static_cast<const char*>(nullptr), "{\"results\": 12", "[]"}) {
        const std::string name = content ? content : "no file";
        if (content) home.write("state/tavrin/hardware-tests.json", content);
        const json document = json::parse(report({"--format", "json"}).out);
        EXPECT_FALSE(document.contains("hardwareTests")) << name;
        EXPECT_THAT(report({"--format", "html"}).out, Not(HasSubstr("Hardware Tests"))) << name;
    }
}
