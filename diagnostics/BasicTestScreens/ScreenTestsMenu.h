// The screen-test menu as data: its sections, rows and the test each row shows, and the frame a test view takes
// on the screen. The menu controller and its tests read these; no windows are needed for them.
#pragma once

#include "coregraphics/CGGeometry.h"
#include "uikit/UIViewController.h"

#include <span>
#include <string_view>

enum class ScreenTest {
    Resolution,
    Red,
    Green,
    Blue,
    Gray,
    White,
    Black,
    // The hardware tests: guided screens that end in pass, fail or skip.
    TouchGrid,
    Multitouch,
    Buttons,
    Vibration,
    SpeakerMicrophone,
    Proximity,
    AmbientLight,
    Location,
    // Not a test: whether the results go with the report mailed to the maker (the user default
    // "mailHardwareTests"), a row that checks and unchecks.
    MailResults,
};

// The rows of the Hardware Tests section (their texts are shown translated).
inline bool ScreenTestIsHardwareRow(ScreenTest test) { return test >= ScreenTest::TouchGrid; }

struct ScreenTestsMenuRow {
    std::string_view title;
    std::string_view detail;
    ScreenTest test;
    std::string_view resultKey = {}; // a hardware test's identifier in the results file; empty for the others
};

struct ScreenTestsMenuSection {
    std::string_view header;
    std::span<const ScreenTestsMenuRow> rows;
};

// Sections in table order; rows within each in table order. The last section, "Hardware Tests", holds the guided
// hardware tests, whose texts are shown translated.
std::span<const ScreenTestsMenuSection> ScreenTestsMenuSections();

// The row at (section, row), or nothing outside the table.
const ScreenTestsMenuRow* ScreenTestsMenuRowAt(long section, long row);

// The frame a test view takes for the screen's bounds. Up to iOS 7.1 (Foundation 1047.25) the screen's bounds stay
// in portrait when the interface turns, so in landscape width and height are exchanged; later systems turn the
// bounds themselves, which are then taken unchanged.
CGRect ScreenTestsTestScreenFrame(CGRect screenBounds, double foundationVersion,
                                  UIInterfaceOrientation statusBarOrientation);
