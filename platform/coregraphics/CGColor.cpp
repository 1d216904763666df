// The device RGB colour space and colours made in it.
#include "CGColor.h"

#include <algorithm>

namespace {

CGFloat clampedComponent(CGFloat value) {
    // Negatives and NaN become 0. Values above 1 become 1, so 1.5 reads as 1.
    if (!(value >= 0)) return 0; // also catches NaN
    return std::min<CGFloat>(value, 1);
}

} // namespace

CGColorSpaceRef CGColorSpaceCreateDeviceRGB() {
    // One space is created on the first call, with thread-safe static initialisation. Every caller
    // shares that same object.
    static const auto deviceRGB = std::make_shared<const CGColorSpace>(CGColorSpace{CGColorSpaceModel::RGB});
    return deviceRGB;
}

// The device RGB space is the only space that exists, so any space counts 3 components.
size_t CGColorSpaceGetNumberOfComponents(const CGColorSpaceRef& space) { return space ? 3 : 0; }

CGColorRef CGColorCreate(const CGColorSpaceRef& space, const CGFloat* components) {
    if (!space || !components) return nullptr;
    CGColor color{space, {}};
    // Exactly four values are read from the caller's array: red, green, blue and alpha.
    for (size_t i = 0; i < color.components.size(); ++i) color.components[i] = clampedComponent(components[i]);
    return std::make_shared<const CGColor>(std::move(color));
}

size_t CGColorGetNumberOfComponents(const CGColorRef& color) { return color ? color->components.size() : 0; }

const CGFloat* CGColorGetComponents(const CGColorRef& color) { return color ? color->components.data() : nullptr; }
