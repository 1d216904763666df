// The chart's axes without a toolkit: round steps for value and time axes, and the texts of their labels in English
// and German.
#include "uikit/UIPlotView.h"

#include "foundation/NSBundle.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(PlotAxesTest, ValueTicksAreRoundStepsCoveringTheData) {
    struct Case {
        const char* name;
        double low, high;
        int wanted;
        double first, step;
        int count;
    };
    // wanted is a hint, not the count. For example, 0 to 100 with 4 wanted gives 0, 50, 100, while
    // 5 wanted gives 0, 20 … 100. Likewise, -0.12 to 0.98 gives -0.5, 0, 0.5, 1. A flat line at
    // 9.81 still gets a span (8 to 11), reversed bounds are put in order, and a NaN bound gives 0,
    // 0.5, 1.
    const Case cases[] = {
        {"gravity on one axis", -0.12, 0.98, 4, -0.5, 0.5, 4},
        {"a trace's two steps", -1.02, 0.01, 2, -2, 1, 4},
        {"pressure in hPa", 1013.2, 1013.9, 4, 1013.2, 0.2, 5},
        {"battery level", 0, 100, 4, 0, 50, 3},
        {"battery level, finer", 0, 100, 5, 0, 20, 6},
        {"power in watts", 3.1, 41.7, 4, 0, 10, 6},
        {"a flat line at zero", 0, 0, 2, -1, 1, 3},
        {"a flat line at 9.81", 9.81, 9.81, 2, 8, 1, 4},
        {"upside down", 1, -1, 2, -1, 1, 3},
        {"no numbers", NAN, 1, 2, 0, 0.5, 3},
    };
    for (const auto& c : cases) {
        const UIPlotTicks ticks = plotTicks(c.low, c.high, c.wanted);
        // The 1e-9 tolerance absorbs floating error in steps such as 0.2.
        EXPECT_NEAR(ticks.first, c.first, 1e-9) << c.name;
        EXPECT_NEAR(ticks.step, c.step, 1e-9) << c.name;
        EXPECT_EQ(ticks.count, c.count) << c.name;
        // The covering check is skipped for the NaN case, where there is no range to cover.
        if (std::isfinite(c.low)) {
            EXPECT_LE(ticks.first, std::min(c.low, c.high) + 1e-9) << c.name;
            EXPECT_GE(ticks.last(), std::max(c.low, c.high) - 1e-9) << c.name;
        }
    }
}

TEST(PlotAxesTest, TimeStepsAreRoundDurations) {
    struct Case {
        double span;
        int wanted;
        double step;
    };
    // The steps are round durations: 600 s in 5 gives 120 s, 12 hours in 5 gives 3 hours and 5
    // days in 2 gives 3 days. A span of zero or below gives one second.
    const Case cases[] = {
        {30, 3, 10},
        {30, 5, 10},
        {60, 5, 15},
        {600, 5, 120},
        {3600, 5, 900},
        {12 * 3600, 5, 10800},
        {5 * 86400, 2, 3 * 86400},
        {0, 3, 1},
        {-5, 3, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(plotTimeStep(c.span, c.wanted), c.step) << c.span << " s in " << c.wanted;
}

struct LabelCase {
    const char* name;
    double seconds, step;
    UIPlotTimeLabels labels;
    const char* english;
    const char* german;
};

TEST(PlotAxesTest, TimeLabelsInTheUsersLanguage) {
    constexpr auto before = UIPlotTimeLabels::BeforeEnd, since = UIPlotTimeLabels::SinceStart;
    // BeforeEnd labels count back with a U+2212 minus and read "now" at zero, which alone is
    // translated. SinceStart labels count up from a bare 0. Units move from s to min to h, so 5400
    // s by a 5400 step reads 1.5 h.
    const LabelCase cases[] = {
        {"the end of a trace", 0, 10, before, "now", "jetzt"},
        {"ten seconds before", 10, 10, before, "\u221210 s", "\u221210 s"},
        {"two minutes before", 120, 120, before, "\u22122 min", "\u22122 min"},
        {"the start of a session", 0, 900, since, "0", "0"},
        {"half an hour in", 1800, 900, since, "30 min", "30 min"},
        {"an hour and a half in", 5400, 5400, since, "1.5 h", "1.5 h"},
        {"three hours in, by hours", 10800, 10800, since, "3 h", "3 h"},
        {"fifteen seconds in", 15, 15, since, "15 s", "15 s"},
    };
    for (const char* language : {"en_GB.UTF-8", "de_DE.UTF-8"}) {
        testsupport::ScopedEnvironment environment{{"LC_ALL", language}};
        // Setting the bundle to its own path makes it reload its tables under the LC_ALL just set.
        NSBundle::setMainBundlePath(NSBundle::mainBundle().bundlePath()); // the tables of the new language
        const bool german = std::string_view(language).substr(0, 2) == "de";
        for (const auto& c : cases)
            EXPECT_EQ(plotTimeLabel(c.seconds, c.step, c.labels), german ? c.german : c.english)
                << c.name << " in " << language;
    }
    // This runs after the last environment scope has ended, so the tables match the restored
    // language for later tests.
    NSBundle::setMainBundlePath(NSBundle::mainBundle().bundlePath());
}

TEST(PlotAxesTest, ValueLabelsHaveTheDecimalsTheirStepNeeds) {
    struct Case {
        double value, step;
        const char* text;
    };
    // The decimals follow the step: a step of 0.05 gives two, 0.002 gives three and whole steps
    // give none. -1e-17 by 0.5 prints as 0.0, with no minus sign.
    const Case cases[] = {
        {0.5, 0.5, "0.5"},    {-2, 1, "-2"},        {1013.25, 0.05, "1013.25"}, {50, 50, "50"},
        {0.25, 0.25, "0.25"}, {-1e-17, 0.5, "0.0"}, {1500, 500, "1500"},        {0.004, 0.002, "0.004"},
    };
    for (const auto& c : cases) EXPECT_EQ(plotValueLabel(c.value, c.step), c.text) << c.value << " by " << c.step;
}

} // namespace
