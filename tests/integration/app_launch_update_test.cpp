// The whole launch against a loopback update server: launch waits for the device record's refresh, builds the
// catalogue from the refreshed values, and goes on once the request time-out has passed when nobody answers.
#include "AppDelegate.h"

#include "HttpsTestServer.h"
#include "TestSupport.h"

#include "deviceBase.h"
#include "foundation/NSLog.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/Settings.h"
#include "uikit/UIApplication.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

using testsupport::HttpsTestServer;

class AppLaunchUpdate : public ::testing::Test {
protected:
    AppLaunchUpdate() : root_(testsupport::deviceFixture("pinephone")) {
        server.start();
        Settings::shared().set("updateHost", server.hostAndPort());
        Settings::shared().set("caFile", server.caFile().string());
        Settings::shared().set("requestTimeout", 1);
        // Each case starts without an answer cached by the one before.
        std::error_code ec;
        std::filesystem::remove(deviceBase::answerCacheFile("Tavrin_pine64,pinephone-1.2"), ec);
    }
    ~AppLaunchUpdate() override {
        server.stop();
        Settings::shared().set("caFile", "");
        Settings::shared().set("requestTimeout", 30);
    }

    // What launch starts lives until the process ends, the delegate with it.
    AppDelegate* launch() {
        auto* delegate = new AppDelegate(AppDelegate::Options{&defaults_, 60.0});
        EXPECT_TRUE(delegate->application_didFinishLaunchingWithOptions(UIApplication::sharedApplication()));
        return delegate;
    }

    LogCapture log;
    testsupport::ScopedDeviceRoot root_;
    testsupport::TempDir home_;
    NSUserDefaults defaults_{home_.path() / "UserDefaults.json"};
    HttpsTestServer server;
};

TEST_F(AppLaunchUpdate, CatalogueShowsTheRefreshedRecord) {
    server.setResponse(HttpsTestServer::Response::withBody(
        R"js({"deviceIdentifier": "Tavrin_pine64,pinephone-1.2", "cpu": {"type": "Allwinner A64 (refreshed)"}})js"));
    AppDelegate* delegate = launch();
    ASSERT_TRUE(delegate->db);
    EXPECT_EQ(delegate->db->getPropertyValue("cpuType"), "Allwinner A64 (refreshed)");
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
    EXPECT_EQ(log.countContaining("Error: Operation timed out"), 1u);
    EXPECT_EQ(delegate->overviewItems()->size(), 8u);
}

} // namespace
