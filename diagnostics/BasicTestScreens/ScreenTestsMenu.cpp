// The screen-test menu's table and the test view's frame.
#include "ScreenTestsMenu.h"

#include "foundation/NSObjCRuntime.h"

namespace {

// Only the hardware rows set a result key, so this row's resultKey keeps its empty default.
constexpr ScreenTestsMenuRow kResolutionRows[] = {
    {"Resolution Test", "View grid to show maximum resolution of the screen", ScreenTest::Resolution},
};

// One row per solid-colour test, in the same order as those members of ScreenTest.
constexpr ScreenTestsMenuRow kColorRows[] = {
    {"Red Color Test", "View full screen solid red color", ScreenTest::Red},
    {"Green Color Test", "View full screen solid green color", ScreenTest::Green},
    {"Blue Color Test", "View full screen solid blue color", ScreenTest::Blue},
    {"Gray Color Test", "View full screen solid 50% gray color", ScreenTest::Gray},
    {"White Color Test", "View full screen solid white color", ScreenTest::White},
    {"Black Color Test", "View full screen solid black color", ScreenTest::Black},
};

// Each real test names its key in the results file. The last row is the mail setting rather than a
// test, so it leaves the key empty.
constexpr ScreenTestsMenuRow kHardwareRows[] = {
    {"Touch Grid Test", "Touch every cell of a grid over the whole screen", ScreenTest::TouchGrid, "touchGrid"},
    {"Multitouch Test", "Count the points the screen reports at once", ScreenTest::Multitouch, "multitouch"},
    {"Buttons Test", "Press volume up, volume down and power", ScreenTest::Buttons, "buttons"},
    {"Vibration Test", "Feel the vibrator buzz", ScreenTest::Vibration, "vibration"},
    {"Speaker and Microphone Test", "Play a tone and hear it back", ScreenTest::SpeakerMicrophone, "speakerMicrophone"},
    {"Proximity Sensor Test", "Cover the proximity sensor", ScreenTest::Proximity, "proximity"},
    {"Ambient Light Sensor Test", "Cover the ambient light sensor", ScreenTest::AmbientLight, "ambientLight"},
    {"Position Fix Test", "Time to the first position fix", ScreenTest::Location, "location"},
    {"Send Results with Mailed Reports", "The maker receives the results only when checked", ScreenTest::MailResults},
};

// Each section's span refers to one of the static arrays above, so the spans stay valid for the
// whole run. Hardware Tests must stay last, as the header promises.
constexpr ScreenTestsMenuSection kSections[] = {
    {"Resolution", kResolutionRows},
    {"Color", kColorRows},
    {"Hardware Tests", kHardwareRows},
};

} // namespace

// The array converts to a span over all three sections; no section is copied.
std::span<const ScreenTestsMenuSection> ScreenTestsMenuSections() { return kSections; }

const ScreenTestsMenuRow* ScreenTestsMenuRowAt(long section, long row) {
    // Negative indices are turned away before the unsigned casts. For example, (1, 6) passes the
    // section test, but Color has six rows (0 to 5), so the row test gives nullptr.
    if (section < 0 || row < 0 || static_cast<size_t>(section) >= std::size(kSections)) return nullptr;
    const auto& rows = kSections[section].rows;
    return static_cast<size_t>(row) < rows.size() ? &rows[row] : nullptr;
}

CGRect ScreenTestsTestScreenFrame(CGRect screenBounds, double foundationVersion,
                                  UIInterfaceOrientation statusBarOrientation) {
    // Only the two landscape orientations swap sides; every other value keeps the bounds.
    const bool landscape = statusBarOrientation == UIInterfaceOrientation::LandscapeRight ||
                           statusBarOrientation == UIInterfaceOrientation::LandscapeLeft;
    // For example, old-system portrait bounds of 320×568 in LandscapeLeft become 568×320. The
    // origin is set to 0,0 rather than taken from the bounds.
    if (foundationVersion <= NSFoundationVersionNumber_iOS_7_1 && landscape)
        return CGRectMake(0, 0, screenBounds.size.height, screenBounds.size.width);
    // On newer systems, or when not in landscape, the bounds come back as they are, origin
    // included.
    return screenBounds;
}
