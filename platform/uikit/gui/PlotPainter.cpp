// A chart drawn with QPainter: background and grid from the palette, the value axes' numbers and units at the sides,
// the time axis' labels below, the legend on the top line, then each series as a line clipped to the plotting area.
#include "PlotPainter.h"

#include "UIKitPrivate.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace uikitgui {
namespace {

// Colours that stay apart for readers with the common colour-vision deficiencies (Okabe and Ito), with lighter
// companions for a dark background.
constexpr QRgb kLightSeries[] = {0x0072B2, 0xD55E00, 0x009E73, 0xCC79A7, 0xE69F00, 0x56B4E9};
constexpr QRgb kDarkSeries[] = {0x56B4E9, 0xF0944D, 0x3CC9A0, 0xE3A3C8, 0xF5C242, 0x9BD4F5};

struct AxisRange {
    double low = 0, high = 1;
    UIPlotTicks ticks;
    bool used = false;
};

AxisRange rangeOf(const UIPlotData& data, UIPlotAxisSide side, int wanted) {
    const UIPlotValueAxis& axis = side == UIPlotAxisSide::Left ? data.left : data.right;
    double low = std::numeric_limits<double>::infinity(), high = -low;
    AxisRange range;
    for (const auto& series : data.series) {
        if (series.axis != side) continue;
        range.used = true;
        for (const auto& point : series.points) {
            if (!std::isfinite(point.value) || point.time < data.timeStart || point.time > data.timeEnd) continue;
            low = std::min(low, point.value);
            high = std::max(high, point.value);
        }
    }
    if (axis.minimum) low = *axis.minimum;
    if (axis.maximum) high = *axis.maximum;
    if (!std::isfinite(low) || !std::isfinite(high)) low = 0, high = 1; // nothing to show yet
    range.ticks = plotTicks(low, high, wanted);
    range.low = axis.minimum ? *axis.minimum : std::min(low, range.ticks.first);
    range.high = axis.maximum ? *axis.maximum : std::max(high, range.ticks.last());
    if (range.high <= range.low) range.high = range.low + 1;
    return range;
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

} // namespace

QColor plotSeriesColor(const UIPlotData& data, size_t index, const QPalette& palette) {
    if (index < data.series.size() && data.series[index].color) return toQColor(*data.series[index].color, palette);
    const auto& colours = isDark(palette) ? kDarkSeries : kLightSeries;
    return QColor(colours[index % std::size(kLightSeries)]);
}

PlotLayout paintPlot(QPainter& painter, const QRectF& rect, const UIPlotData& data, const QPalette& palette,
                     const QFont& font) {
    PlotLayout layout;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setClipRect(rect);
    painter.fillRect(rect, palette.color(QPalette::Base));
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const double line = metrics.height();
    const double gap = std::max(3.0, line * 0.25);
    QColor textColour = palette.color(QPalette::Text);
    QColor dimText = textColour;
    dimText.setAlphaF(0.7f);
    QColor gridColour = textColour;
    gridColour.setAlphaF(isDark(palette) ? 0.18f : 0.12f);

    const int valueTicks = data.compact ? 2 : 4;
    const AxisRange left = rangeOf(data, UIPlotAxisSide::Left, valueTicks);
    const AxisRange right = rangeOf(data, UIPlotAxisSide::Right, valueTicks);

    auto labelsOf = [&](const AxisRange& range) {
        std::vector<std::pair<double, QString>> labels;
        for (int i = 0; i < range.ticks.count; ++i) {
            const double value = range.ticks.first + i * range.ticks.step;
            if (value < range.low - 1e-9 * range.ticks.step || value > range.high + 1e-9 * range.ticks.step) continue;
            labels.emplace_back(value, qs(plotValueLabel(value, range.ticks.step)));
        }
        return labels;
    };
    const auto leftLabels = labelsOf(left);
    const auto rightLabels = right.used ? labelsOf(right) : decltype(labelsOf(right)){};
    auto widest = [&](const auto& labels, const std::string& unit) {
        double width = metrics.horizontalAdvance(qs(unit));
        for (const auto& [value, text] : labels) width = std::max(width, metrics.horizontalAdvance(text));
        return std::ceil(width);
    };

    // The top line: the left unit, the legend, the right unit.
    const double leftWidth = widest(leftLabels, data.left.unit) + gap;
    const double rightWidth = right.used ? widest(rightLabels, data.right.unit) + gap : gap * 2;
    const QRectF top(rect.left(), rect.top(), rect.width(), line);
    auto drawLabel = [&](const QString& text, const QRectF& box, int alignment, const QColor& colour) {
        if (text.isEmpty()) return;
        painter.setPen(colour);
        painter.drawText(box, alignment, text);
        layout.labels.push_back({text, painter.boundingRect(box, alignment, text)});
    };
    drawLabel(qs(data.left.unit), QRectF(top.left(), top.top(), leftWidth + 40, line), Qt::AlignLeft | Qt::AlignVCenter,
              dimText);
    if (right.used)
        drawLabel(qs(data.right.unit), QRectF(top.right() - rightWidth - 40, top.top(), rightWidth + 40, line),
                  Qt::AlignRight | Qt::AlignVCenter, dimText);
    double legendX = rect.left() + leftWidth + gap * 2 + metrics.horizontalAdvance(qs(data.left.unit));
    const double swatch = std::round(line * 0.8);
    for (size_t i = 0; i < data.series.size(); ++i) {
        const QString name = qs(data.series[i].name);
        if (name.isEmpty()) continue;
        const double width = swatch + gap + metrics.horizontalAdvance(name);
        painter.fillRect(QRectF(legendX, top.center().y() - 1.5, swatch, 3), plotSeriesColor(data, i, palette));
        drawLabel(name, QRectF(legendX + swatch + gap, top.top(), width, line), Qt::AlignLeft | Qt::AlignVCenter,
                  textColour);
        legendX += width + gap * 3;
    }

    // The plotting area, then the grid and the numbers of the value axes.
    const QRectF area(rect.left() + leftWidth, rect.top() + line + gap / 2, rect.width() - leftWidth - rightWidth,
                      rect.height() - 2 * line - gap);
    layout.area = area;
    if (area.width() < 4 || area.height() < 4) {
        painter.restore();
        return layout;
    }
    auto yOf = [&](const AxisRange& range, double value) {
        return area.bottom() - (value - range.low) / (range.high - range.low) * area.height();
    };
    const double span = std::max(data.timeEnd - data.timeStart, 1e-9);
    auto xOf = [&](double time) { return area.left() + (time - data.timeStart) / span * area.width(); };

    painter.setPen(QPen(gridColour, 1));
    for (const auto& [value, text] : leftLabels) {
        const double y = std::round(yOf(left, value)) + 0.5;
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }
    // Numbers where they fit: in a short chart every second (or third...) tick keeps its number, the grid stays.
    auto drawNumbers = [&](const auto& labels, const AxisRange& range, double boxLeft, double boxWidth, int alignment) {
        const double spacing = range.ticks.step / (range.high - range.low) * area.height();
        const size_t stride = std::max<size_t>(1, static_cast<size_t>(std::ceil(line * 0.9 / std::max(spacing, 1.0))));
        for (size_t i = 0; i < labels.size(); i += stride) {
            const auto& [value, text] = labels[i];
            const double y = std::clamp(yOf(range, value), area.top() + line / 2 - gap, area.bottom() - line / 2 + gap);
            drawLabel(text, QRectF(boxLeft, y - line / 2, boxWidth, line), alignment | Qt::AlignVCenter, dimText);
        }
    };
    drawNumbers(leftLabels, left, rect.left(), leftWidth - gap, Qt::AlignRight);
    drawNumbers(rightLabels, right, area.right() + gap, rightWidth - gap, Qt::AlignLeft);

    // The time axis: ticks at round durations from its end (or its start), labels below.
    const double timeStep = plotTimeStep(span, data.compact ? 3 : 5);
    const bool beforeEnd = data.timeLabels == UIPlotTimeLabels::BeforeEnd;
    for (double offset = 0; offset <= span + 1e-9; offset += timeStep) {
        const double time = beforeEnd ? data.timeEnd - offset : data.timeStart + offset;
        const double x = std::round(xOf(time)) + 0.5;
        painter.setPen(QPen(gridColour, 1));
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        const QString text = qs(plotTimeLabel(offset, timeStep, data.timeLabels));
        const double width = metrics.horizontalAdvance(text) + 2;
        const double boxLeft = std::clamp(x - width / 2, rect.left(), rect.right() - width);
        drawLabel(text, QRectF(boxLeft, area.bottom() + gap / 2, width, line), Qt::AlignCenter, dimText);
    }
    QColor axisColour = textColour;
    axisColour.setAlphaF(0.45f);
    painter.setPen(QPen(axisColour, 1));
    painter.drawLine(QPointF(area.left(), std::round(area.bottom()) + 0.5),
                     QPointF(area.right(), std::round(area.bottom()) + 0.5));

    // The series, oldest point first, as polylines (a point that is not a number breaks the line). A trace draws
    // each line twice with a one-pixel cosmetic pen, half a pixel apart: as thick as a pen of 1.5 and a tenth of its
    // cost, since the raster engine has a fast path for thin cosmetic lines only (a wide pen is stroked into a
    // polygon first, most of a trace's painting). A full chart takes the wide pen, with bevel joins and flat caps.
    painter.setClipRect(area.adjusted(-1, -1, 1, 1));
    painter.setBrush(Qt::NoBrush);
    std::vector<QPointF> run;
    for (size_t i = 0; i < data.series.size(); ++i) {
        const auto& series = data.series[i];
        const AxisRange& range = series.axis == UIPlotAxisSide::Left ? left : right;
        QPen pen(plotSeriesColor(data, i, palette), data.compact ? 1.0 : 2.0);
        pen.setCosmetic(data.compact);
        pen.setJoinStyle(Qt::BevelJoin);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        run.clear();
        auto flush = [&] {
            if (run.size() >= 2) {
                painter.drawPolyline(run.data(), static_cast<int>(run.size()));
                if (data.compact) {
                    for (auto& point : run) point.ry() += 0.5;
                    painter.drawPolyline(run.data(), static_cast<int>(run.size()));
                }
            }
            run.clear();
        };
        for (const auto& point : series.points) {
            if (!std::isfinite(point.value) || !std::isfinite(point.time)) {
                flush();
                continue;
            }
            run.emplace_back(xOf(point.time), yOf(range, point.value));
        }
        flush();
    }
    painter.restore();
    return layout;
}

} // namespace uikitgui
