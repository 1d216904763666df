// The sensor page in its table against captured devices: the cards each device's sensors give, the not-available
// messages, the GPS rows from a replayed NMEA log, the compass standing in for a true heading, the altimeter's
// units, the cell binding and reuse, and leaving the page stopping every source in its order.
// With TAVRIN_RENDER_DIR set, the page is also saved there as PNG, light and dark.
#include "SensorTableCell.h"
#include "SensorTableViewController.h"

#include "coremotion/SensorTrace.h"
#include "foundation/NSRunLoop.h"
#include "uikit/UIStoryboard.h"
#include "uikit/gui/UIKitPrivate.h"

#include "SensorCardTesting.h"
#include "TestSupport.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

namespace {

constexpr double kPatience = 10.0;

bool spinMainUntil(const std::function<bool()>& done) { return NSRunLoop::mainRunLoop().runUntil(done, kPatience); }

// What the bound cell of a section shows.
SensorCardFace shown(SensorTableViewController& page, long section) {
    auto cell = std::dynamic_pointer_cast<SensorTableCell>(page.tableView().cellForRowAtIndexPath({section, 0}));
    if (!cell) return face("(no sensor cell)", {});
    SensorCardFace f;
    if (auto icon = cell->cellIcon.lock(); icon && icon->image()) f.icon = icon->image()->name();
    const std::pair<std::weak_ptr<UILabel>*, std::string*> texts[] = {
        {&cell->centerMsg, &f.centerMsg},   {&cell->line1Label, &f.line1Label}, {&cell->line1Value, &f.line1Value},
        {&cell->line2Label, &f.line2Label}, {&cell->line2Value, &f.line2Value}, {&cell->line3Label, &f.line3Label},
        {&cell->line3Value, &f.line3Value}, {&cell->line4Label, &f.line4Label}, {&cell->line4Value, &f.line4Value},
    };
    for (const auto& [label, text] : texts)
        if (auto l = label->lock()) *text = l->text();
    return f;
}

SensorCardFace card(const SensorTableViewController& page, long section) {
    return sensorCardFace(*page.sensorDataSource[static_cast<size_t>(section)]);
}

// A synthetic device at rest gives exact zeros, and their sign is the rounding's: "-0.00" is "0.00" here.
SensorCardFace unsignedZeros(SensorCardFace f) {
    for (std::string* text : {&f.line1Value, &f.line2Value, &f.line3Value, &f.line4Value})
        if (text->rfind("-0.00", 0) == 0 && text->find_first_of("123456789") == std::string::npos) text->erase(0, 1);
    return f;
}

void render(SensorTableViewController& page, const std::string& name) {
    const char* dir = std::getenv("TAVRIN_RENDER_DIR");
    if (!dir) return;
    QWidget* widget = page.view().impl().widget;
    for (const bool dark : {false, true}) {
        QPalette palette = QStyleFactory::create("Fusion")->standardPalette();
        if (dark) {
            palette.setColor(QPalette::Window, QColor(30, 30, 32));
            palette.setColor(QPalette::Base, QColor(18, 18, 20));
            palette.setColor(QPalette::AlternateBase, QColor(40, 40, 44));
            palette.setColor(QPalette::Text, Qt::white);
            palette.setColor(QPalette::WindowText, Qt::white);
            palette.setColor(QPalette::PlaceholderText, QColor(150, 150, 155));
        }
        QApplication::setPalette(palette);
        for (const int width : {390, 820}) {
            widget->resize(width, 1000);
            widget->show();
            NSRunLoop::mainRunLoop().runForInterval(0.2);
            widget->grab().save(QString::fromStdString(std::string(dir) + "/" + name + (dark ? "-dark" : "-light") +
                                                       "-" + std::to_string(width) + ".png"));
        }
    }
    QApplication::setPalette(QStyleFactory::create("Fusion")->standardPalette());
    widget->hide();
}

class SensorPage : public ::testing::Test {
protected:
    SensorPage() {
        sensortrace::setListener([this](std::string_view operation) { trace.emplace_back(operation); });
    }
    ~SensorPage() override { sensortrace::setListener(nullptr); }

    // The page as the layout makes it, its view loaded (which starts the sources).
    SensorTableViewController& open() {
        auto controller = UIStoryboard::storyboardWithName("Main")->instantiateViewControllerWithIdentifier("sensors");
        page = std::dynamic_pointer_cast<SensorTableViewController>(controller);
        if (!page) throw std::runtime_error("the layout's scene \"sensors\" is not the sensor page");
        page->view();
        return *page;
    }

    std::vector<std::string> stops() const {
        std::vector<std::string> list;
        for (const auto& t : trace)
            if (t.rfind("stop", 0) == 0) list.push_back(t);
        return list;
    }

    const std::vector<std::string> kAllStops{
        "stopUpdatingLocation", "stopUpdatingHeading",     "stopAccelerometerUpdates",   "stopDeviceMotionUpdates",
        "stopGyroUpdates",      "stopMagnetometerUpdates", "stopRelativeAltitudeUpdates"};
    std::vector<std::string> trace;
    std::shared_ptr<SensorTableViewController> page;
};

// Flat on a table, top edge to magnetic north; a barometer at sea level. No GPS log: location fails.
void writeFullSensorTree(const testsupport::TempDir& tree) {
    const std::string accel = "sys/bus/iio/devices/iio:device0/", gyro = "sys/bus/iio/devices/iio:device1/",
                      magn = "sys/bus/iio/devices/iio:device2/", baro = "sys/bus/iio/devices/iio:device3/";
    tree.write(accel + "in_accel_x_raw", "0\n");
    tree.write(accel + "in_accel_y_raw", "0\n");
    tree.write(accel + "in_accel_z_raw", "981\n");
    tree.write(accel + "in_accel_scale", "0.01\n");
    for (const char* axis : {"x", "y", "z"}) tree.write(gyro + "in_anglvel_" + axis + "_raw", "0\n");
    tree.write(gyro + "in_anglvel_scale", "0.001\n");
    tree.write(magn + "in_magn_x_raw", "0\n");
    tree.write(magn + "in_magn_y_raw", "20\n");
    tree.write(magn + "in_magn_z_raw", "-40\n");
    tree.write(magn + "in_magn_scale", "0.01\n");
    tree.write(baro + "in_pressure_input", "101.325\n");
}

TEST_F(SensorPage, AccelerometerOnlyDeviceShowsTheMessagesOfTheMissingSensors) {
    testsupport::ScopedDeviceRoot root(testsupport::deviceFixture("adxl382-evalboard"));
    auto& p = open();
    auto& table = p.tableView();
    ASSERT_TRUE(spinMainUntil([&] { return table.hasLoadedData() && !card(p, 2).line1Label.empty(); }));
    ASSERT_EQ(table.numberOfSections(), 7);
    const char* titles[] = {"GPS",       "Rotation",          "Acceleration", "Magnetic Field", "RAW Magnetic Field",
                            "Altimeter", "Motion Coprocessor"};
    for (long s = 0; s < 7; ++s) {
        EXPECT_EQ(table.headerTitleForSection(s), titles[s]);
        EXPECT_EQ(table.numberOfRowsInSection(s), 1);
        EXPECT_EQ(p.tableView_heightForRowAtIndexPath(table, {s, 0}), 100) << s;
    }
    // The failure reloaded the table; the start-up faces are in it.
    EXPECT_EQ(shown(p, 0), face("gps.png", {"Cannot obtain location", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(shown(p, 5), face("altimeter.png", {"Sensor is not available"}));
    EXPECT_EQ(shown(p, 6), face("motion.png", {"Sensor is not available"}));
    // Device-motion readings change the cards and show at the next reload.
    EXPECT_EQ(card(p, 1), face("rotation.png", {"Sensor is not avilable."}));
    EXPECT_EQ(card(p, 2), face("acceleration.png", {"", "X Axis", "0.75g", "Y Axis", "-0.12g", "Z Axis", "0.65g"}));
    EXPECT_EQ(card(p, 3), face("magnetic.png", {"Sensor is not available"}));
    EXPECT_EQ(card(p, 4), face("magnetic_raw.png", {})) << "no magnetometer reading ever comes";
    EXPECT_EQ(p.myPressure, nullptr);
    EXPECT_EQ(p.myActivity, nullptr);
    render(p, "sensor-page-adxl382");

    p.viewDidDisappear(false);
    EXPECT_EQ(stops(), std::vector<std::string>(kAllStops.begin(), kAllStops.end() - 1))
        << "the sources the device lacks are skipped";
}

TEST_F(SensorPage, LaptopWithoutMotionSensorsSaysSoFromTheStart) {
    testsupport::ScopedDeviceRoot root(testsupport::deviceFixture("thinkpad-t14"));
    auto& p = open();
    // Decided while the page loads: device motion will never report on this machine.
    EXPECT_EQ(card(p, 1), face("rotation.png", {"Sensor is not avilable."}));
    EXPECT_EQ(card(p, 2), face("acceleration.png", {"Sensor is not available"}));
    EXPECT_EQ(card(p, 3), face("magnetic.png", {"Sensor is not available"}));
    ASSERT_TRUE(spinMainUntil([&] { return p.tableView().hasLoadedData(); }));
    NSRunLoop::mainRunLoop().runForInterval(0.5);
    EXPECT_EQ(shown(p, 1), face("rotation.png", {"Sensor is not avilable."}));
    EXPECT_EQ(shown(p, 2), face("acceleration.png", {"Sensor is not available"}));
    EXPECT_EQ(shown(p, 3), face("magnetic.png", {"Sensor is not available"}));
    EXPECT_EQ(shown(p, 4), face("magnetic_raw.png", {})) << "no magnetometer reading ever comes";
    EXPECT_EQ(shown(p, 5), face("altimeter.png", {"Sensor is not available"}));
    EXPECT_EQ(shown(p, 6), face("motion.png", {"Sensor is not available"}));
    render(p, "sensor-page-thinkpad-t14");
}

TEST_F(SensorPage, ReplayedNmeaLogFillsLatitudeAndLongitude) {
    testsupport::ScopedDeviceRoot root(testsupport::deviceFixture("rpi2-bmp180"));
    auto& p = open();
    ASSERT_TRUE(spinMainUntil([&] { return shown(p, 0).line1Value == "-37.784792"; })) << "the second fix";
    EXPECT_EQ(shown(p, 0), face("gps.png", {"", "Latitude", "-37.784792", "Longitude", "175.314897"}));
    EXPECT_EQ(shown(p, 5), face("altimeter.png", {"", "Relative Altitude", "0.000m", "Pressure", "1000.40hPa"}));
    // Without an accelerometer device motion never reports: its cards say so from the start.
    EXPECT_EQ(shown(p, 1), face("rotation.png", {"Sensor is not avilable."}));
    EXPECT_EQ(shown(p, 2), face("acceleration.png", {"Sensor is not available"}));
    EXPECT_EQ(shown(p, 3), face("magnetic.png", {"Sensor is not available"}));
    render(p, "sensor-page-rpi2-bmp180");
    p.viewDidDisappear(false);
    EXPECT_EQ(stops(), kAllStops);
}

TEST_F(SensorPage, EveryMotionSensorAndAFailedLocation) {
    testsupport::TempDir tree;
    writeFullSensorTree(tree);
    testsupport::ScopedDeviceRoot root(tree.path());
    auto& p = open();
    // The failure comes first, then the compass: line 3 alone, the magnetic heading under "True Heading".
    ASSERT_TRUE(spinMainUntil([&] { return !shown(p, 0).line3Value.empty() && !card(p, 3).line4Value.empty(); }));
    EXPECT_EQ(shown(p, 0), face("gps.png", {"", "", "", "", "", "True Heading", "0.000°", "", ""}));
    EXPECT_EQ(unsignedZeros(card(p, 1)), face("rotation.png", {"", "Roll", "0.00", "Pitch", "0.00", "Yaw", "-1.57"}));
    EXPECT_EQ(unsignedZeros(card(p, 2)),
              face("acceleration.png", {"", "X Axis", "0.00g", "Y Axis", "0.00g", "Z Axis", "-1.00g"}));
    EXPECT_EQ(unsignedZeros(card(p, 3)),
              face("magnetic.png", {"", "X Axis", "0.00", "Y Axis", "20.00", "Z Axis", "-40.00", "Accuracy", "-1.00"}))
        << "a device that never turned is uncalibrated";
    EXPECT_EQ(p.tableView_heightForRowAtIndexPath(p.tableView(), {3, 0}), 122);
    ASSERT_TRUE(spinMainUntil([&] { return card(p, 5).line2Value != "..." && !card(p, 4).line1Value.empty(); }));
    EXPECT_EQ(unsignedZeros(card(p, 4)),
              face("magnetic_raw.png", {"", "X Axis", "0.00", "Y Axis", "20.00", "Z Axis", "-40.00"}));
    EXPECT_EQ(card(p, 5), face("altimeter.png", {"", "Relative Altitude", "0.000m", "Pressure", "1013.25hPa"}));

    // 1.5 m higher.
    {
        std::ofstream pressure(tree.path() / "sys/bus/iio/devices/iio:device3/in_pressure_input",
                               std::ios::in | std::ios::out | std::ios::trunc);
        pressure << std::to_string(101.325 * std::pow(1 - 1.5 / (288.15 / 0.0065), 1 / 0.190263)) << "\n";
    }
    ASSERT_TRUE(spinMainUntil([&] { return card(p, 5).line1Value == "1.500m"; }));

    // A reload binds every card into the same cells again.
    const auto cellBefore = p.tableView().cellForRowAtIndexPath({5, 0});
    p.tableView().reloadData();
    EXPECT_EQ(p.tableView().cellForRowAtIndexPath({5, 0}), cellBefore) << "the row's cell is reused";
    for (long s = 0; s < 7; ++s) EXPECT_EQ(shown(p, s), card(p, s)) << s;
    render(p, "sensor-page-full");

    p.viewDidDisappear(false);
    EXPECT_EQ(stops(), kAllStops);
    // Nothing moves once the page has gone.
    NSRunLoop::mainRunLoop().runForInterval(0.1);
    p.rotationCell->clear();
    p.magneticRawCell->clear();
    NSRunLoop::mainRunLoop().runForInterval(0.5);
    EXPECT_EQ(card(p, 1), face("rotation.png", {"", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(card(p, 4), face("magnetic_raw.png", {"", "", "", "", "", "", "", "", ""}));
}

TEST(SensorTableCellTest, AReusedCellKeepsNothingOfTheLastCard) {
    SensorTableCell cell("sensorCell");
    SensorDataCell magnetic;
    magnetic.addSensorItem_withIcon("Magnetic Field", "magnetic.png");
    magnetic.showMessage("Sensor is not available");
    magnetic.setXline1Label("X Axis");
    magnetic.setXline4Label("Accuracy");
    magnetic.setXline4Value("2.00");
    bindSensorCard(cell, magnetic);
    ASSERT_EQ(cell.line4Value.lock()->text(), "2.00");
    ASSERT_EQ(cell.cellIcon.lock()->image()->name(), "magnetic.png");

    SensorDataCell fresh;
    fresh.addSensorItem_withIcon("Altimeter", "no-such-image.png");
    bindSensorCard(cell, fresh);
    EXPECT_EQ(cell.cellIcon.lock()->image(), nullptr) << "an unknown image shows nothing";
    for (const auto* label : {&cell.centerMsg, &cell.line1Label, &cell.line1Value, &cell.line2Label, &cell.line2Value,
                              &cell.line3Label, &cell.line3Value, &cell.line4Label, &cell.line4Value})
        EXPECT_EQ(label->lock()->text(), "");
}

} // namespace
