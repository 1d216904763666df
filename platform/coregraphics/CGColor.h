// Colour spaces and colours of the drawing layer. Only the device RGB space exists; a colour holds its four
// components (red, green, blue, alpha, each 0 to 1). Both are shared, immutable objects.
#pragma once

#include "CGGeometry.h"

#include <array>
#include <cstddef>
#include <memory>

enum class CGColorSpaceModel { RGB };

struct CGColorSpace {
    CGColorSpaceModel model;
};
using CGColorSpaceRef = std::shared_ptr<const CGColorSpace>;

struct CGColor {
    CGColorSpaceRef space;
    std::array<CGFloat, 4> components; // red, green, blue, alpha
};
using CGColorRef = std::shared_ptr<const CGColor>;

CGColorSpaceRef CGColorSpaceCreateDeviceRGB();
size_t CGColorSpaceGetNumberOfComponents(const CGColorSpaceRef& space); // without alpha

// components holds the space's components followed by alpha. Each is clamped to 0...1 (a value that is not a
// number reads as 0). Nothing without a space or components.
CGColorRef CGColorCreate(const CGColorSpaceRef& space, const CGFloat* components);
size_t CGColorGetNumberOfComponents(const CGColorRef& color); // with alpha; 0 for no colour
const CGFloat* CGColorGetComponents(const CGColorRef& color); // null for no colour
