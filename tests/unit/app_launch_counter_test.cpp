// The launch counter: 0 on the first launch of a build, one more on each further launch of the same build, back
// to 0 when the build changes.
#include "TestSupport.h"

#include "AppDelegate.h"
#include "foundation/NSBundle.h"
#include "foundation/NSUserDefaults.h"

#include <gtest/gtest.h>

using testsupport::TempDir;

namespace {

class LaunchCounter : public ::testing::Test {
protected:
    LaunchCounter() : previousBundle_(NSBundle::mainBundle().bundlePath()) { installBuild("100"); }
    ~LaunchCounter() override { NSBundle::setMainBundlePath(previousBundle_); }

    void installBuild(const std::string& build) {
        bundle_.write(build + "/Info.json", R"({"CFBundleShortVersionString": "1.0", "CFBundleVersion": ")" + build + "\"}");
        NSBundle::setMainBundlePath(bundle_.path() / build);
    }
    // One launch's steps 1 and 2, with defaults read back from the file as the next process would.
    void launch() {
        NSUserDefaults defaults(defaultsFile_);
        AppDelegate::Options options;
        options.defaults = &defaults;
        AppDelegate(options).updateLaunchCounter();
    }
    int64_t count() const { return NSUserDefaults(defaultsFile_).integerForKey("launchCount"); }
    std::optional<std::string> build() const { return NSUserDefaults(defaultsFile_).stringForKey("buildNo"); }

    TempDir home_;
    TempDir bundle_;
    std::filesystem::path defaultsFile_ = home_.path() / "UserDefaults.json";
    std::filesystem::path previousBundle_;
};

TEST_F(LaunchCounter, CountsFiveLaunchesOfOneBuild) {
    std::vector<int64_t> seen;
    for (int i = 0; i < 5; ++i) {
        launch();
        seen.push_back(count());
        EXPECT_EQ(build(), "100");
    }
    EXPECT_EQ(seen, (std::vector<int64_t>{0, 1, 2, 3, 4}));
}

TEST_F(LaunchCounter, ANewBuildStartsAgainFromZero) {
    for (int i = 0; i < 3; ++i) launch();
    ASSERT_EQ(count(), 2);
    installBuild("101");
    launch();
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(build(), "101");
    launch();
    EXPECT_EQ(count(), 1);
    installBuild("100"); // a downgrade is a change of build as well
    launch();
    EXPECT_EQ(count(), 0);
}

TEST_F(LaunchCounter, ACountWithoutABuildNumberStartsFromZero) {
    {
        NSUserDefaults defaults(defaultsFile_);
        defaults.setInteger(7, "launchCount");
    }
    launch();
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(build(), "100");
}

TEST_F(LaunchCounter, BuildNumbersCompareExactly) {
    launch();
    installBuild("100 ");
    launch();
    EXPECT_EQ(count(), 0);
}

} // namespace
