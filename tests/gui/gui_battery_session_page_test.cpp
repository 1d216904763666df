// The Battery page's session chart and share button in the real main window: the chart section leads the Battery
// page only (and only once a battery was sampled), the chart carries the session's level and power with the time to
// empty under it, and the share sheet saves the session as CSV and JSON, readable by the user alone.
#include "ScreensTestSupport.h"

#include "BatterySessionChart.h"
#include "PowerSession.h"
#include "PowerSessionExport.h"
#include "TestSupport.h"

#include "uikit/UIActivityViewController.h"

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace screenstest;
using ::testing::HasSubstr;

// Row 6 of the master table's first section, the Battery page; index paths here are written
// section first, then row.
constexpr NSIndexPath kBatteryRow{0, 6};

// Each test gets a standard catalogue and a power session whose time comes from the fixture's
// clock, so every sample carries the time that discharge() last set.
class BatterySessionPage : public ::testing::Test {
protected:
    TestCatalogue catalogue;
    double clock = 0;

    void SetUp() override {
        fillStandardCatalogue(catalogue);
        // The session reads clock through this lambda, so moving clock moves the session's time;
        // the lambda captures this, so the session must not outlive the fixture's use of it.
        catalogue.powerSession = std::make_shared<PowerSession>([this] { return clock; });
    }
    // The save chooser set by the share test captures that test's locals by reference; clearing it
    // here keeps any later test from calling into a dead frame.
    void TearDown() override { UIActivityViewController::setSaveLocationChooserForTesting({}); }

    // A laptop discharging at 5 W from 80 % for an hour, sampled every minute.
    void discharge() {
        // Minutes 0 to 60 inclusive give 61 samples, with 3600 s from the first to the last.
        for (int minute = 0; minute <= 60; ++minute) {
            clock = minute * 60.0;
            BatteryReading battery;
            battery.name = "BAT0";
            battery.status = "Discharging";
            battery.energyFull = 50'000'000;
            battery.energyFullDesign = 50'000'000;
            // Integer arithmetic: minute 60 gives 40,000,000 − 5,000,000 = 35,000,000, which is 70
            // % of energyFull, down from 80 % at minute 0, so ten points in an hour.
            battery.energyNow = 40'000'000 - minute * 5'000'000 / 60;
            battery.powerNow = 5'000'000;
            PowerSupplyList supplies;
            supplies.batteries.push_back(battery);
            // Each reading is recorded at the clock time just set, the same time the session's
            // lambda reports.
            catalogue.powerSession->record(supplies, clock);
        }
    }
};

TEST_F(BatterySessionPage, ChartLeadsTheBatteryPageOnceABatteryWasSampled) {
    {
        // The window of this inner block is built and destroyed before any sample exists.
        MainWindow main(catalogue, UIUserInterfaceIdiom::Phone);
        clickRow(main.master().tableView(), kBatteryRow);
        ASSERT_NE(main.detail(), nullptr);
        EXPECT_EQ(main.detail()->tableView().headerTitleForSection(0), "Basic") << "no samples, no chart";
    }
    // Samples are recorded before the second window is built; that window is the one expected to
    // lead with the chart.
    discharge();
    MainWindow main(catalogue, UIUserInterfaceIdiom::Phone);
    clickRow(main.master().tableView(), kBatteryRow);
    auto* page = main.detail();
    ASSERT_NE(page, nullptr);
    auto& table = page->tableView();
    EXPECT_EQ(table.headerTitleForSection(0), "Since Launch");
    EXPECT_EQ(table.headerTitleForSection(1), "Basic") << "the page's own rows follow";
    // The chart is the only cell of section 0.
    const auto cell = table.cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(cell && cell->content());
    const auto& content = *cell->content();
    ASSERT_EQ(content.plots.size(), 1u);
    const auto& plot = content.plots[0].data;
    ASSERT_EQ(plot.series.size(), 2u);
    EXPECT_EQ(plot.series[0].name, "Level");
    EXPECT_EQ(plot.series[1].name, "Power");
    EXPECT_EQ(plot.series[0].points.size(), 61u);
    // powerNow of 5,000,000 while Discharging appears as −5.0.
    EXPECT_DOUBLE_EQ(plot.series[1].points.back().value, -5.0) << "out of the battery: negative";
    // The time range runs from the first sample's clock to the last, 0 to 60 × 60.
    EXPECT_EQ(plot.timeStart, 0);
    EXPECT_EQ(plot.timeEnd, 3600);
    // 35 Wh left at 5 W: seven hours.
    EXPECT_THAT(content.textOf("summary"), HasSubstr("Empty in 7 h 00 min"));
    // Ten points lost over one hour at 5 W, both shown with their sign.
    EXPECT_THAT(content.textOf("summary"), HasSubstr("-10.0 %/h, -5.0 W"));

    ASSERT_EQ(page->navigationItem().rightBarButtonItems.size(), 1u);
    EXPECT_EQ(page->navigationItem().rightBarButtonItems[0]->identifier, "sharePowerSession");

    // Another page has neither the chart nor the button.
    main.primaryNav().popViewControllerAnimated(false);
    // Row 0 of the first section is a page other than Battery.
    clickRow(main.master().tableView(), {0, 0});
    ASSERT_NE(main.detail(), nullptr);
    EXPECT_EQ(main.detail()->tableView().headerTitleForSection(0), "Basic");
    EXPECT_TRUE(main.detail()->navigationItem().rightBarButtonItems.empty());
}

TEST_F(BatterySessionPage, ShareSavesTheSessionAsCsvAndJson) {
    discharge();
    // The temporary folder that the chooser below answers with.
    testsupport::TempDir home;
    MainWindow main(catalogue, UIUserInterfaceIdiom::Phone);
    clickRow(main.master().tableView(), kBatteryRow);
    auto* page = main.detail();
    ASSERT_NE(page, nullptr);
    // Tapping the share button creates the sheet on the page; processEvents lets its presentation
    // happen before it is checked.
    page->navigationItem().rightBarButtonItems.at(0)->trigger();
    processEvents();
    auto sheet = page->activityViewController;
    ASSERT_TRUE(sheet);
    EXPECT_EQ(page->presentedViewController(), sheet.get());
    EXPECT_EQ(sheet->activityTypes(),
              (std::vector<std::string>{UIActivityTypeSaveSessionAsCSV, UIActivityTypeSaveSessionAsJSON,
                                        UIActivityTypeCopySessionAsCSV}));

    std::filesystem::path chosen = home.path() / "session.csv";
    // The chooser captures chosen by reference, so reassigning chosen below redirects the JSON
    // save; it checks the suggested stem on every save.
    UIActivityViewController::setSaveLocationChooserForTesting([&](const std::filesystem::path& suggested) {
        EXPECT_EQ(suggested.stem(), "battery-session");
        return std::optional<std::filesystem::path>(chosen);
    });
    sheet->performActivity(UIActivityTypeSaveSessionAsCSV);
    // The saved file holds exactly what sessionCsv makes of the same session.
    EXPECT_EQ(testsupport::readFile(chosen), sessionCsv(*catalogue.powerSession));
    struct stat saved {};
    ASSERT_EQ(::stat(chosen.c_str(), &saved), 0);
    // Only the owner's read and write bits may be set.
    EXPECT_EQ(saved.st_mode & 0777, 0600u);

    // A second tap makes a fresh sheet, which is taken again from page->activityViewController.
    page->navigationItem().rightBarButtonItems.at(0)->trigger();
    processEvents();
    chosen = home.path() / "session.json";
    page->activityViewController->performActivity(UIActivityTypeSaveSessionAsJSON);
    const auto document = nlohmann::json::parse(testsupport::readFile(chosen));
    ASSERT_EQ(document["batteries"].size(), 1u);
    // One battery with all 61 samples, and an estimate computed from energy over power.
    EXPECT_EQ(document["batteries"][0]["samples"].size(), 61u);
    EXPECT_EQ(document["batteries"][0]["estimate"]["timeMethod"], "energy/power");
}

} // namespace
