// The screen the window is on: bounds in points, and the scale factors (device pixels per point).
#pragma once

#include "coregraphics/CGGeometry.h"

class UIScreen {
public:
    static UIScreen& mainScreen();
    CGRect bounds() const;       // the primary screen's size in points
    CGFloat scale() const;       // the device pixel ratio, rounded up to a whole number (1, 2, 3)
    CGFloat nativeScale() const; // the device pixel ratio as the desktop gives it (1.25, 1.5, 2, ...)
};
