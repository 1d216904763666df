// One reading per piece of work: inside a scope a reader reads once per thread, outside it reads at every call.
#include "TestSupport.h"

#include "PowerSession.h"
#include "host/ReadOnce.h"
#include "host/mach_host.h"
#include "host/sysctl.h"
#include "host/utsname.h"
#include "uikit/PowerSupply.h"
#include "uikit/UIDevice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace {

// The static key's address identifies this reading to the scope. The lambda runs only when no held
// reading answers, and each run bumps the counter, so the value returned tells how many real reads
// have happened.
int countedRead(int& reads) {
    // Only the address matters; a static local gives one address for every call of this function.
    static const char key = 0;
    return host::ReadOnceScope::reading<int>(&key, [&] { return ++reads; });
}

// The trace runs 1 and 2 outside any scope, 3 held across the outer scope and its nested inner
// one, and 4 once the outer scope is gone.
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
        // The other thread counts into its own counter, so a result of 1 shows the lambda ran
        // there instead of taking the held reading of 3.
        std::thread([&] { countedRead(otherReads); }).join();
        EXPECT_EQ(otherReads, 1) << "another thread is outside the scope";
    }
    EXPECT_EQ(countedRead(reads), 4) << "after the scope each call reads again";
}

// A scope for every thread answers the threads without a scope of their own as well, while it lives; a thread's
// own scope keeps its own readings.
TEST(ReadOnce, AScopeForEveryThreadSharesItsReadingsAcrossThreads) {
    int reads = 0;
    // The reading lambda may run on threads other than the main one, so the shared counter is
    // guarded.
    std::mutex readsMutex;
    const auto read = [&] {
        // Being static inside the lambda, this one key is shared by every call of read, on
        // whatever thread it runs.
        static const char key = 0;
        return host::ReadOnceScope::reading<int>(&key, [&] {
            std::lock_guard lock(readsMutex);
            return ++reads;
        });
    };
    // The new thread is joined before returning, so the threads in this test never run at the same
    // time and the counts follow a fixed order.
    const auto onAnotherThread = [](const std::function<int()>& f) {
        int value = 0;
        std::thread([&] { value = f(); }).join();
        return value;
    };
    {
        // The trace runs as follows. The main thread reads 1, and a thread with no scope gets the
        // same 1. A thread with its own scope reads 2. A nested scope on the main thread still
        // answers 1, and so does another thread after that scope ends. After the outer scope, each
        // call reads anew: 3, then 4 on another thread.
        host::ReadOnceScope scope(host::ReadOnceScope::Reach::EveryThread);
        EXPECT_EQ(read(), 1);
        EXPECT_EQ(onAnotherThread(read), 1) << "another thread takes the scope's reading";
        EXPECT_EQ(onAnotherThread([&] {
                      host::ReadOnceScope own;
                      return read();
                  }),
                  2)
            << "a thread's own scope reads for itself";
        {
            host::ReadOnceScope inner;
            EXPECT_EQ(read(), 1) << "a scope inside it adds nothing";
        }
        EXPECT_EQ(onAnotherThread(read), 1) << "the inner scope's end does not end it";
    }
    EXPECT_EQ(read(), 3) << "after the scope each call reads again";
    EXPECT_EQ(onAnotherThread(read), 4);
}

// The power-source listener's first reading during a run that is one piece of work takes the scan the run already
// made on its main thread.
TEST(ReadOnce, TheListenerThreadTakesTheRunsPowerSupplyScan) {
    testsupport::TempDir root;
    root.write("sys/class/power_supply/BAT0/type", "Battery\n");
    root.write("sys/class/power_supply/BAT0/capacity", "40\n");
    testsupport::ScopedDeviceRoot scoped(root.path());
    // The reach must be every thread; a plain scope would leave the new thread outside it, and it
    // would scan again.
    host::ReadOnceScope scope(host::ReadOnceScope::Reach::EveryThread);
    ASSERT_EQ(readPowerSupplies().battery->capacityPercent, 40);
    // The file changes after the first scan, so a reading of 40 on the thread below proves it took
    // the held scan.
    root.write("sys/class/power_supply/BAT0/capacity", "90\n");
    int seen = 0;
    // value_or(0) turns a missing capacity into 0, which fails the comparison instead of giving an
    // empty optional.
    std::thread([&] { seen = readPowerSupplies().battery->capacityPercent.value_or(0); }).join();
    EXPECT_EQ(seen, 40);
}

// With a per-thread scope the second call on the same thread returns the first scan, although the
// file on disk now says 90.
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

// The session recorder (every supply) and the battery rows (the system battery) read the same scan inside a scope,
// whichever asks first; outside one, a battery event's sample reads the files again.
TEST(ReadOnce, SessionSampleAndBatteryRowsShareOneScanInAScope) {
    testsupport::TempDir root;
    root.write("sys/class/power_supply/BAT0/type", "Battery\n");
    root.write("sys/class/power_supply/BAT0/capacity", "40\n");
    root.write("sys/class/power_supply/BAT0/status", "Discharging\n");
    testsupport::ScopedDeviceRoot scoped(root.path());
    double now = 0;
    // The session reads time through this lambda, so the test sets the clock by assigning to now.
    PowerSession session([&] { return now; });
    auto lastSampledLevel = [&] { return session.batteries().at(0).samples.back().levelPercent; };
    {
        host::ReadOnceScope scope;
        // Here the session scans first; the battery readers called afterwards in the same scope
        // must answer from that scan, giving capacity 40 and status Discharging, not the 50 and
        // Charging now on disk.
        session.sample(true);
        ASSERT_EQ(lastSampledLevel(), 40);
        root.write("sys/class/power_supply/BAT0/capacity", "50\n");
        root.write("sys/class/power_supply/BAT0/status", "Charging\n");
        EXPECT_EQ(readPowerSupplies().battery->capacityPercent, 40) << "the rows take the session's scan";
        EXPECT_EQ(readEachPowerSupply().batteries.at(0).status, "Discharging");
    }
    {
        host::ReadOnceScope scope;
        // In this scope the battery readers scan first, so the session's sample below must record
        // 50 even though the file now holds 60.
        ASSERT_EQ(readPowerSupplies().battery->capacityPercent, 50);
        root.write("sys/class/power_supply/BAT0/capacity", "60\n");
        now = 10;
        session.sample(true);
        EXPECT_EQ(lastSampledLevel(), 50) << "the session takes the rows' scan";
    }
    // With no scope open, both the new status and the capacity of 60 written earlier must appear
    // in this sample.
    root.write("sys/class/power_supply/BAT0/status", "Full\n");
    now = 20;
    session.sample(true);
    EXPECT_EQ(lastSampledLevel(), 60) << "outside a scope the event reads afresh";
    EXPECT_EQ(session.batteries().at(0).samples.back().state, "Full");
}

// Facts that a catalogue build asks for through several calls: one reading per scope, and afresh after it (a
// reader that kept its value for good would show another root's or a stale value).
TEST(ReadOnce, SystemFactsAreReadOncePerScopeAndAfreshOutside) {
    // Each call builds a reader for one char[256] member of utsname, chosen by a pointer to
    // member; every reading fills a fresh record.
    const auto unameField = [](char(host::utsname::*field)[256]) {
        return [field] {
            host::utsname record{};
            host::uname(&record);
            return std::string(record.*field);
        };
    };
    const auto model = [] {
        char text[256] = {};
        size_t size = sizeof text;
        // A non-zero result yields an empty string, which fails the comparison with the expected
        // board name.
        return host::sysctlbyname("hw.model", text, &size, nullptr, 0) == 0 ? std::string(text) : std::string();
    };
    const auto freePages = [] {
        host::vm_statistics_data_t stats{};
        // The count passed in holds the size of the stats buffer.
        host::mach_msg_type_number_t count = host::HOST_VM_INFO_COUNT;
        host::host_statistics(host::mach_host_self(), host::HOST_VM_INFO, reinterpret_cast<host::host_info_t>(&stats),
                              &count);
        return std::to_string(stats.free_count);
    };
    // The page size is needed to turn MemAvailable into a page count. For example, 65536 kB is 64
    // << 20 bytes, which comes to 16384 pages if pages are 4096 bytes.
    host::vm_size_t pageSize = 0;
    host::host_page_size(host::mach_host_self(), &pageSize);
    struct Case {
        const char* name;
        const char* file;
        const char* before;
        const char* after;
        std::function<std::string()> read;
        std::string shownBefore, shownAfter;
    } cases[] = {
        {"kernel release", "proc/sys/kernel/osrelease", "6.1.0\n", "6.8.0\n", unameField(&host::utsname::release),
         "6.1.0", "6.8.0"},
        {"kernel version", "proc/sys/kernel/version", "#1 SMP\n", "#2 SMP\n", unameField(&host::utsname::version),
         "#1 SMP", "#2 SMP"},
        {"machine", "sys/class/dmi/id/product_name", "20S0\n", "20S1\n", unameField(&host::utsname::machine),
         "LENOVO,20S0", "LENOVO,20S1"},
        {"model", "sys/class/dmi/id/board_name", "A\n", "B\n", model, "A", "B"},
        {"system name", "etc/os-release", "NAME=Debian\n", "NAME=Fedora\n",
         [] { return UIDevice::currentDevice().systemName(); }, "Debian", "Fedora"},
        {"free memory", "proc/meminfo", "MemAvailable: 65536 kB\n", "MemAvailable: 131072 kB\n", freePages,
         std::to_string((64u << 20) / pageSize), std::to_string((128u << 20) / pageSize)},
    };
    for (const auto& c : cases) {
        testsupport::TempDir root;
        // Written for every case because the machine name joins this vendor with the product name,
        // as in "LENOVO,20S0".
        root.write("sys/class/dmi/id/sys_vendor", "LENOVO\n");
        root.write(c.file, c.before);
        testsupport::ScopedDeviceRoot scoped(root.path());
        {
            // The file is rewritten between the two reads inside the scope, so equal results show
            // the second read was answered by the first; the read after the scope must then see
            // the new contents.
            host::ReadOnceScope scope;
            EXPECT_EQ(c.read(), c.shownBefore) << c.name;
            root.write(c.file, c.after);
            EXPECT_EQ(c.read(), c.shownBefore) << c.name << ": the scope's reading answers";
        }
        EXPECT_EQ(c.read(), c.shownAfter) << c.name << ": read afresh outside a scope";
    }
}

} // namespace
