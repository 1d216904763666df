// The update request's completion writes the property dictionary on the loader's queue while the creating thread
// waits on a semaphore; the wait must order those writes before every later read.
#include "HttpsTestServer.h"
#include "TestSupport.h"

#include "deviceBase.h"
#include "foundation/NSLog.h"
#include "foundation/Settings.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

TEST(DatabaseUpdateTsan, AnsweredValuesAreReadSafelyAfterInit) {
    testsupport::ScopedDeviceRoot root(testsupport::deviceFixture("pinephone"));
    testsupport::HttpsTestServer server;
    server.setResponse(testsupport::HttpsTestServer::Response::withBody(
        R"({"deviceIdentifier": "any", "cpu": {"type": "answered", "speed": 1152}, "os": {"AI": 0}})"));
    server.start();
    Settings::shared().set("updateHost", server.hostAndPort());
    Settings::shared().set("caFile", server.caFile().string());
    Settings::shared().set("requestTimeout", 20);
    // What is checked here is the answer, not the launch's deadline: a sanitized build may take longer.
    Settings::shared().set("launchRefreshSeconds", 60);
    LogCapture log;
    for (int launch = 0; launch < 3; ++launch) {
        deviceBase db;
        EXPECT_EQ(db.getPropertyValue("cpuType"), "answered");
        EXPECT_EQ(db.getPropertyValue("aiCap"), "Not supported");
        EXPECT_EQ(db.deviceString().count("deviceString"), 1u);
    }
    EXPECT_TRUE(log.lines().empty());
    Settings::shared().set("launchRefreshSeconds", 1.5);
    server.stop();
}

} // namespace
