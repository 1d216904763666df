// The test view's frame: the screen's bounds, with width and height exchanged only for a landscape status bar on
// systems up to Foundation 1047.25.
#include "ScreenTestsMenu.h"
#include "foundation/NSObjCRuntime.h"

#include <gtest/gtest.h>

namespace {

// Each case swaps width and height only when the version is at most 1047.25 and the orientation is
// one of the two landscapes. 1047.26, the running layer's own version and the portrait,
// upside-down and unknown orientations all keep the 320 x 568 bounds.
TEST(ScreenTestsFrameTest, LandscapeCorrectionOnlyOnOldSystems) {
    using O = UIInterfaceOrientation;
    const CGRect portraitBounds = CGRectMake(0, 0, 320, 568);
    const CGRect exchanged = CGRectMake(0, 0, 568, 320);
    struct Case {
        const char* name;
        double version;
        O orientation;
        CGRect expected;
    } cases[] = {
        {"iOS 7.1, landscape right", 1047.25, O::LandscapeRight, exchanged},
        {"iOS 7.1, landscape left", 1047.25, O::LandscapeLeft, exchanged},
        {"iOS 7.0, landscape left", 1047.20, O::LandscapeLeft, exchanged},
        {"iOS 7.1, portrait", 1047.25, O::Portrait, portraitBounds},
        {"iOS 7.1, upside down", 1047.25, O::PortraitUpsideDown, portraitBounds},
        {"iOS 7.1, unknown", 1047.25, O::Unknown, portraitBounds},
        {"just after iOS 7.1, landscape", 1047.26, O::LandscapeRight, portraitBounds},
        {"iOS 8, landscape", 1140.11, O::LandscapeLeft, portraitBounds},
        {"this layer's version, landscape", NSFoundationVersionNumber, O::LandscapeRight, portraitBounds},
    };
    // Printing the frame's size on failure shows whether the swap happened when it should not
    // have, or failed to happen when it should.
    for (const auto& c : cases) {
        const CGRect frame = ScreenTestsTestScreenFrame(portraitBounds, c.version, c.orientation);
        EXPECT_TRUE(CGRectEqualToRect(frame, c.expected))
            << c.name << ": got " << frame.size.width << " x " << frame.size.height;
    }
    // Bounds that start at 10, 20 still give an exchanged frame at 0, 0 of 568 by 320, so the
    // origin is not carried over.
    const CGRect offset = CGRectMake(10, 20, 320, 568);
    EXPECT_TRUE(CGRectEqualToRect(ScreenTestsTestScreenFrame(offset, 1047.25, O::LandscapeLeft), exchanged))
        << "the exchanged frame starts at the origin";
}

} // namespace
