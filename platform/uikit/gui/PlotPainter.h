// Draws a chart's data (uikit/UIPlotView.h) with a painter into a rectangle, in the colours of a palette: the plot
// view paints with it, and so do table cells that carry a trace.
#pragma once

#include "uikit/UIPlotView.h"

#include <QFont>
#include <QPainter>
#include <QPalette>
#include <QRectF>
#include <QString>

#include <vector>

namespace uikitgui {

// What went where: the plotting area and every label drawn (units, ticks, legend), for tests and layout.
struct PlotLayout {
    struct Label {
        QString text;
        QRectF rect;
    };
    QRectF area;
    std::vector<Label> labels;
};

PlotLayout paintPlot(QPainter& painter, const QRectF& rect, const UIPlotData& data, const QPalette& palette,
                     const QFont& font);

// The colour a series draws in: its own, else the chart's colour for its place, lighter under a dark palette.
QColor plotSeriesColor(const UIPlotData& data, size_t index, const QPalette& palette);

} // namespace uikitgui
