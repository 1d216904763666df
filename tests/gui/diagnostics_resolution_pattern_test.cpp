// The resolution test's pattern: where its columns and groups lie for the screens people hold, where it stops,
// and what it puts into an image: every column one device pixel wide and four bands high, in the bands' colours,
// on white.
#include "ResolutionPattern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>

namespace {

TEST(ResolutionPatternTest, ColumnsAndBands) {
    struct Case {
        const char* name;
        CGFloat width, height, scale;
        size_t columns;
        CGFloat lastColumn;
        CGFloat bandHeight;
    } cases[] = {
        {"375 x 667 at scale 2", 375, 667, 2, 139, 323, 141.75},
        {"320 x 568 at scale 2", 320, 568, 2, 123, 267, 117},
        {"100 wide keeps the first column", 100, 300, 2, 1, 50, 50},
        {"narrower than the margins keeps it too", 40, 300, 2, 1, 50, 50},
        {"a column exactly on the right margin is drawn", 100.5, 300, 2, 2, 50.5, 50},
        {"a group does not start on the right margin", 110, 300, 2, 20, 59.5, 50},
        {"a group starts just before it", 110.5, 300, 2, 21, 60, 50},
        {"scale 1: five groups, the last ending on the margin", 375, 667, 1, 96, 325, 141.75},
        {"no usable scale counts as 1", 375, 667, 0, 96, 325, 141.75},
    };
    for (const auto& c : cases) {
        const ResolutionPattern pattern = ResolutionPatternMake(c.width, c.height, c.scale);
        ASSERT_EQ(pattern.columns.size(), c.columns) << c.name;
        EXPECT_DOUBLE_EQ(pattern.columns.back(), c.lastColumn) << c.name;
        EXPECT_DOUBLE_EQ(pattern.bandHeight, c.bandHeight) << c.name;
        for (size_t band = 0; band < 4; ++band) {
            EXPECT_DOUBLE_EQ(pattern.bands[band].y, 50 + band * c.bandHeight) << c.name;
            EXPECT_DOUBLE_EQ(pattern.bands[band].height, c.bandHeight) << c.name;
        }
    }
}

TEST(ResolutionPatternTest, GroupsOfTwentyWithOneMorePixelBetweenColumnsEachTime) {
    const ResolutionPattern pattern = ResolutionPatternMake(375, 667, 2);
    EXPECT_EQ(pattern.pixelSize, 0.5);
    EXPECT_EQ(pattern.columns[0], 50);
    EXPECT_EQ(pattern.columns[19], 59.5) << "the first group is a solid block";
    EXPECT_EQ(pattern.columns[20], 60);
    EXPECT_EQ(pattern.columns[21], 61);
    EXPECT_EQ(pattern.columns[120], 260) << "the seventh group";
    EXPECT_EQ(pattern.columns[121], 263.5);
    for (size_t i = 1; i < pattern.columns.size(); ++i) {
        const size_t group = (i - 1) / 20; // the step into a column comes from the group of the one before
        EXPECT_DOUBLE_EQ(pattern.columns[i] - pattern.columns[i - 1], (group + 1) * 0.5) << "column " << i;
    }
    for (size_t group = 0; group * 20 < pattern.columns.size(); ++group)
        EXPECT_DOUBLE_EQ(pattern.columns[group * 20], 50 + 10.0 * group * (group + 1) * 0.5) << "group " << group;

    const std::array<std::array<CGFloat, 4>, 4> colors{{{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {0, 0, 0, 1}}};
    for (size_t band = 0; band < 4; ++band) EXPECT_EQ(pattern.bands[band].color, colors[band]) << "band " << band;
}

// Draws the pattern as the test view shows it, white first, into a bitmap of the view's device pixels.
struct Rendering {
    std::unique_ptr<CGContext> context;
    long width, height;

    Rendering(CGFloat viewWidth, CGFloat viewHeight, CGFloat scale)
        : width(std::lround(std::ceil(viewWidth * scale))), height(std::lround(std::ceil(viewHeight * scale))) {
        context = CGBitmapContextCreate(nullptr, width, height, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                        kCGImageAlphaPremultipliedLast);
        CGContextScaleCTM(context.get(), scale, scale);
        const CGFloat white[] = {1, 1, 1, 1};
        CGContextSetFillColorWithColor(context.get(), CGColorCreate(CGColorSpaceCreateDeviceRGB(), white));
        CGContextFillRect(context.get(), CGRectMake(0, 0, viewWidth, viewHeight));
        ResolutionPatternDraw(ResolutionPatternMake(viewWidth, viewHeight, scale), context.get());
    }

    uint32_t at(long x, long y) const {
        const auto* p = static_cast<const uint8_t*>(CGBitmapContextGetData(context.get())) +
                        y * CGBitmapContextGetBytesPerRow(context.get()) + x * 4;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
};

TEST(ResolutionPatternTest, RenderedColumnsAreSingleDevicePixelsInTheBandsColours) {
    constexpr uint32_t kWhite = 0xffffffff;
    constexpr uint32_t kBandColors[] = {0xff0000ff, 0x00ff00ff, 0x0000ffff, 0x000000ff};
    struct Case {
        const char* name;
        CGFloat width, height, scale;
        size_t columns;
    } cases[] = {
        {"375 x 667 at scale 2", 375, 667, 2, 139},
        {"320 x 568 at scale 2", 320, 568, 2, 123},
        {"100 x 300 at scale 2", 100, 300, 2, 1},
        {"375 x 667 at scale 3", 375, 667, 3, 0},
        {"fractional scale 1.25", 375, 667, 1.25, 0},
    };
    for (const auto& c : cases) {
        const Rendering image(c.width, c.height, c.scale);
        const ResolutionPattern pattern = ResolutionPatternMake(c.width, c.height, c.scale);
        if (c.columns) {
            EXPECT_EQ(pattern.columns.size(), c.columns) << c.name;
        }

        // Column n lies a whole number of pixels right of the first, whose pixel is the one whose centre the
        // 50-point margin reaches.
        const long firstPixel = std::lround(std::ceil(50 * c.scale - 0.5));
        std::set<long> columnPixels;
        for (const CGFloat x : pattern.columns) columnPixels.insert(firstPixel + std::lround((x - 50) * c.scale));
        ASSERT_EQ(columnPixels.size(), pattern.columns.size()) << c.name << ": two columns share a pixel";

        // Each row, judged by its pixels' centres: margin rows are white; a band's rows carry the band's colour
        // exactly on the column pixels and white everywhere else.
        const CGFloat band = (c.height - 100) / 4;
        long bandRows[4] = {};
        for (long y = 0; y < image.height; ++y) {
            const CGFloat centre = (y + 0.5) / c.scale;
            const bool inBands = centre >= 50 && centre < c.height - 50;
            const size_t bandIndex = inBands ? std::min<size_t>(3, size_t((centre - 50) / band)) : 0;
            if (inBands) ++bandRows[bandIndex];
            std::ostringstream wrong;
            for (long x = 0; x < image.width; ++x) {
                const bool column = inBands && columnPixels.count(x);
                const uint32_t expected = column ? kBandColors[bandIndex] : kWhite;
                if (image.at(x, y) != expected) wrong << " " << x;
            }
            ASSERT_EQ(wrong.str(), "") << c.name << ", device row " << y << ": wrong pixels at";
        }
        for (const long rows : bandRows) EXPECT_NEAR(rows, band * c.scale, 1) << c.name;
    }
}

} // namespace
