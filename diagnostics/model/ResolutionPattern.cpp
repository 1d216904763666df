// Where the resolution test's columns and bands lie, and how they are filled.
#include "ResolutionPattern.h"

#include <cmath>

ResolutionPattern ResolutionPatternMake(CGFloat width, CGFloat height, CGFloat screenScale) {
    const CGFloat scale = screenScale > 0 ? screenScale : 1;
    ResolutionPattern pattern{};
    pattern.pixelSize = 1 / scale;
    pattern.bandHeight = (height - 2 * kResolutionPatternMargin) * 0.25;
    const std::array<std::array<CGFloat, 4>, 4> bandColors{{{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {0, 0, 0, 1}}};
    for (size_t band = 0; band < pattern.bands.size(); ++band)
        pattern.bands[band] = {kResolutionPatternMargin + static_cast<CGFloat>(band) * pattern.bandHeight,
                               pattern.bandHeight, bandColors[band]};

    // Columns are counted in whole pixels from the first one, so that positions never drift by adding steps.
    // Within a group the next column must lie at or before the right margin; a new group starts only strictly
    // before it.
    const CGFloat rightEdge = width - kResolutionPatternMargin;
    pattern.columns.push_back(kResolutionPatternMargin);
    if (!std::isfinite(rightEdge)) return pattern;
    unsigned long offsetInPixels = 0;
    unsigned long group = 0;
    size_t indexInGroup = 0;
    for (;;) {
        offsetInPixels += group + 1;
        const bool startsGroup = indexInGroup + 1 == kResolutionPatternColumnsPerGroup;
        const CGFloat x = kResolutionPatternMargin + static_cast<CGFloat>(offsetInPixels) / scale;
        if (startsGroup ? !(x < rightEdge) : !(x <= rightEdge)) break;
        if (startsGroup) {
            ++group;
            indexInGroup = 0;
        } else {
            ++indexInGroup;
        }
        pattern.columns.push_back(x);
    }
    return pattern;
}

void ResolutionPatternDraw(const ResolutionPattern& pattern, CGContextRef context) {
    if (!context) return;
    const CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    std::array<CGColorRef, 4> colors;
    for (size_t band = 0; band < colors.size(); ++band)
        colors[band] = CGColorCreate(space, pattern.bands[band].color.data());
    for (const CGFloat x : pattern.columns) {
        for (size_t band = 0; band < colors.size(); ++band) {
            CGContextSetFillColorWithColor(context, colors[band]);
            CGContextFillRect(context,
                              CGRectMake(x, pattern.bands[band].y, pattern.pixelSize, pattern.bands[band].height));
        }
    }
}
