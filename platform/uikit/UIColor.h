// Colours: fixed RGBA values, and the system colours that follow the light or dark palette of the desktop.
#pragma once

#include <optional>

#include "coregraphics/CGGeometry.h"

class UIColor {
public:
    // The system colours resolve against the palette in use (light or dark) when they are drawn.
    enum class System { None, Blue, Red, Label, SecondaryLabel, Background, GroupedBackground, Separator };

    UIColor() = default;
    static UIColor colorWithRed_green_blue_alpha(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
    static UIColor systemBlueColor();
    static UIColor systemRedColor();
    static UIColor labelColor();
    static UIColor secondaryLabelColor();
    static UIColor systemBackgroundColor();
    static UIColor systemGroupedBackgroundColor();
    static UIColor separatorColor();
    static UIColor blackColor();
    static UIColor whiteColor();
    static UIColor redColor();
    static UIColor greenColor();
    static UIColor blueColor();
    static UIColor clearColor();

    struct RGBA {
        CGFloat red = 0, green = 0, blue = 0, alpha = 1;
        bool operator==(const RGBA&) const = default;
    };
    // The components to draw with under a light or a dark palette.
    RGBA resolved(bool dark) const;
    System system() const { return system_; }

    bool operator==(const UIColor&) const = default;

private:
    UIColor(RGBA rgba, System system) : rgba_(rgba), system_(system) {}
    RGBA rgba_;
    System system_ = System::None;
};
