// Drawing contexts: the fill colour and rectangle fills, which is all the screens draw. A context maps points to
// device pixels by a scale (its current transformation; y grows downward) and fills whole device pixels only:
// a pixel is filled when its centre lies inside the rectangle, so edges are never smoothed and a rectangle one
// device pixel wide covers exactly one column of pixels. Back ends (an in-memory bitmap here, the windowed
// module's painter) only fill runs of whole pixels.
#pragma once

#include "CGColor.h"
#include "CGGeometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// A block of whole device pixels; empty when width or height is 0.
struct CGDevicePixelRect {
    long x = 0;
    long y = 0;
    long width = 0;
    long height = 0;
    bool operator==(const CGDevicePixelRect&) const = default;
};

// The device pixels whose centres lie inside rect (in points) at the given scale.
CGDevicePixelRect CGDevicePixelsInRect(CGRect rect, CGFloat scaleX, CGFloat scaleY);

class CGContext {
public:
    virtual ~CGContext() = default;
    CGContext(const CGContext&) = delete;
    CGContext& operator=(const CGContext&) = delete;

    CGFloat scaleX() const { return scaleX_; }
    CGFloat scaleY() const { return scaleY_; }
    void scaleBy(CGFloat sx, CGFloat sy);

    const CGColorRef& fillColor() const { return fillColor_; }
    void setFillColor(CGColorRef color);
    void fillRect(CGRect rect);

protected:
    explicit CGContext(CGFloat scale);
    // Fills the block (never empty) with the colour, blended over what is there by the colour's alpha.
    virtual void fillDevicePixels(const CGDevicePixelRect& pixels, const CGColor& color) = 0;

private:
    CGFloat scaleX_;
    CGFloat scaleY_;
    CGColorRef fillColor_;
};

// A context that someone else owns (the current context of a view's drawing).
using CGContextRef = CGContext*;

// A null context changes and draws nothing. A null colour leaves the fill colour as it is. The fill colour of a
// new context is opaque black.
void CGContextSetFillColorWithColor(CGContextRef context, const CGColorRef& color);
void CGContextFillRect(CGContextRef context, CGRect rect);
void CGContextScaleCTM(CGContextRef context, CGFloat sx, CGFloat sy);

// ---- bitmap contexts: drawing into memory ----

// Premultiplied red, green, blue and alpha, one byte each, in that order.
inline constexpr uint32_t kCGImageAlphaPremultipliedLast = 1;

// A context drawing into width x height device pixels at scale 1 (CGContextScaleCTM sets the points-to-pixels
// scale). With data null the context owns a zeroed buffer; otherwise data must hold height rows of bytesPerRow
// bytes and outlive the context. bytesPerRow 0 means width x 4. Only 8 bits per component in device RGB with
// kCGImageAlphaPremultipliedLast is offered; anything else, or a row too short for width, gives nothing.
std::unique_ptr<CGContext> CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                                 size_t bytesPerRow, const CGColorSpaceRef& space,
                                                 uint32_t bitmapInfo);
// Null, or 0, for a context that is not a bitmap context.
void* CGBitmapContextGetData(CGContextRef context);
size_t CGBitmapContextGetWidth(CGContextRef context);
size_t CGBitmapContextGetHeight(CGContextRef context);
size_t CGBitmapContextGetBytesPerRow(CGContextRef context);
