// The whole launch on a captured device: the catalogue is complete when the launch handler returns, the uptime
// timer (with a short interval) keeps the session rows current, and every refresher names the delegate itself as
// the sender of "reload_data".
#include "AppDelegate.h"

#include "TestSupport.h"

#include "foundation/NSNotificationCenter.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSTimer.h"
#include "foundation/NSUserDefaults.h"
#include "uikit/UIApplication.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(AppLaunchCatalogue, UptimeTimerRefreshesTheSessionRowsAndAsksForRedraws) {
    testsupport::TempDir home;
    testsupport::ScopedDeviceRoot root(testsupport::deviceFixture("pinephone"));
    NSUserDefaults defaults(home.path() / "UserDefaults.json");
    // What launch starts lives until the process ends, the delegate with it.
    auto* delegate = new AppDelegate(AppDelegate::Options{&defaults, 0.05});
    ASSERT_TRUE(delegate->application_didFinishLaunchingWithOptions(UIApplication::sharedApplication()));

    ASSERT_TRUE(delegate->overviewItems() && delegate->detailPages());
    EXPECT_EQ(delegate->overviewItems()->size(), 8u);
    ASSERT_EQ(delegate->detailPages()->size(), 8u);
    ASSERT_TRUE(delegate->uptimeTimer);
    EXPECT_DOUBLE_EQ(delegate->uptimeTimer->timeInterval(), 0.05);

    std::vector<SysInfoItem> session;
    for (const auto& item : delegate->detailPages()->at(7)) {
        if (item->keyName == "activeTime" || item->keyName == "upTime") {
            item->infoValue = "stale";
            session.push_back(item);
        }
    }
    ASSERT_EQ(session.size(), 2u);

    int reloads = 0;
    int observer = 0;
    const void* expectedSender = static_cast<const void*>(delegate);
    NSNotificationCenter::defaultCenter().addObserver(&observer, "reload_data", expectedSender,
                                                      [&](const NSNotification&) { ++reloads; });
    auto refreshed = [&] {
        for (const auto& item : session) {
            if (item->infoValue == "stale") return false;
        }
        return true;
    };
    // Two turns of the timer: it repeats, and each turn asks the screens to redraw.
    for (int turn = 0; turn < 2; ++turn) {
        for (const auto& item : session) item->infoValue = "stale";
        reloads = 0;
        ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntil([&] { return refreshed() && reloads > 0; }, 10.0)) << turn;
        for (const auto& item : session) EXPECT_TRUE(item->infoValue->ends_with("m")) << *item->infoValue;
    }
    NSNotificationCenter::defaultCenter().removeObserver(&observer);
}

} // namespace
