// The pacing of a card's repaints: a sequence of changes and repaints at given times, and what each change is told.
#include "RepaintPacer.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// One event in a case's timeline: a change asks the pacer what to do, and a repaint reports that
// the card was drawn at that time. Told is read only for changes.
struct Step {
    enum Kind { change, repaint } kind;
    double at;
    std::optional<double> told; // for a change: 0 now, > 0 wait, nothing: a repaint is already waiting
};

TEST(RepaintPacerTest, ChangesWithinTheIntervalWaitForItsEnd) {
    struct Case {
        const char* name;
        double interval;
        std::vector<Step> steps;
    };
    // Worked from "further changes", with an interval of 1.0 and a repaint at 5. A change at 5.3
    // is told 0.7 (5 + 1.0 − 5.3). The change at 5.5 gets nothing because a repaint is already
    // waiting. After the repaint at 6.0, a change at 6.4 is told 0.6.
    const Case cases[] = {
        {"the first change shows at once", 0.2, {{Step::change, 5, 0.0}}},
        {"a change after a quiet interval shows at once",
         0.2,
         {{Step::change, 5, 0.0}, {Step::repaint, 5, {}}, {Step::change, 5.2, 0.0}}},
        {"a change too soon waits for the rest of the interval",
         0.2,
         {{Step::change, 5, 0.0}, {Step::repaint, 5, {}}, {Step::change, 5.05, 0.15}}},
        {"further changes join the waiting repaint",
         1.0,
         {{Step::change, 5, 0.0},
          {Step::repaint, 5, {}},
          {Step::change, 5.3, 0.7},
          {Step::change, 5.5, std::nullopt},
          {Step::repaint, 6.0, {}},
          {Step::change, 6.4, 0.6}}},
        {"no interval: every change shows at once",
         0,
         {{Step::change, 5, 0.0}, {Step::repaint, 5, {}}, {Step::change, 5, 0.0}}},
        {"a clock that went back shows at once",
         0.2,
         {{Step::change, 5, 0.0}, {Step::repaint, 5, {}}, {Step::change, 4, 0.0}}},
    };
    for (const auto& c : cases) {
        // A new pacer for each case, so no repaint time carries over from the case before.
        RepaintPacer pacer(c.interval);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            if (step.kind == Step::repaint) {
                pacer.shown(step.at);
                // Every repaint must leave nothing waiting, including one that ends a wait.
                EXPECT_FALSE(pacer.waiting()) << c.name << ", step " << i;
                continue;
            }
            const auto told = pacer.changed(step.at);
            // On a mismatch ASSERT leaves the whole test, so both optionals are known to hold
            // values when they are dereferenced below.
            ASSERT_EQ(told.has_value(), step.told.has_value()) << c.name << ", step " << i;
            // Near rather than equal, because differences such as 5.2 − 5.05 are not exact in
            // floating point.
            if (told) EXPECT_NEAR(*told, *step.told, 1e-9) << c.name << ", step " << i;
        }
    }
}

} // namespace
