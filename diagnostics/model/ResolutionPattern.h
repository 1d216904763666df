// The resolution test's pattern: columns one device pixel wide, in groups of twenty whose spacing grows by one
// pixel from group to group, drawn across four coloured bands inside a 50-point margin. Its geometry is plain data
// so that it can be checked without drawing.
#pragma once

#include "coregraphics/CGContext.h"

#include <array>
#include <vector>

struct ResolutionPatternBand {
    CGFloat y;
    CGFloat height;
    std::array<CGFloat, 4> color; // red, green, blue, alpha in device RGB
};

struct ResolutionPattern {
    CGFloat pixelSize;  // one device pixel, in points
    CGFloat bandHeight; // every band is this high
    std::array<ResolutionPatternBand, 4> bands;
    std::vector<CGFloat> columns; // x of every column, left to right
};

inline constexpr CGFloat kResolutionPatternMargin = 50;
inline constexpr size_t kResolutionPatternColumnsPerGroup = 20;

// The pattern for a rectangle width x height points on a screen of the given scale (device pixels per point; a
// scale that is not positive counts as 1). Positions are in the rectangle's own coordinates.
ResolutionPattern ResolutionPatternMake(CGFloat width, CGFloat height, CGFloat screenScale);

// Four rectangle fills per column, one in each band from the top; nothing without a context.
void ResolutionPatternDraw(const ResolutionPattern& pattern, CGContextRef context);
