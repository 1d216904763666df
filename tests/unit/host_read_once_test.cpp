// One reading per piece of work: inside a scope a reader reads once per thread, outside it reads at every call.
#include "TestSupport.h"

#include "host/ReadOnce.h"
#include "uikit/PowerSupply.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace {

int countedRead(int& reads) {
    static const char key = 0;
    return host::ReadOnceScope::reading<int>(&key, [&] { return ++reads; });
}

TEST(ReadOnce, ReadsOncePerOutermostScopeAndThreadAndAfreshOutside) {
    int reads = 0;
    EXPECT_EQ(countedRead(reads), 1);
    EXPECT_EQ(countedRead(reads), 2) << "no scope: every call reads";
    {
        host::ReadOnceScope scope;
        EXPECT_EQ(countedRead(reads), 3);
        EXPECT_EQ(countedRead(reads), 3) << "the second call shares the first reading";
        {
            host::ReadOnceScope inner;
            EXPECT_EQ(countedRead(reads), 3) << "an inner scope keeps the outer reading";
        }
        EXPECT_EQ(countedRead(reads), 3) << "the inner scope's end does not end the outer one";
        int otherReads = 0;
        std::thread([&] { countedRead(otherReads); }).join();
        EXPECT_EQ(otherReads, 1) << "another thread is outside the scope";
    }
    EXPECT_EQ(countedRead(reads), 4) << "after the scope each call reads again";
}

TEST(ReadOnce, PowerSuppliesAreScannedOncePerScope) {
    testsupport::TempDir root;
    root.write("sys/class/power_supply/BAT0/type", "Battery\n");
    root.write("sys/class/power_supply/BAT0/capacity", "40\n");
    testsupport::ScopedDeviceRoot scoped(root.path());
    host::ReadOnceScope scope;
    ASSERT_EQ(readPowerSupplies().battery->capacityPercent, 40);
    root.write("sys/class/power_supply/BAT0/capacity", "90\n");
    EXPECT_EQ(readPowerSupplies().battery->capacityPercent, 40) << "the scope's one scan answers";
}

} // namespace
