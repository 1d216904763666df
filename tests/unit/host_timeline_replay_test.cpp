// The timeline replay: the file format's cases, the replay stepping a root's files by an injected clock (no
// waiting), and the promise that the captured tree itself and anything outside the working copy stay untouched.
#include "TestSupport.h"

#include "host/DeviceRoot.h"
#include "host/DeviceRootTimeline.h"
#include "host/HostLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using host::TimelineEvent;
using host::TimelineReplay;
using testsupport::TempDir;

// One row of the parser table: the input text, and either the events it must yield or the line the
// parser must report. An errorLine of 0 picks the success branch, so the events list is only read
// when errorLine is 0.
struct ParseCase {
    const char* name;
    const char* text;
    std::vector<TimelineEvent> events; // when it parses
    size_t errorLine;                  // when it does not (0: it parses)
};

const ParseCase kParseCases[] = {
    {"events, comments and blank lines",
     "# a laptop\n\n0 /sys/class/power_supply/BAT0/capacity 80\n60\t/sys/class/power_supply/BAT0/status\tNot "
     "charging\n",
     {{0, "/sys/class/power_supply/BAT0/capacity", "80"}, {60, "/sys/class/power_supply/BAT0/status", "Not charging"}},
     0},
    {"decimal times, CRLF line ends and trailing blanks",
     "0.5 /proc/x 1 \r\n1.25 /proc/x 2\r\n",
     {{0.5, "/proc/x", "1"}, {1.25, "/proc/x", "2"}},
     0},
    {"a line without a value removes the file", "3 /sys/a/b\n", {{3, "/sys/a/b", std::nullopt}}, 0},
    {"equal times keep file order", "1 /a 1\n1 /a 2\n", {{1, "/a", "1"}, {1, "/a", "2"}}, 0},
    {"time going back", "5 /a 1\n4 /a 2\n", {}, 2},
    {"negative time", "-1 /a 1\n", {}, 1},
    {"time that is not a number", "soon /a 1\n", {}, 1},
    {"time with trailing garbage", "1s /a 1\n", {}, 1},
    {"not a number at all", "nan /a 1\n", {}, 1},
    {"relative path", "1 sys/a 1\n", {}, 1},
    {"climbing path", "1 /sys/../../home/x 1\n", {}, 1},
    {"root itself", "1 / 1\n", {}, 1},
    {"time without path", "# header\n1\n", {}, 2},
};

// Each row runs under SCOPED_TRACE, so a failing expectation names the case it came from.
TEST(TimelineFormat, ParsesOrNamesTheWrongLine) {
    for (const auto& c : kParseCases) {
        SCOPED_TRACE(c.name);
        const auto parsed = host::parseTimeline(c.text);
        if (c.errorLine == 0) {
            ASSERT_TRUE(std::holds_alternative<std::vector<TimelineEvent>>(parsed))
                << std::get<host::TimelineError>(parsed).message;
            // Comparing whole vectors also checks order: the two events at time 1 for "/a" must
            // come out in file order.
            EXPECT_EQ(std::get<std::vector<TimelineEvent>>(parsed), c.events);
        } else {
            ASSERT_TRUE(std::holds_alternative<host::TimelineError>(parsed));
            EXPECT_EQ(std::get<host::TimelineError>(parsed).line, c.errorLine);
        }
    }
}

// Gives each test a capture tree with three battery attributes and a timeline beside them. The
// clock member is read through the lambda passed to start, so a test moves time by assigning to
// clock and nothing ever sleeps. LogCapture collects the host log so that messages can be counted.
struct ReplayFixture : ::testing::Test {
    TempDir dir;
    // Members initialise in declaration order, so dir must stay declared before capture, which is
    // built from it.
    fs::path capture = dir.path() / "capture";
    double clock = 0;
    LogCapture log;

    void SetUp() override {
        // Every captured value differs from every timeline value (90 against 88, 9000000 against
        // 8500000). A read therefore shows whether the replay or the capture answered, and the end
        // of the test can check that the capture is unchanged.
        dir.write("capture/sys/class/power_supply/BAT0/capacity", "90\n");
        dir.write("capture/sys/class/power_supply/BAT0/status", "Discharging\n");
        dir.write("capture/sys/class/power_supply/BAT0/power_now", "9000000\n");
        // Four distinct times (0, 60, 120, 180), with two events at 60 and two at 120. The second
        // event at 120 has no value, so it removes power_now.
        dir.write("capture/timeline.txt", "0 /sys/class/power_supply/BAT0/capacity 88\n"
                                          "60 /sys/class/power_supply/BAT0/capacity 87\n"
                                          "60 /sys/class/power_supply/BAT0/power_now 8500000\n"
                                          "120 /sys/class/power_supply/BAT0/capacity 86\n"
                                          "120 /sys/class/power_supply/BAT0/power_now\n"
                                          "180 /sys/class/power_supply/BAT0/status Full\n");
    }
    // The lambda captures this, so later assignments to clock are seen by the replay. On an error
    // string it records a non-fatal failure and returns null, so the caller's ASSERT_TRUE(replay)
    // stops the test.
    std::unique_ptr<TimelineReplay> start() {
        auto started = TimelineReplay::start(capture, [this] { return clock; });
        if (auto* error = std::get_if<std::string>(&started)) {
            ADD_FAILURE() << *error;
            return nullptr;
        }
        // The unique_ptr is moved out of the variant because it cannot be copied.
        return std::move(std::get<std::unique_ptr<TimelineReplay>>(started));
    }
};

TEST_F(ReplayFixture, FilesFollowTheClockWithoutWaiting) {
    // The capture is installed as the device root first, so the test can see the replay switch to
    // a different root and later put this one back.
    testsupport::ScopedDeviceRoot original(capture);
    auto replay = start();
    ASSERT_TRUE(replay);
    EXPECT_NE(host::deviceRoot(), capture);
    EXPECT_EQ(host::readDeviceAttribute("/sys/class/power_supply/BAT0/capacity"), "88"); // time 0 applied at start

    // 59.9 is just short of the 60-second events: update applies nothing and returns 0, and
    // nextEventTime still reports 60.
    clock = 59.9;
    EXPECT_EQ(replay->update(), 0u);
    EXPECT_EQ(replay->nextEventTime(), 60.0);
    clock = 60;
    // At exactly 60 both events stamped 60 are due, so an event is applied once the clock reaches
    // its time, and the count is 2.
    EXPECT_EQ(replay->update(), 2u);
    EXPECT_EQ(host::readDeviceAttribute("/sys/class/power_supply/BAT0/capacity"), "87");
    EXPECT_EQ(host::readDeviceAttribute("/sys/class/power_supply/BAT0/power_now"), "8500000");

    // One update that jumps to 150 applies both 120-second events but not the one at 180, so the
    // replay is not finished yet.
    clock = 150;
    replay->update();
    EXPECT_EQ(host::readDeviceAttribute("/sys/class/power_supply/BAT0/capacity"), "86");
    EXPECT_EQ(host::readDeviceAttribute("/sys/class/power_supply/BAT0/power_now"), std::nullopt) << "removed";
    EXPECT_FALSE(replay->finished());

    // Asking for an earlier time than the replay has already reached applies nothing and undoes
    // nothing.
    EXPECT_EQ(replay->advanceTo(10), 0u) << "never back";
    replay->advanceTo(1e9);
    EXPECT_TRUE(replay->finished());
    EXPECT_EQ(host::readDeviceAttribute("/sys/class/power_supply/BAT0/status"), "Full");
    // duration is the time of the last event. eventTimes lists each distinct time once, although
    // 60 and 120 each carry two events.
    EXPECT_EQ(replay->duration(), 180.0);
    EXPECT_EQ(replay->eventTimes(), (std::vector<double>{0, 60, 120, 180}));

    // The captured tree is as it was.
    EXPECT_EQ(testsupport::readFile(capture / "sys/class/power_supply/BAT0/capacity"), "90\n");
    EXPECT_EQ(testsupport::readFile(capture / "sys/class/power_supply/BAT0/power_now"), "9000000\n");

    // The working path is read before reset, because destroying the replay removes that directory
    // and restores the root that was in place before.
    const auto working = replay->workingRoot();
    replay.reset();
    EXPECT_EQ(host::deviceRoot(), fs::weakly_canonical(capture)) << "the earlier root comes back";
    EXPECT_FALSE(fs::exists(working)) << "the copy is removed";
}

TEST_F(ReplayFixture, WritesStayInsideTheCopy) {
    // A link in the capture that names an absolute path, and one that climbs out: both resolve inside the copy.
    const auto outside = dir.write("outside/victim", "untouched\n");
    fs::create_directories(capture / "sys/class/hwmon");
    fs::create_symlink(outside.parent_path(), capture / "sys/class/hwmon/hwmon0");
    // The link is resolved from capture/sys/class/hwmon. Four ".." steps go up through hwmon's
    // parents (class, sys, capture) to the temporary directory, and from there to outside/victim.
    fs::create_symlink("../../../../outside/victim", capture / "sys/class/hwmon/link");
    // The timeline is written after the links exist, so the tree that start copies already
    // contains them. The event at time 1 targets BAT9, whose folder is not in the capture.
    dir.write("capture/timeline.txt", "0 /sys/class/hwmon/hwmon0/victim overwritten\n"
                                      "0 /sys/class/hwmon/link overwritten\n"
                                      "1 /sys/class/power_supply/BAT9/capacity 5\n");
    auto replay = start();
    ASSERT_TRUE(replay);
    // advanceTo(1) applies all three events, yet the victim is unchanged.
    replay->advanceTo(1);
    EXPECT_EQ(testsupport::readFile(outside), "untouched\n");
    // The missing BAT9 folder is logged exactly once rather than created.
    EXPECT_EQ(log.countContaining("/sys/class/power_supply/BAT9/capacity: its folder is not in the device tree"), 1u);
}

TEST_F(ReplayFixture, AWrongTimelineIsRefusedWithItsLine) {
    // The second line's time is not a number. The error names the file, the line and the offending
    // token.
    dir.write("capture/timeline.txt", "0 /a 1\nlater /a 2\n");
    // The clock is a constant here because start must fail before any time is read.
    auto started = TimelineReplay::start(capture, [] { return 0.0; });
    ASSERT_TRUE(std::holds_alternative<std::string>(started));
    EXPECT_THAT(std::get<std::string>(started), ::testing::HasSubstr("timeline.txt:2: 'later' is not a time"));

    // With timeline.txt gone, hasTimeline reports false and start still returns an error string
    // rather than a replay.
    fs::remove(capture / "timeline.txt");
    EXPECT_FALSE(host::hasTimeline(capture));
    started = TimelineReplay::start(capture, [] { return 0.0; });
    ASSERT_TRUE(std::holds_alternative<std::string>(started));
}

} // namespace
