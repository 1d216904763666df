// The Battery page's session chart cell, its data and the session's share activities. Saved files are written
// atomically and readable by the user alone, as the report's are.
#include "BatterySessionChart.h"

#include "PowerSessionExport.h"
#include "PowerSessionTexts.h"

#include "foundation/NSBundle.h"
#include "foundation/NSDataWriting.h"
#include "foundation/NSPathUtilities.h"
#include "uikit/UIPasteboard.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

// Both side margins of the chart row. The plot and the summary start at this inset, and fixedWidth
// below sets aside twice this width.
constexpr CGFloat kMargin = 16;
constexpr CGFloat kTop = 6;
// The summary text occupies a strip at the bottom of the row, and the plot fills the space above
// it. With kBatteryChartHeight 236 and kTop 6, the plot is 236 − 40 − 6 = 190 points high. The
// summary starts at 196 and is 36 points high, leaving 4 points below it.
constexpr CGFloat kSummaryHeight = 40;

UITableViewCellContent chartContent(const UIPlotData& data, const std::string& summary) {
    UITableViewCellContent content;
    content.fixedWidth = 2 * kMargin;
    UITableViewCellContent::Plot plot;
    plot.identifier = "chart";
    plot.data = data;
    plot.placement = {
        .left = kMargin, .widthShare = 1, .top = kTop, .height = kBatteryChartHeight - kSummaryHeight - kTop};
    content.plots.push_back(std::move(plot));
    UITableViewCellContent::Text text;
    text.identifier = "summary";
    text.text = summary;
    text.placement = {
        .left = kMargin, .widthShare = 1, .top = kBatteryChartHeight - kSummaryHeight, .height = kSummaryHeight - 4};
    text.numberOfLines = 0;
    text.color = UIColor::secondaryLabelColor();
    content.texts.push_back(std::move(text));
    return content;
}

// The suggested folder for a saved session is the first Documents folder the search returns. If
// the search finds none, the home directory is used instead.
std::filesystem::path documentsFolder() {
    const auto folders = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    return folders.empty() ? std::filesystem::path(NSHomeDirectory()) : std::filesystem::path(folders.front());
}

// Saves what make() gives at the place the user chooses.
class SaveSessionActivity : public UIActivity {
public:
    // make is called only after the user has chosen a file, so the saved text reflects the session
    // at that moment, not when the sheet opened.
    SaveSessionActivity(std::string type, std::string title, std::string kind, std::string extension,
                        std::function<std::string()> make)
        : type_(std::move(type)), title_(std::move(title)), kind_(std::move(kind)), extension_(std::move(extension)),
          make_(std::move(make)) {}
    std::string activityType() const override { return type_; }
    std::string activityTitle() const override { return NSLocalizedString(title_); }
    void performActivity(UIActivityViewController& sheet) override {
        // The chooser answers later, so the sheet is held weakly. If the sheet is gone by then,
        // the answer is dropped and activityDidFinish is not called.
        auto weakSheet = std::weak_ptr<UIViewController>(sheet.shared_from_this());
        sheet.chooseSaveLocation(
            NSLocalizedString(title_), kind_, documentsFolder() / ("battery-session" + extension_), extension_,
            [this, weakSheet](const std::optional<std::filesystem::path>& file) {
                auto locked = std::static_pointer_cast<UIActivityViewController>(weakSheet.lock());
                if (!locked) return;
                // A cancelled choice finishes the activity as not completed, with no error.
                if (!file) {
                    locked->activityDidFinish(*this, false, std::nullopt);
                    return;
                }
                // The write replaces any existing file, with mode 0600. A failure is reported to
                // the sheet as an NSError in the Cocoa domain, code 512, carrying the write's
                // message.
                if (auto error =
                        NSDataWriteToFileAtomically(*file, make_(), {.replaceExisting = true, .permissions = 0600}))
                    locked->activityDidFinish(*this, false, NSError{NSCocoaErrorDomain, 512, *error});
                else
                    locked->activityDidFinish(*this, true, std::nullopt);
            });
    }

private:
    std::string type_, title_, kind_, extension_;
    std::function<std::string()> make_;
};

// Copies the session's CSV straight to the general pasteboard and always reports completion; there
// is no failure path.
class CopySessionActivity : public UIActivity {
public:
    explicit CopySessionActivity(std::shared_ptr<const PowerSession> session) : session_(std::move(session)) {}
    std::string activityType() const override { return UIActivityTypeCopySessionAsCSV; }
    std::string activityTitle() const override { return NSLocalizedString("Copy as CSV"); }
    void performActivity(UIActivityViewController& sheet) override {
        UIPasteboard::generalPasteboard().setString(sessionCsv(*session_));
        sheet.activityDidFinish(*this, true, std::nullopt);
    }

private:
    std::shared_ptr<const PowerSession> session_;
};

} // namespace

// Only the first track with samples is charted, because of the break below. Its time span is at
// least one second wide: a single sample at t = 30 gives a start of 30 and an end of 31. A sample
// without a level still adds a point, with NaN as its value. Power points are added only for
// samples that have a power value.
UIPlotData batterySessionPlot(const std::vector<BatteryTrack>& batteries) {
    UIPlotData data;
    data.timeLabels = UIPlotTimeLabels::SinceStart;
    data.left = {"%", 0.0, 100.0};
    data.right = {"W", std::nullopt, std::nullopt};
    UIPlotSeries level{NSLocalizedString("Level"), std::nullopt, {}, UIPlotAxisSide::Left};
    UIPlotSeries power{NSLocalizedString("Power"), std::nullopt, {}, UIPlotAxisSide::Right};
    for (const auto& track : batteries) {
        if (track.samples.empty()) continue;
        data.timeStart = track.samples.front().seconds;
        data.timeEnd = std::max(track.samples.back().seconds, data.timeStart + 1);
        for (const auto& s : track.samples) {
            level.points.push_back({s.seconds, s.levelPercent.value_or(NAN)});
            if (s.powerW) power.points.push_back({s.seconds, *s.powerW});
        }
        break;
    }
    data.series.push_back(std::move(level));
    // Without any power point, the chart holds only the level series, and the right axis keeps no
    // minimum or maximum.
    if (!power.points.empty()) {
        // From zero, so that the line's height is the power itself and a charger's noise does not fill the chart.
        double low = 0, high = 0;
        for (const auto& point : power.points) low = std::min(low, point.value), high = std::max(high, point.value);
        // The axis runs between the outer ticks of a range that always includes zero. For example,
        // discharge values of −12 W and −3 W give low −12 and high 0, so the axis ends at whatever
        // bounds plotTicks chooses around that range.
        const auto ticks = plotTicks(low, high, 4);
        data.right.minimum = ticks.first;
        data.right.maximum = ticks.last();
        data.series.push_back(std::move(power));
    }
    return data;
}

// The time left, rate and health texts come from the first track with samples, and each is dropped
// when empty. The charger verdict comes from the session even with no battery. Parts are joined
// with " · ", so "A" and "B" give "A · B", and no parts give an empty string.
std::string batterySessionSummary(const PowerSession& session) {
    std::vector<std::string> parts;
    for (const auto& track : session.batteries()) {
        if (track.samples.empty()) continue;
        const auto estimate = estimateBattery(track);
        if (auto left = timeLeftText(estimate); !left.empty()) parts.push_back(std::move(left));
        if (auto rate = rateText(estimate); !rate.empty()) parts.push_back(std::move(rate));
        if (auto health = healthText(track, estimate); !health.empty()) parts.push_back(std::move(health));
        break;
    }
    if (const auto verdict = session.chargerVerdict()) parts.push_back(chargerVerdictText(*verdict));
    std::string text;
    for (const auto& part : parts) text += (text.empty() ? "" : " · ") + part;
    return text;
}

// Starts with an empty plot and an empty summary, so the cell has its layout before it is first
// bound.
BatteryChartCell::BatteryChartCell(std::string reuseIdentifier)
    : UITableViewCell(UITableViewCellStyle::Default, std::move(reuseIdentifier)) {
    setContent(chartContent(batterySessionPlot({}), ""));
}

void bindBatteryChart(BatteryChartCell& cell, const PowerSession& session) {
    // The whole content, plot data included, is rebuilt on every bind. The comparison relies on
    // equality of UITableViewCellContent.
    auto content = chartContent(batterySessionPlot(session.batteries()), batterySessionSummary(session));
    if (const auto* shown = cell.content(); shown && *shown == content) return;
    cell.setContent(std::move(content));
}

// Every activity shares ownership of the session. The texts are built when an activity runs, not
// here.
std::vector<std::shared_ptr<UIActivity>> batterySessionActivities(std::shared_ptr<const PowerSession> session) {
    return {
        std::make_shared<SaveSessionActivity>(UIActivityTypeSaveSessionAsCSV, "Save as CSV...", "CSV files", ".csv",
                                              [session] { return sessionCsv(*session); }),
        std::make_shared<SaveSessionActivity>(UIActivityTypeSaveSessionAsJSON, "Save as JSON...", "JSON files", ".json",
                                              [session] { return sessionJson(*session).dump(2) + "\n"; }),
        std::make_shared<CopySessionActivity>(session),
    };
}

UIKIT_REGISTER_TABLE_VIEW_CELL(BatteryChartCell)
