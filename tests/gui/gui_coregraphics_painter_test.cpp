// The windowed module's drawing context: through a painter on an image of a given device pixel ratio, the
// resolution pattern lands on exactly the device pixels that the in-memory bitmap context fills.
#include "ResolutionPattern.h"
#include "coregraphics/gui/CGContextPainter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// Opaque white as red, green, blue and alpha components.
const CGFloat kWhite[] = {1, 1, 1, 1};

// Width and height are in points; each context is already scaled, and the scale only tells the
// pattern how many device pixels a point has.
void drawTestScreen(CGContextRef context, CGFloat width, CGFloat height, CGFloat scale) {
    CGContextSetFillColorWithColor(context, CGColorCreate(CGColorSpaceCreateDeviceRGB(), kWhite));
    CGContextFillRect(context, CGRectMake(0, 0, width, height));
    ResolutionPatternDraw(ResolutionPatternMake(width, height, scale), context);
}

TEST(CGContextPainterTest, PatternThroughAPainterMatchesTheBitmapPixelForPixel) {
    struct Case {
        const char* name;
        CGFloat width, height, scale;
    } cases[] = {
        {"375 x 667 at scale 2", 375, 667, 2},
        {"320 x 568 at scale 2", 320, 568, 2},
        {"375 x 667 at scale 3", 375, 667, 3},
        {"800 x 600 at fractional scale 1.25", 800, 600, 1.25},
        {"1280 x 720 at scale 1", 1280, 720, 1},
    };
    for (const auto& c : cases) {
        // Rounded up to whole device pixels: 800 × 1.25 gives 1000 and 600 × 1.25 gives 750, while
        // 375 × 3 gives 1125 exactly.
        const int pixelsWide = int(std::ceil(c.width * c.scale));
        const int pixelsHigh = int(std::ceil(c.height * c.scale));

        // Premultiplied RGBA at 8 bits per channel has the same byte order as the bitmap context's
        // premultiplied-last layout, which the byte comparison below needs.
        QImage image(pixelsWide, pixelsHigh, QImage::Format_RGBA8888_Premultiplied);
        // With this ratio the painter works in points, so the context built on it must report the
        // same x scale.
        image.setDevicePixelRatio(c.scale);
        image.fill(Qt::transparent);
        {
            // The painter ends at the close of this block, before the image is saved or read.
            QPainter painter(&image);
            auto context = CGContextCreateWithPainter(painter);
            ASSERT_EQ(context->scaleX(), c.scale) << c.name;
            drawTestScreen(context.get(), c.width, c.height, c.scale);
        }
        // Setting this environment variable to a folder saves each case's rendering as a PNG for
        // inspection; the comparison does not depend on it.
        if (const char* folder = std::getenv("TAVRIN_RENDER_DIR"))
            image.save(QString("%1/pattern-%2x%3@%4.png").arg(folder).arg(c.width).arg(c.height).arg(c.scale));

        // Null data lets the context allocate its own buffer, and 0 bytes per row lets it choose
        // the stride, which is read back below.
        auto bitmap = CGBitmapContextCreate(nullptr, pixelsWide, pixelsHigh, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                            kCGImageAlphaPremultipliedLast);
        // Scaling the CTM by the same factor makes both contexts take the same point coordinates.
        CGContextScaleCTM(bitmap.get(), c.scale, c.scale);
        drawTestScreen(bitmap.get(), c.width, c.height, c.scale);

        const auto* expected = static_cast<const uchar*>(CGBitmapContextGetData(bitmap.get()));
        const size_t stride = CGBitmapContextGetBytesPerRow(bitmap.get());
        long wrongPixels = 0;
        QString firstWrong;
        for (int y = 0; y < pixelsHigh; ++y) {
            // Each side is addressed with its own row stride; only the 4 bytes of one pixel are
            // compared at a time.
            const uchar* painted = image.constScanLine(y);
            for (int x = 0; x < pixelsWide; ++x) {
                if (std::memcmp(painted + x * 4, expected + y * stride + x * 4, 4) == 0) continue;
                // Every differing pixel is counted, but only the position of the first is kept.
                if (wrongPixels++ == 0) firstWrong = QString("(%1, %2)").arg(x).arg(y);
            }
        }
        EXPECT_EQ(wrongPixels, 0) << c.name << ": first differing device pixel " << firstWrong.toStdString();
    }
}

} // namespace
