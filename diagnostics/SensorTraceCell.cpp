// The trace cell: a chart placed across the row, inset as the card's texts are.
#include "SensorTraceCell.h"

namespace {

constexpr CGFloat kMargin = 16;
constexpr CGFloat kVerticalInset = 4;

UITableViewCellContent traceContent(const UIPlotData& data) {
    UITableViewCellContent content;
    // The fixed width counts both 16-point side margins, one on each side of the chart.
    content.fixedWidth = 2 * kMargin;
    UITableViewCellContent::Plot plot;
    plot.identifier = "trace";
    plot.data = data;
    // The chart is inset 4 points at top and bottom, so in a 92-point row it is 84 points high.
    plot.placement = {
        .left = kMargin, .widthShare = 1, .top = kVerticalInset, .height = kSensorTraceHeight - 2 * kVerticalInset};
    content.plots.push_back(std::move(plot));
    return content;
}

} // namespace

SensorTraceCell::SensorTraceCell(std::string reuseIdentifier)
    : UITableViewCell(UITableViewCellStyle::Default, std::move(reuseIdentifier)) {
    // The cell starts with an empty chart, so sensorTraceData finds a plot even before the first
    // bind.
    setContent(traceContent({}));
}

void bindSensorTrace(SensorTraceCell& cell, const UIPlotData& data) {
    // Equal data leave the content as it is, so rebinding the same values sets no new content.
    if (const UIPlotData* shown = sensorTraceData(cell); shown && *shown == data) return;
    cell.setContent(traceContent(data));
}

const UIPlotData* sensorTraceData(const UITableViewCell& cell) {
    const UITableViewCellContent* content = cell.content();
    // Null when the cell has no content or its content has no plot; otherwise the first plot,
    // which is the only one traceContent builds.
    return content && !content->plots.empty() ? &content->plots.front().data : nullptr;
}

UIKIT_REGISTER_TABLE_VIEW_CELL(SensorTraceCell)
