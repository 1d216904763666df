// The whole launch against a loopback update server: launch waits for the device record's refresh, builds the
// catalogue from the refreshed values, and goes on once the request time-out has passed when nobody answers.
#include "AppDelegate.h"

#include "HttpsTestServer.h"
#include "TestSupport.h"

#include "deviceBase.h"
#include "foundation/NSLog.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/Settings.h"
#include "uikit/UIApplication.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace {

using testsupport::HttpsTestServer;

// Every case launches against a loopback HTTPS server that the shared settings point at, with a 1
// s request time-out.
class AppLaunchUpdate : public ::testing::Test {
protected:
    // Members are built in declaration order (log, root_, home_, defaults_, server), so the server
    // already exists when this body starts it.
    AppLaunchUpdate() : root_(testsupport::deviceFixture("pinephone")) {
        server.start();
        // The settings are shared across the process, which is why the destructor writes them
        // back.
        Settings::shared().set("updateHost", server.hostAndPort());
        Settings::shared().set("caFile", server.caFile().string());
        Settings::shared().set("requestTimeout", 1);
        // The launch's deadline is set by the cases about it; the others are about the answer.
        Settings::shared().set("launchRefreshSeconds", 60);
        // Each case starts without an answer cached by the one before.
        std::error_code ec;
        // The error_code overload means a cache file that is already absent raises no error.
        std::filesystem::remove(deviceBase::answerCacheFile("Tavrin_pine64,pinephone-1.2"), ec);
    }
    // The server stops first, then the settings are put back to fixed values, so later cases in
    // the process do not inherit this fixture's host, CA file or deadlines.
    ~AppLaunchUpdate() override {
        server.stop();
        Settings::shared().set("caFile", "");
        Settings::shared().set("requestTimeout", 30);
        Settings::shared().set("launchRefreshSeconds", 1.5);
    }

    // What launch starts lives until the process ends, the delegate with it.
    AppDelegate* launch(std::optional<std::chrono::milliseconds> refreshDeadline = std::nullopt) {
        auto* delegate = new AppDelegate(AppDelegate::Options{&defaults_, 60.0, false, refreshDeadline});
        EXPECT_TRUE(delegate->application_didFinishLaunchingWithOptions(UIApplication::sharedApplication()));
        return delegate;
    }

    // Declared first, so it is built before and destroyed after everything else, and it captures
    // the log lines of the whole case.
    LogCapture log;
    testsupport::ScopedDeviceRoot root_;
    testsupport::TempDir home_;
    // This must come after home_, whose path it uses during construction.
    NSUserDefaults defaults_{home_.path() / "UserDefaults.json"};
    HttpsTestServer server;
};

TEST_F(AppLaunchUpdate, CatalogueShowsTheRefreshedRecord) {
    server.setResponse(HttpsTestServer::Response::withBody(
        R"js({"deviceIdentifier": "Tavrin_pine64,pinephone-1.2", "cpu": {"type": "Allwinner A64 (refreshed)"}})js"));
    AppDelegate* delegate = launch();
    ASSERT_TRUE(delegate->db);
    EXPECT_EQ(delegate->db->getPropertyValue("cpuType"), "Allwinner A64 (refreshed)");
    // The answer carries only a processor type, so the refresh merges it into the bundled record
    // and keeps the other values.
    EXPECT_EQ(delegate->db->getPropertyValue("deviceModel"), "PinePhone (1.2)") << "bundled value kept";
    ASSERT_TRUE(delegate->overviewItems());
    bool shown = false;
    for (const auto& item : *delegate->overviewItems()) shown = shown || item->infoValue == "Allwinner A64 (refreshed)";
    EXPECT_TRUE(shown) << "the overview's processor item is built after the refresh";
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(AppLaunchUpdate, LaunchGoesOnWhenTheServerNeverAnswers) {
    HttpsTestServer::Response silent;
    silent.neverAnswer = true;
    server.setResponse(silent);
    AppDelegate* delegate = launch();
    ASSERT_TRUE(delegate->db);
    EXPECT_EQ(delegate->db->getPropertyValue("cpuType"), "Allwinner A64") << "the bundled record stays in use";
    // With a 1 s request time-out and a 60 s launch deadline, the request times out first, and
    // this must be logged exactly once.
    EXPECT_EQ(log.countContaining("Error: Operation timed out"), 1u);
    EXPECT_EQ(delegate->overviewItems()->size(), 8u);
}

const char* kRefreshedAnswer =
    R"js({"deviceIdentifier": "Tavrin_pine64,pinephone-1.2", "cpu": {"type": "Allwinner A64 (refreshed)"}})js";

std::optional<std::string> overviewValue(AppDelegate& delegate, const std::string& key) {
    for (const auto& item : *delegate.overviewItems())
        if (item->keyName == key) return item->infoValue;
    return std::nullopt;
}

TEST_F(AppLaunchUpdate, SlowServerMeetsTheLaunchDeadlineAndTheCachedAnswerServesNextTime) {
    Settings::shared().set("requestTimeout", 20);
    // A first launch finds the server quick: its answer serves and is kept.
    server.setResponse(HttpsTestServer::Response::withBody(kRefreshedAnswer));
    // The first launch still has the fixture's 60 s deadline, so the answer arrives, serves and is
    // written to the cache.
    EXPECT_EQ(launch()->db->recordSource(), "answer");
    ASSERT_TRUE(deviceBase::readCachedRecord("Tavrin_pine64,pinephone-1.2"));

    // The next finds it silent: the launch ends at its deadline, long before the request's time-out, and the
    // cached answer serves.
    HttpsTestServer::Response silent;
    silent.neverAnswer = true;
    server.setResponse(silent);
    Settings::shared().set("launchRefreshSeconds", 0.3);
    log.clear();
    const auto started = std::chrono::steady_clock::now();
    AppDelegate* delegate = launch();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(delegate->db->recordSource(), "cached");
    EXPECT_EQ(delegate->db->getPropertyValue("cpuType"), "Allwinner A64 (refreshed)");
    EXPECT_EQ(log.countContaining("Device record: no answer within 0.3 s; the cached answer serves"), 1u);
}

TEST_F(AppLaunchUpdate, WindowPaintsAtOnceAndTakesALateRecordInPlace) {
    Settings::shared().set("requestTimeout", 20);
    auto late = HttpsTestServer::Response::withBody(kRefreshedAnswer);
    late.delaySeconds = 0.5;
    server.setResponse(late);
    // A 0 ms deadline makes launch paint from the bundled record at once. The answer, delayed 0.5
    // s, then arrives while the run loop turns.
    AppDelegate* delegate = launch(std::chrono::milliseconds(0));
    EXPECT_EQ(delegate->db->getPropertyValue("cpuType"), "Allwinner A64") << "painted from the bundled record";
    ASSERT_EQ(delegate->overviewItems()->size(), 8u);
    const auto overview = delegate->overviewItems();
    const auto rowsBefore = *overview; // the very row objects the screens hold
    EXPECT_TRUE(NSRunLoop::mainRunLoop().runUntil(
        [&] { return delegate->db->getPropertyValue("cpuType") == "Allwinner A64 (refreshed)"; }, 15));
    EXPECT_EQ(delegate->overviewItems(), overview) << "the same container";
    ASSERT_EQ(*overview, rowsBefore) << "the same rows, rewritten in place";
    bool shown = false;
    for (const auto& item : *overview) shown = shown || item->infoValue == "Allwinner A64 (refreshed)";
    EXPECT_TRUE(shown) << "the processor row shows the refreshed record";
    EXPECT_EQ(log.countContaining("the update answer arrived after the launch"), 1u);
}

TEST_F(AppLaunchUpdate, HostileCacheIsNoRecord) {
    const std::string id = "Tavrin_pine64,pinephone-1.2";
    const auto file = deviceBase::answerCacheFile(id);
    ASSERT_FALSE(file.empty());
    std::filesystem::create_directories(file.parent_path());
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"empty", ""},
        {"not JSON", "garbage"},
        {"truncated", R"({"deviceIdentifier": "Tavrin_pine64,pinephone-1.2", "cpu": {)"},
        {"another device's record", R"({"deviceIdentifier": "Tavrin_other", "cpu": {"type": "X"}})"},
        {"no identifier", R"({"cpu": {"type": "X"}})"},
        {"identifier not a text", R"({"deviceIdentifier": 7, "cpu": {"type": "X"}})"},
        {"scalar", "42"},
        {"NUL byte", std::string("{\"deviceIdentifier\": \"Tavrin_pine64,pinephone-1.2\"}\0x", 48)},
        {"deeply nested", std::string(100000, '[') + std::string(100000, ']')},
        {"over the size limit", std::string(9u << 20, ' ') + "{}"},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh file, so no earlier content is left over.
        std::filesystem::remove(file);
        std::ofstream(file, std::ios::binary) << c.content;
        EXPECT_FALSE(deviceBase::readCachedRecord(id)) << c.name;
    }
    // A folder where the file should be, and no file at all.
    std::filesystem::remove(file);
    EXPECT_FALSE(deviceBase::readCachedRecord(id));
    // A directory now sits at the cache file's path.
    std::filesystem::create_directory(file);
    EXPECT_FALSE(deviceBase::readCachedRecord(id));
    std::filesystem::remove(file);
    // And a valid one is read back.
    std::ofstream(file) << kRefreshedAnswer;
    // A well-formed record for this device must still be read after all the rejected ones.
    ASSERT_TRUE(deviceBase::readCachedRecord(id));
    EXPECT_EQ((*deviceBase::readCachedRecord(id))["cpu"]["type"], "Allwinner A64 (refreshed)");
    std::filesystem::remove(file);
}

} // namespace
