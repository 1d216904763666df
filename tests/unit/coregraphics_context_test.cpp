// Drawing contexts: which device pixels a rectangle fills, how colours become bytes, and the bitmap context's
// clipping, blending and refusals.
#include "coregraphics/CGContext.h"
#include "uikit/UIGraphics.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace {

// Each case scales a rectangle in points and expects the pixels whose centres it contains, with
// left and top edges counting as inside and right and bottom edges as outside. Half a point at
// scale 2 runs x from 100 to 101 and y from 100 to 383.5, so it covers column 100 and rows 100 to
// 382: {100, 100, 1, 283}. In the fractional case x runs from 62.5 to 63.5, so only the centre at
// 62.5 counts.
TEST(CGContextTest, RectanglesCoverThePixelsWhoseCentresTheyContain) {
    struct Case {
        const char* name;
        CGRect rect;
        CGFloat scale;
        CGDevicePixelRect expected;
    } cases[] = {
        {"one point at scale 1", CGRectMake(3, 4, 1, 1), 1, {3, 4, 1, 1}},
        {"half a point at scale 2 is one pixel", CGRectMake(50, 50, 0.5, 141.75), 2, {100, 100, 1, 283}},
        {"a third of a point at scale 3", CGRectMake(50 + 7.0 / 3, 0, 1.0 / 3, 1), 3, {157, 0, 1, 3}},
        {"fractional scale, column on a half pixel", CGRectMake(50, 0, 0.8, 4), 1.25, {62, 0, 1, 5}},
        {"edges on pixel centres", CGRectMake(0.5, 0.5, 1, 2), 1, {0, 0, 1, 2}},
        {"too thin to reach a centre", CGRectMake(0.6, 0, 0.3, 1), 1, {1, 0, 0, 0}},
        {"negative size is turned around", CGRectMake(10, 10, -2, -3), 1, {8, 7, 2, 3}},
        {"not a number fills nothing", CGRectMake(std::numeric_limits<CGFloat>::quiet_NaN(), 0, 1, 1), 1, {}},
    };
    for (const auto& c : cases) {
        const CGDevicePixelRect pixels = CGDevicePixelsInRect(c.rect, c.scale, c.scale);
        // Empty results are checked only for zero width or height, so their origin is left free.
        if (c.expected.width == 0) {
            EXPECT_TRUE(pixels.width == 0 || pixels.height == 0) << c.name;
        } else {
            EXPECT_EQ(pixels, c.expected) << c.name;
        }
    }
}

struct Pixel {
    int r, g, b, a;
    bool operator==(const Pixel&) const = default;
};

// Reads four bytes at column x of row y, stepping rows by the context's own bytes per row. It
// assumes 8-bit RGBA with alpha last and does no bounds check.
Pixel pixelAt(CGContextRef context, size_t x, size_t y) {
    const auto* row = static_cast<const uint8_t*>(CGBitmapContextGetData(context)) +
                      y * CGBitmapContextGetBytesPerRow(context);
    return {row[x * 4], row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3]};
}

// The colour stays set for later fills that pass no colour of their own.
void fill(CGContextRef context, std::array<CGFloat, 4> rgba, CGRect rect) {
    CGContextSetFillColorWithColor(context, CGColorCreate(CGColorSpaceCreateDeviceRGB(), rgba.data()));
    CGContextFillRect(context, rect);
}

TEST(CGContextTest, BitmapFillsClipsAndBlends) {
    // Passing no data and 0 bytes per row lets the context allocate its rows and choose the
    // stride, which pixelAt reads back.
    auto context = CGBitmapContextCreate(nullptr, 4, 3, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                         kCGImageAlphaPremultipliedLast);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(pixelAt(context.get(), 0, 0), (Pixel{0, 0, 0, 0})) << "a new bitmap is clear";

    CGContextFillRect(context.get(), CGRectMake(-5, -5, 6, 6)); // reaches in from outside: only (0, 0)
    EXPECT_EQ(pixelAt(context.get(), 0, 0), (Pixel{0, 0, 0, 255})) << "the first fill colour is opaque black";
    EXPECT_EQ(pixelAt(context.get(), 1, 0), (Pixel{0, 0, 0, 0}));

    fill(context.get(), {1, 1, 1, 1}, CGRectMake(0, 0, 100, 100));
    fill(context.get(), {0.5, 0.5, 0.5, 1}, CGRectMake(1, 1, 1, 1));
    // 0.5 × 255 = 127.5, which the test expects to round up to 128.
    EXPECT_EQ(pixelAt(context.get(), 1, 1), (Pixel{128, 128, 128, 255})) << "50 % grey";
    fill(context.get(), {1, 0, 0, 0.5}, CGRectMake(2, 1, 1, 1));
    // Premultiplied source-over: red (0.5, 0, 0, 0.5) over white gives r = 0.5 + 0.5 = 1, g = b =
    // 0.5, which becomes 128, and a = 1.
    EXPECT_EQ(pixelAt(context.get(), 2, 1), (Pixel{255, 128, 128, 255})) << "half-transparent red over white";
    // 2 is expected to clamp to 1, −1 to 0 and not-a-number to 0, giving opaque red.
    fill(context.get(), {2, -1, std::numeric_limits<CGFloat>::quiet_NaN(), 1}, CGRectMake(3, 2, 1, 1));
    EXPECT_EQ(pixelAt(context.get(), 3, 2), (Pixel{255, 0, 0, 255})) << "components are clamped";
    EXPECT_EQ(pixelAt(context.get(), 3, 1), (Pixel{255, 255, 255, 255}));

    // A null context is expected to be ignored.
    CGContextFillRect(nullptr, CGRectMake(0, 0, 1, 1));
    // The last colour set was the clamped red above, and a null colour must leave it in place.
    CGContextSetFillColorWithColor(context.get(), nullptr);
    CGContextFillRect(context.get(), CGRectMake(0, 2, 1, 1));
    EXPECT_EQ(pixelAt(context.get(), 0, 2), (Pixel{255, 0, 0, 255})) << "no colour keeps the last one";
}

TEST(CGContextTest, BitmapContextsRefuseWhatTheyCannotHold) {
    const auto rgb = CGColorSpaceCreateDeviceRGB();
    // Each of these must return null. The last asks for 2^20 × 2^20 pixels of 4 bytes each, which
    // is 2^42 bytes.
    EXPECT_EQ(CGBitmapContextCreate(nullptr, 0, 1, 8, 0, rgb, kCGImageAlphaPremultipliedLast), nullptr);
    EXPECT_EQ(CGBitmapContextCreate(nullptr, 1, 1, 16, 0, rgb, kCGImageAlphaPremultipliedLast), nullptr);
    EXPECT_EQ(CGBitmapContextCreate(nullptr, 1, 1, 8, 0, nullptr, kCGImageAlphaPremultipliedLast), nullptr);
    EXPECT_EQ(CGBitmapContextCreate(nullptr, 1, 1, 8, 0, rgb, 0), nullptr);
    EXPECT_EQ(CGBitmapContextCreate(nullptr, 4, 1, 8, 15, rgb, kCGImageAlphaPremultipliedLast), nullptr)
        << "row shorter than the width";
    EXPECT_EQ(CGBitmapContextCreate(nullptr, 1u << 20, 1u << 20, 8, 0, rgb, kCGImageAlphaPremultipliedLast), nullptr);

    // Each 12-byte row holds 8 bytes of pixels (2 × 4) and 4 bytes of padding.
    std::array<uint8_t, 2 * 12> memory{};
    auto context = CGBitmapContextCreate(memory.data(), 2, 2, 8, 12, rgb, kCGImageAlphaPremultipliedLast);
    ASSERT_NE(context, nullptr);
    // The fill uses the default opaque black, so only alpha bytes become nonzero and the padding
    // check can compare with 0.
    CGContextFillRect(context.get(), CGRectMake(0, 0, 10, 10));
    // Byte 12 + 7 is the alpha of pixel 1 in row 1.
    EXPECT_EQ(memory[12 + 7], 255) << "the caller's rows, with their own stride";
    EXPECT_EQ(memory[8], 0) << "the padding of a row is left alone";
}

// Each scope pushes its context when built and pops it when destroyed. The current context is the
// top of that stack, or null when the stack is empty.
TEST(UIGraphicsTest, CurrentContextIsTheInnermostPushed) {
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
    auto outer = CGBitmapContextCreate(nullptr, 1, 1, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                       kCGImageAlphaPremultipliedLast);
    auto inner = CGBitmapContextCreate(nullptr, 1, 1, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                       kCGImageAlphaPremultipliedLast);
    {
        UIGraphicsContextScope outerScope(outer.get());
        {
            UIGraphicsContextScope innerScope(inner.get());
            EXPECT_EQ(UIGraphicsGetCurrentContext(), inner.get());
        }
        EXPECT_EQ(UIGraphicsGetCurrentContext(), outer.get());
    }
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
    UIGraphicsPopContext();
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr) << "popping an empty stack is harmless";
}

} // namespace
