// Threads counting up the same user-defaults key, through one shared object and through objects of their own on
// the same file: no increment is lost.
#include "foundation/NSUserDefaults.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

void increment(NSUserDefaults& defaults) {
    defaults.update([](NSUserDefaultsEditor& editor) {
        editor.setInteger(editor.integerForKey("launchCount") + 1, "launchCount");
    });
}

TEST(UserDefaultsThreadsTest, ConcurrentWritersLoseNoIncrement) {
    constexpr int kThreads = 4;
    constexpr int kIncrements = 20;
    struct Case {
        const char* name;
        bool sharedObject;
    } cases[] = {{"one shared object", true}, {"an object per thread", false}};
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        const auto file = dir.path() / "UserDefaults.json";
        NSUserDefaults shared(file);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                if (c.sharedObject) {
                    for (int i = 0; i < kIncrements; ++i) increment(shared);
                } else {
                    NSUserDefaults own(file);
                    for (int i = 0; i < kIncrements; ++i) {
                        increment(own);
                        (void)own.integerForKey("launchCount"); // readers run alongside the writers
                    }
                }
            });
        }
        for (auto& t : threads) t.join();
        EXPECT_EQ(NSUserDefaults(file).integerForKey("launchCount"), kThreads * kIncrements) << c.name;
    }
}

} // namespace
