// The built "tavrin" program as the windowed application, on Qt's offscreen platform, ended right after its first
// frame: each launch counts (launch counter and build number written), while the report and the text printed
// without a display leave the user defaults alone.
#include "ProcessRunner.h"
#include "TestSupport.h"

#include "foundation/NSBundle.h"

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using testsupport::runProgram;

// Each test gets its own temporary home, so the user defaults file starts absent and the counts a
// test sees come only from its own runs.
class AppWindowedLaunch : public ::testing::Test {
protected:
    testsupport::TempDir home;
    std::map<std::string, std::string> environment;
    std::filesystem::path defaultsFile;
    const std::string root = testsupport::deviceFixture("qemu-vm").string();

    // The environment sends the program's configuration and home into the temporary directory,
    // picks Qt's offscreen platform so no display is needed, and ends the program after its first
    // frame; tests copy this map before changing it, so their later runs keep these values.
    void SetUp() override {
        const auto config = home.path() / "config";
        // The update request meets a closed loopback port and fails at once.
        home.write("config/tavrin/Settings.json", json{{"updateHost", "127.0.0.1:1"}, {"requestTimeout", 5}}.dump());
        // Only the path is set here; nothing writes this file before the program's first windowed
        // launch.
        defaultsFile = config / "tavrin" / "UserDefaults.json";
        environment = {{"XDG_CONFIG_HOME", config.string()},
                       {"HOME", home.path().string()},
                       {"QT_QPA_PLATFORM", "offscreen"},
                       {"TAVRIN_EXIT_AFTER_FIRST_FRAME", "1"},
                       {"LC_ALL", "en_US.UTF-8"}};
    }

    // Parsing with exceptions off turns a missing or broken file into a discarded value, which
    // compares unequal to any expected object instead of throwing in the middle of a test.
    json defaults() const { return json::parse(testsupport::readFile(defaultsFile), nullptr, false); }
};

TEST_F(AppWindowedLaunch, EveryWindowedLaunchCountsAndTheReportModesLeaveTheCountAlone) {
    const std::string build = *NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleVersion");

    // The first windowed launch writes launchCount 0 and the second writes 1, each with the
    // bundle's build number.
    const auto first = runProgram("tavrin", {"--device-root", root}, environment);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "") << "the window instead of the text report";
    EXPECT_EQ(defaults(), (json{{"launchCount", 0}, {"buildNo", build}}));

    const auto second = runProgram("tavrin", {"--device-root", root}, environment);
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(defaults(), (json{{"launchCount", 1}, {"buildNo", build}}));

    // The file's exact text, so any rewrite, even one with equal values, fails the last
    // comparison.
    const auto before = testsupport::readFile(defaultsFile);
    const auto report = runProgram("tavrin", {"report", "--format", "text", "--device-root", root}, environment);
    EXPECT_EQ(report.status, 0) << report.err;
    // Empty platform and display variables leave the program no display, so it prints the text and
    // gives the reason on standard error.
    auto headless = environment;
    headless["QT_QPA_PLATFORM"] = "";
    headless["DISPLAY"] = "";
    headless["WAYLAND_DISPLAY"] = "";
    const auto printed = runProgram("tavrin", {"--device-root", root}, headless);
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_THAT(printed.err, HasSubstr("no display"));
    EXPECT_EQ(testsupport::readFile(defaultsFile), before) << "neither the report nor the printed text is a launch";
}

TEST_F(AppWindowedLaunch, AnUpdateToAnotherBuildStartsTheCountAgain) {
    // A stored count whose build number differs from the bundle's is replaced: launchCount goes
    // back to 0 and buildNo takes the current build.
    home.write("config/tavrin/UserDefaults.json", json{{"launchCount", 7}, {"buildNo", "older build"}}.dump());
    const auto run = runProgram("tavrin", {"--device-root", root}, environment);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(defaults()["launchCount"], 0);
    EXPECT_EQ(defaults()["buildNo"], *NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleVersion"));
}

// An X display number that nothing listens on: neither a socket file nor an abstract socket of that name.
std::string silentDisplay() {
    // Each bound Unix socket is listed with its path at the end of a line, an abstract one with an
    // "@" before it; searching for the path plus "\n" matches both forms, and the newline keeps
    // "X99" from matching "X990".
    const std::string sockets = testsupport::readFile("/proc/net/unix");
    for (int number = 99; number < 400; ++number) {
        const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
        if (!std::filesystem::exists(name) && sockets.find(name + "\n") == std::string::npos)
            return ":" + std::to_string(number);
    }
    // Returned when every number from 99 to 399 is in use.
    return ":399";
}

TEST_F(AppWindowedLaunch, ADisplayThatDoesNotAnswerGivesTheTextReportWithOneLineOfReason) {
    auto silent = environment;
    silent["QT_QPA_PLATFORM"] = "";
    silent["WAYLAND_DISPLAY"] = "";
    silent["DISPLAY"] = silentDisplay();
    silent["TAVRIN_LOG"] = "";
    const std::string before = testsupport::readFile(defaultsFile);
    const auto run = runProgram("tavrin", {"--device-root", root}, silent);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with("Tavrin ")) << "the text report: " << run.out.substr(0, 200);
    EXPECT_THAT(run.out, HasSubstr("\nOperating System\n"));
    // Only lines that start with "tavrin: " are counted, so messages from other libraries on
    // standard error do not change the result; exactly one of them must carry the whole reason.
    std::vector<std::string> tavrinLines;
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("tavrin: ")) tavrinLines.push_back(line);
    ASSERT_EQ(tavrinLines.size(), 1u) << run.err;
    EXPECT_THAT(tavrinLines[0], HasSubstr("no display"));
    EXPECT_THAT(tavrinLines[0], HasSubstr(silent["DISPLAY"] + " does not answer"));
    EXPECT_THAT(tavrinLines[0], HasSubstr("printing the text report instead"));
    EXPECT_EQ(testsupport::readFile(defaultsFile), before) << "the printed text is no launch";
}

} // namespace
