// The screen the window is on: bounds in points, and the scale factors (device pixels per point).
#pragma once

#include "coregraphics/CGGeometry.h"

#include <optional>

// What a screen says about itself, for the Display page of a machine whose record and panel say nothing: its size
// in device pixels, its scale, its physical size where the display server knows it, and its refresh rate.
struct UIScreenFacts {
    CGRect nativeBounds{};                     // device pixels
    CGFloat nativeScale = 1;                   // device pixels per point (1.25, 1.5, 2, ...)
    std::optional<CGSize> physicalMillimetres; // nothing when the display server does not know it
    std::optional<double> refreshRate;         // hertz; nothing when unknown
    bool operator==(const UIScreenFacts&) const = default;
};

// Posted on the main thread when the key window moved to another screen, or its screen's mode, size or scale changed.
inline constexpr const char* UIScreenModeDidChangeNotification = "UIScreenModeDidChangeNotification";

class UIScreen {
public:
    static UIScreen& mainScreen();
    CGRect bounds() const;       // the primary screen's size in points
    CGFloat scale() const;       // the device pixel ratio, rounded up to a whole number (1, 2, 3)
    CGFloat nativeScale() const; // the device pixel ratio as the desktop gives it (1.25, 1.5, 2, ...)
    // The facts of the screen the key window is on (the primary one before there is a window); nothing without one.
    std::optional<UIScreenFacts> facts() const;
};

// For code outside the windowed module: the facts of the screen the key window is on, from the windowed module on the
// live device; on a captured device, the screen its description names (device.json "screen"), since the window's own
// screen is not that device's. Nothing when neither is known. Main thread only.
std::optional<UIScreenFacts> UIScreenFactsOfKeyWindow();
