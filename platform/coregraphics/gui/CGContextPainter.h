// The windowed module's drawing context: fills through a painter (a view's paint event, an image), whole device
// pixels at the paint device's pixel ratio. Only the windowed module includes this.
#pragma once

#include "coregraphics/CGContext.h"

#include <memory>

class QPainter;

// A context whose points are the painter's logical pixels at its current origin; its scale is the paint device's
// device pixel ratio. The painter must outlive the context.
std::unique_ptr<CGContext> CGContextCreateWithPainter(QPainter& painter);
