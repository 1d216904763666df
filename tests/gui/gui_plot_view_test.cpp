// The plot view drawn into bitmaps: series where their values put them, broken at gaps, in the palette's colours
// (light and dark), the axes' numbers, units and time labels painted in English and German, and repaints held to
// twice a second however often the data change.
// With TAVRIN_RENDER_DIR set, a trace and a session chart are also saved there as PNG, light and dark.
#include "uikit/UIPlotView.h"
#include "uikit/gui/PlotPainter.h"
#include "uikit/gui/UIKitPrivate.h"

#include "foundation/NSBundle.h"

#include "TableModelTesting.h"
#include "TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QStyleFactory>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

using ::testing::Contains;
using ::testing::IsSupersetOf;

QPalette lightPalette() { return QStyleFactory::create("Fusion")->standardPalette(); }

// Keeps every other role of the light palette and swaps only the backgrounds and text to dark;
// Base (18, 18, 20) is the exact colour the dark-palette test expects at the left edge.
QPalette darkPalette() {
    QPalette palette = lightPalette();
    palette.setColor(QPalette::Window, QColor(30, 30, 32));
    palette.setColor(QPalette::Base, QColor(18, 18, 20));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::white);
    return palette;
}

// Thirty seconds of two axes: x steady at 2.5 units, y steady at 7.5 but missing from 10 s to 20 s.
UIPlotData twoSeries() {
    // The left axis is fixed at 0 to 10 over times 100 to 130, so the tests can place value v at
    // area.bottom() - v / 10 * height and time t at area.left() + (t - 100) / 30 * width.
    UIPlotData data;
    data.timeStart = 100;
    data.timeEnd = 130;
    data.left = {"m/s\u00b2", 0.0, 10.0};
    UIPlotSeries x{"X", std::nullopt, {}}, y{"Y", std::nullopt, {}};
    for (int t = 100; t <= 130; ++t) {
        x.points.push_back({double(t), 2.5});
        // NaN only for t from 111 to 119, since both bounds are strict; the samples at 110 and 120
        // remain, and the probe at 115 falls in the middle of the gap.
        y.points.push_back({double(t), t > 110 && t < 120 ? NAN : 7.5});
    }
    data.series = {x, y};
    return data;
}

// Pairs the bitmap with the layout paintPlot returns; its area and label rectangles are what the
// tests measure against.
struct Rendered {
    QImage image;
    uikitgui::PlotLayout layout;
};

// ARGB32 at 390×160 unless a size is given; the painter is still active when paintPlot returns,
// and the image is copied out afterwards.
Rendered render(const UIPlotData& data, const QPalette& palette, QSize size = {390, 160}) {
    Rendered r{QImage(size, QImage::Format_ARGB32), {}};
    r.image.fill(Qt::magenta); // anything the chart leaves unpainted shows
    QPainter painter(&r.image);
    r.layout = uikitgui::paintPlot(painter, QRectF(QPointF(0, 0), QSizeF(size)), data, palette, QApplication::font());
    return r;
}

// Paints onto a text-recording device rather than a bitmap, so the tests compare the strings drawn
// instead of the pixels; painter.end() runs before the texts are read.
std::vector<std::string> paintedTexts(const UIPlotData& data, const QPalette& palette, QSize size = {390, 160}) {
    tabletest::TextRecorder recorder(size);
    QPainter painter(&recorder);
    uikitgui::paintPlot(painter, QRectF(QPointF(0, 0), QSizeF(size)), data, palette, QApplication::font());
    painter.end();
    return recorder.texts();
}

// Sums the absolute RGB differences and ignores alpha, so antialiased edges still match:
// (200,100,50) against (210,90,60) gives 30, within the default 40.
bool near(QColor a, QColor b, int tolerance = 40) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether some pixel of the column at x, within two pixels of y, has that colour.
bool colourAround(const QImage& image, double x, double y, QColor colour) {
    // Checks five rows centred on the rounded y; x is truncated to its column.
    for (int dy = -2; dy <= 2; ++dy) {
        const int row = static_cast<int>(std::round(y)) + dy;
        if (row >= 0 && row < image.height() && near(image.pixelColor(static_cast<int>(x), row), colour)) return true;
    }
    return false;
}

TEST(PlotViewTest, SeriesLandWhereTheirValuesAndTimesPutThem) {
    for (const auto& [name, palette] : {std::pair{"light", lightPalette()}, std::pair{"dark", darkPalette()}}) {
        const UIPlotData data = twoSeries();
        const Rendered r = render(data, palette);
        const QRectF area = r.layout.area;
        ASSERT_GT(area.width(), 200) << name;
        ASSERT_GT(area.height(), 60) << name;
        // For example, t = 115 lands halfway across the area, and v = 2.5 lands a quarter of the
        // height above its bottom.
        auto xAt = [&](double t) { return area.left() + (t - 100) / 30 * area.width(); };
        auto yAt = [&](double v) { return area.bottom() - v / 10 * area.height(); };
        const QColor xColour = uikitgui::plotSeriesColor(data, 0, palette);
        const QColor yColour = uikitgui::plotSeriesColor(data, 1, palette);
        EXPECT_NE(xColour, yColour) << name;
        for (const double t : {102.0, 115.0, 128.0}) {
            EXPECT_TRUE(colourAround(r.image, xAt(t), yAt(2.5), xColour)) << name << " x at " << t;
            // Eight pixels above y's line, plus the ±2 rows colourAround checks, must not carry
            // y's colour, so the line is not drawn thick or doubled.
            EXPECT_FALSE(colourAround(r.image, xAt(t), yAt(7.5) - 8, yColour)) << name << " nothing above y";
        }
        EXPECT_TRUE(colourAround(r.image, xAt(105), yAt(7.5), yColour)) << name << " y before its gap";
        EXPECT_TRUE(colourAround(r.image, xAt(125), yAt(7.5), yColour)) << name << " y after its gap";
        EXPECT_FALSE(colourAround(r.image, xAt(115), yAt(7.5), yColour)) << name << " y's gap stays open";
        // The background is the palette's base colour, everywhere the chart has nothing to draw.
        const QColor base = palette.color(QPalette::Base);
        // Time 115 at value 6 lies inside y's gap and between both lines, so it must be exactly
        // the base colour, not the magenta fill.
        EXPECT_EQ(r.image.pixelColor(static_cast<int>(xAt(115)), static_cast<int>(yAt(6))), base) << name;
        // The corners lie outside the plot area, so the margins must also be painted with Base, or
        // the magenta fill would show.
        EXPECT_EQ(r.image.pixelColor(r.image.width() - 1, r.image.height() - 1), base) << name;
        EXPECT_EQ(r.image.pixelColor(0, 0), base) << name;
    }
}

TEST(PlotViewTest, DarkPaletteDrawsOnItsOwnBackgroundWithLighterLines) {
    const UIPlotData data = twoSeries();
    const QImage light = render(data, lightPalette()).image, dark = render(data, darkPalette()).image;
    // Column 5 is inside the left margin, which the dark palette must paint exactly with its own
    // Base colour.
    EXPECT_EQ(dark.pixelColor(5, dark.height() / 2), QColor(18, 18, 20));
    EXPECT_EQ(light.pixelColor(5, light.height() / 2), lightPalette().color(QPalette::Base));
    // Each series is lighter on the dark background than on the light one.
    for (size_t i = 0; i < 2; ++i)
        EXPECT_GT(uikitgui::plotSeriesColor(data, i, darkPalette()).lightness(),
                  uikitgui::plotSeriesColor(data, i, lightPalette()).lightness())
            << i;
    // A series' own colour wins; a system colour resolves against the palette.
    UIPlotData coloured = data;
    // labelColor resolves through the palette's text colour: white on the dark palette gives
    // lightness 255, and the light palette's dark text gives under 30.
    coloured.series[0].color = UIColor::labelColor();
    EXPECT_EQ(uikitgui::plotSeriesColor(coloured, 0, darkPalette()).lightness(), 255);
    EXPECT_LT(uikitgui::plotSeriesColor(coloured, 0, lightPalette()).lightness(), 30);
}

TEST(PlotViewTest, AxesCarryUnitsNumbersAndTimeLabelsInTheUsersLanguage) {
    UIPlotData data = twoSeries();
    // A third series on the right axis; the right axis has no fixed bounds, so its numbers 12 and
    // 18 can only come from this series' data.
    data.series.push_back({"Power", std::nullopt, {{100, 12}, {130, 18}}, UIPlotAxisSide::Right});
    data.right = {"W", std::nullopt, std::nullopt};
    // Each locale is paired with the word expected for the newest time, the one at timeEnd.
    for (const auto& [language, now] : {std::pair{"en_GB.UTF-8", "now"}, std::pair{"de_DE.UTF-8", "jetzt"}}) {
        testsupport::ScopedEnvironment environment{{"LC_ALL", language}};
        // Sets the main bundle path again under the locale just set, before the labels are
        // painted; the path is set once more after the loop, when the environment is back.
        NSBundle::setMainBundlePath(NSBundle::mainBundle().bundlePath());
        const auto texts = paintedTexts(data, lightPalette());
        // Time labels count back from timeEnd with the Unicode minus sign U+2212, not a hyphen:
        // 130 is "now", 120 is "−10 s" and 100 is "−30 s".
        EXPECT_THAT(texts, IsSupersetOf({"m/s\u00b2", "W", "X", "Y", "Power", "0", "5", "10", now, "\u221210 s",
                                         "\u221220 s", "\u221230 s"}))
            << language << ": " << ::testing::PrintToString(texts);
        // The right axis' numbers for 12 to 18 W.
        EXPECT_THAT(texts, Contains("12")) << language;
        EXPECT_THAT(texts, Contains("18")) << language;
    }
    NSBundle::setMainBundlePath(NSBundle::mainBundle().bundlePath());

    // Every label painted lies inside the chart, and each leaves ink (not only the background) where it was drawn.
    const QSize phone(300, 110);
    // A smaller, phone-sized chart on the dark palette, where any drawn text is light: lightness
    // above 100 can only be ink, because the base is near 19.
    const Rendered r = render(data, darkPalette(), phone);
    ASSERT_FALSE(r.layout.labels.empty());
    for (const auto& label : r.layout.labels) {
        // The one-pixel slack on each side lets label rectangles whose edges round outward still
        // count as inside.
        EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(phone)).adjusted(-1, -1, 1, 1).contains(label.rect))
            << label.text.toStdString();
        bool ink = false;
        // toAlignedRect rounds outward, so the rectangle is clipped to the image to keep every
        // pixelColor call in range.
        const QRect box = label.rect.toAlignedRect().intersected(r.image.rect());
        for (int y = box.top(); y <= box.bottom() && !ink; ++y)
            for (int x = box.left(); x <= box.right() && !ink; ++x) ink = r.image.pixelColor(x, y).lightness() > 100;
        EXPECT_TRUE(ink) << label.text.toStdString();
    }
}

TEST(PlotViewTest, ATraceShowsFewTicksAndSessionTimeCountsFromItsStart) {
    UIPlotData trace = twoSeries();
    trace.compact = true;
    trace.left = {"g", std::nullopt, std::nullopt};
    const auto texts = paintedTexts(trace, lightPalette(), {360, 70});
    EXPECT_THAT(texts, IsSupersetOf({"g", "now", "\u221210 s", "\u221220 s", "\u221230 s", "X", "Y"}));
    // Only texts that start with an ASCII digit are counted; "−10 s" starts with U+2212, so the
    // time labels are left out and only the value ticks count, at most four.
    EXPECT_LE(std::count_if(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.find_first_of("0123456789") == 0; }),
              4)
        << ::testing::PrintToString(texts);

    UIPlotData session = twoSeries();
    // Three hours measured from the start with SinceStart labels should give hour marks from "0"
    // to "3 h" at this width.
    session.timeStart = 0;
    session.timeEnd = 3 * 3600;
    session.timeLabels = UIPlotTimeLabels::SinceStart;
    EXPECT_THAT(paintedTexts(session, lightPalette(), {820, 240}), IsSupersetOf({"0", "1 h", "2 h", "3 h"}));
}

TEST(PlotViewTest, RenderPictures) {
    // Runs only when the variable names a directory; otherwise the test is skipped, not failed.
    const char* dir = std::getenv("TAVRIN_RENDER_DIR");
    if (!dir) GTEST_SKIP() << "TAVRIN_RENDER_DIR not set";
    UIPlotData trace;
    trace.compact = true;
    trace.timeStart = 0;
    trace.timeEnd = 30;
    trace.left.unit = "g";
    for (const char* name : {"X", "Y", "Z"}) trace.series.push_back({name, std::nullopt, {}});
    // 301 samples 0.1 s apart over 0 to 30 s; Z stays within 0.05 of −0.95, well below X and Y, so
    // the auto-ranged left axis has to span all three.
    for (int i = 0; i <= 300; ++i) {
        const double t = i * 0.1;
        trace.series[0].points.push_back({t, 0.3 * std::sin(t * 0.7)});
        trace.series[1].points.push_back({t, 0.2 * std::cos(t * 1.3) - 0.1});
        trace.series[2].points.push_back({t, -0.95 + 0.05 * std::sin(t * 3)});
    }
    UIPlotData session;
    session.timeStart = 0;
    session.timeEnd = 3 * 3600;
    session.timeLabels = UIPlotTimeLabels::SinceStart;
    session.left = {"%", 0.0, 100.0};
    session.right = {"W", std::nullopt, std::nullopt};
    session.series = {{"Level", std::nullopt, {}}, {"Power", std::nullopt, {}, UIPlotAxisSide::Right}};
    // One point a minute for three hours: Level falls from 95 to 23 % (95 − 180 × 0.4), while
    // Power swings between 6 and 12 W on the right axis.
    for (int m = 0; m <= 180; ++m) {
        session.series[0].points.push_back({m * 60.0, 95.0 - m * 0.4});
        session.series[1].points.push_back({m * 60.0, 9 + 3 * std::sin(m / 9.0)});
    }
    for (const auto& [name, palette] : {std::pair{"light", lightPalette()}, std::pair{"dark", darkPalette()}}) {
        render(trace, palette, {358, 84}).image.save(QString("%1/plot-trace-%2.png").arg(dir, name));
        render(session, palette, {760, 260}).image.save(QString("%1/plot-session-%2.png").arg(dir, name));
    }
}

TEST(PlotViewTest, RepaintsAtMostTwiceASecond) {
    UIPlotView view;
    QWidget* widget = view.impl().widget;
    widget->resize(390, 160);
    // Logs the elapsed milliseconds of every Paint event and returns false, so the widget still
    // handles the event and paints.
    struct PaintCounter : QObject {
        std::vector<qint64> at;
        QElapsedTimer clock;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) at.push_back(clock.elapsed());
            return false;
        }
    } counter;
    counter.clock.start();
    widget->installEventFilter(&counter);
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget));
    // Waits for the first paint after showing, so that the interval is measured from that paint.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !counter.at.empty(); }));
    const size_t first = counter.at.size();

    // Ten new readings in one turn of the event loop: none repaints now, one repaint follows after the interval.
    UIPlotData data = twoSeries();
    // Ten changes in a row without the event loop running between them, each with one more point
    // than the last.
    for (int i = 0; i < 10; ++i) {
        data.series[0].points.push_back({131.0 + i, 3.0});
        view.setData(data);
    }
    // Processes whatever was posted; no paint should come until the half-second interval has
    // passed.
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.at.size(), first) << "a repaint came sooner than half a second after the last";
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.at.size() > first; }, 3000));
    // 490 rather than 500 leaves 10 ms of slack for timer precision.
    EXPECT_GE(counter.at[first] - counter.at[first - 1], 490);
    EXPECT_EQ(view.data(), data) << "the newest data";
    // The same data again asks for nothing.
    const size_t after = counter.at.size();
    // The data are equal to what the view already holds, so no repaint should be scheduled;
    // qWait(0) lets pending events run before the count is checked.
    view.setData(data);
    QTest::qWait(0);
    EXPECT_EQ(counter.at.size(), after);
    widget->hide();
}

} // namespace
