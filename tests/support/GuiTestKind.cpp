// Linked into the tests of windows only (tests/gui): tells the test main to make the widget application and to
// fail a test on any Qt warning.
extern const bool tavrinTestsOfWindows;
const bool tavrinTestsOfWindows = true;
