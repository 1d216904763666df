// The device-independent half of drawing: points to whole device pixels, the fill colour, and the bitmap context
// that draws into memory.
#include "CGContext.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// The first device pixel whose centre lies at or after the edge. An edge through a pixel centre (a half-pixel
// position at a fractional scale) counts that pixel in on either side of the rounding noise of its arithmetic, so
// that both edges of a one-pixel rectangle move together and it stays one pixel wide.
long pixelEdge(CGFloat edgeInPixels) {
    // Edges are limited to half of the long range, so right minus left in CGDevicePixelsInRect
    // cannot overflow.
    constexpr CGFloat kLimit = static_cast<CGFloat>(std::numeric_limits<long>::max() / 2);
    constexpr CGFloat kNoise = 1e-6;
    // Pixel k has its centre at k + 0.5. For example, edge 2.4 gives 2, and edge 2.5 also gives 2,
    // because the noise term keeps pixel 2 inside. Edge 2.6 gives 3.
    const CGFloat edge = std::ceil(edgeInPixels - 0.5 - kNoise);
    if (!(edge > -kLimit)) return static_cast<long>(-kLimit); // also catches NaN
    if (edge > kLimit) return static_cast<long>(kLimit);
    return static_cast<long>(edge);
}

// A value from 0 to 255, rounded to the nearest byte.
uint8_t byteOf(CGFloat value) { return static_cast<uint8_t>(std::lround(std::clamp<CGFloat>(value, 0, 255))); }

// A bitmap context always draws at scale 1. It writes either into caller memory or into its own
// zeroed vector.
class CGBitmapContext final : public CGContext {
public:
    CGBitmapContext(uint8_t* data, size_t width, size_t height, size_t bytesPerRow, std::vector<uint8_t> owned)
        : CGContext(1), data_(data), width_(width), height_(height), bytesPerRow_(bytesPerRow),
          owned_(std::move(owned)) {
        // When the caller gave no memory, the context draws into owned_. owned_ is initialised
        // before this body runs, so its buffer is already in place.
        if (!data_) data_ = owned_.data();
    }

    void* data() const { return data_; }
    size_t width() const { return width_; }
    size_t height() const { return height_; }
    size_t bytesPerRow() const { return bytesPerRow_; }

protected:
    // The rectangle is clipped to the bitmap, and the colour is premultiplied and blended
    // source-over in RGBA byte order. For example, pure red at alpha 0.5 over a zero pixel gives R
    // 127.5 and A 127.5, both rounded to 128.
    void fillDevicePixels(const CGDevicePixelRect& pixels, const CGColor& color) override {
        const long left = std::max(pixels.x, 0L);
        const long top = std::max(pixels.y, 0L);
        const long right = std::min(pixels.x + pixels.width, static_cast<long>(width_));
        const long bottom = std::min(pixels.y + pixels.height, static_cast<long>(height_));
        const CGFloat alpha = color.components[3];
        const std::array<CGFloat, 4> source{color.components[0] * alpha * 255, color.components[1] * alpha * 255,
                                            color.components[2] * alpha * 255, alpha * 255};
        for (long y = top; y < bottom; ++y) {
            // Rows are bytesPerRow apart and may be padded. Within a row, each pixel is 4 bytes.
            uint8_t* pixel = data_ + static_cast<size_t>(y) * bytesPerRow_ + static_cast<size_t>(left) * 4;
            for (long x = left; x < right; ++x, pixel += 4) {
                for (size_t c = 0; c < 4; ++c) pixel[c] = byteOf(source[c] + pixel[c] * (1 - alpha));
            }
        }
    }

private:
    uint8_t* data_;
    size_t width_;
    size_t height_;
    size_t bytesPerRow_;
    std::vector<uint8_t> owned_;
};

// For any context that is not a bitmap context, the cast gives null, so the getters below return 0
// or null.
const CGBitmapContext* bitmapContext(CGContextRef context) { return dynamic_cast<const CGBitmapContext*>(context); }

} // namespace

// Standardising turns negative sizes into positive ones. A rectangle that covers no pixel centre
// keeps its origin pixel but gets zero size.
CGDevicePixelRect CGDevicePixelsInRect(CGRect rect, CGFloat scaleX, CGFloat scaleY) {
    rect = CGRectStandardize(rect);
    const long left = pixelEdge(rect.origin.x * scaleX);
    const long top = pixelEdge(rect.origin.y * scaleY);
    const long right = pixelEdge((rect.origin.x + rect.size.width) * scaleX);
    const long bottom = pixelEdge((rect.origin.y + rect.size.height) * scaleY);
    if (right <= left || bottom <= top) return CGDevicePixelRect{left, top, 0, 0};
    return CGDevicePixelRect{left, top, right - left, bottom - top};
}

// The fill colour starts as opaque black.
CGContext::CGContext(CGFloat scale)
    : scaleX_(scale), scaleY_(scale),
      fillColor_(CGColorCreate(CGColorSpaceCreateDeviceRGB(), std::array<CGFloat, 4>{0, 0, 0, 1}.data())) {}

// Scales multiply, so repeated calls compose. For example, 2 then 1.5 gives 3.
void CGContext::scaleBy(CGFloat sx, CGFloat sy) {
    scaleX_ *= sx;
    scaleY_ *= sy;
}

// A null colour is ignored, so fillColor_ is never null, which fillRect relies on when it
// dereferences it.
void CGContext::setFillColor(CGColorRef color) {
    if (color) fillColor_ = std::move(color);
}

// Rectangles that cover no pixel centre draw nothing.
void CGContext::fillRect(CGRect rect) {
    const CGDevicePixelRect pixels = CGDevicePixelsInRect(rect, scaleX_, scaleY_);
    if (pixels.width > 0 && pixels.height > 0) fillDevicePixels(pixels, *fillColor_);
}

void CGContextSetFillColorWithColor(CGContextRef context, const CGColorRef& color) {
    if (context) context->setFillColor(color);
}

void CGContextFillRect(CGContextRef context, CGRect rect) {
    if (context) context->fillRect(rect);
}

void CGContextScaleCTM(CGContextRef context, CGFloat sx, CGFloat sy) {
    if (context) context->scaleBy(sx, sy);
}

// Only 8-bit premultiplied RGBA in the RGB space is accepted, with each side from 1 to 32768.
std::unique_ptr<CGContext> CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                                 size_t bytesPerRow, const CGColorSpaceRef& space,
                                                 uint32_t bitmapInfo) {
    constexpr size_t kMaxSide = 1u << 15; // larger than any screen, small enough that rows and offsets fit
    if (bitsPerComponent != 8 || !space || space->model != CGColorSpaceModel::RGB ||
        bitmapInfo != kCGImageAlphaPremultipliedLast || width == 0 || height == 0 || width > kMaxSide ||
        height > kMaxSide)
        return nullptr;
    // A bytesPerRow of 0 means tightly packed rows; width 100 gives 400. Any smaller nonzero value
    // is refused.
    if (bytesPerRow == 0) bytesPerRow = width * 4;
    if (bytesPerRow < width * 4) return nullptr;
    std::vector<uint8_t> owned;
    // Only owned memory is zeroed. Caller memory keeps its contents, and drawing blends over them.
    if (!data) owned.assign(bytesPerRow * height, 0);
    return std::make_unique<CGBitmapContext>(static_cast<uint8_t*>(data), width, height, bytesPerRow,
                                             std::move(owned));
}

void* CGBitmapContextGetData(CGContextRef context) {
    const auto* bitmap = bitmapContext(context);
    return bitmap ? bitmap->data() : nullptr;
}

size_t CGBitmapContextGetWidth(CGContextRef context) {
    const auto* bitmap = bitmapContext(context);
    return bitmap ? bitmap->width() : 0;
}

size_t CGBitmapContextGetHeight(CGContextRef context) {
    const auto* bitmap = bitmapContext(context);
    return bitmap ? bitmap->height() : 0;
}

size_t CGBitmapContextGetBytesPerRow(CGContextRef context) {
    const auto* bitmap = bitmapContext(context);
    return bitmap ? bitmap->bytesPerRow() : 0;
}
