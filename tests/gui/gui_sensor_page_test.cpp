// The sensor page in its table against captured devices: the cards each device's sensors give, the not-available
// messages, the GPS rows from a replayed NMEA log, the compass standing in for a true heading, the altimeter's
// units, the cell binding and reuse, a changed reading repainting its card without a reload, and leaving the page
// stopping every source in its order.
// With TAVRIN_RENDER_DIR set, the page is also saved there as PNG, light and dark.
#include "SensorTableCell.h"
#include "SensorTraceCell.h"
#include "SensorTableViewController.h"

#include "coremotion/SensorTrace.h"
#include "foundation/NSRunLoop.h"
#include "uikit/UIStoryboard.h"
#include "uikit/gui/UIKitPrivate.h"

#include "SensorCardTesting.h"
#include "TableModelTesting.h"
#include "TestSupport.h"

#include "coremotion/CMAltimeter.h"
#include "coremotion/IioSensor.h"
#include "SensorReadings.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTreeView>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <fstream>

namespace {

constexpr double kPatience = 10.0;

bool spinMainUntil(const std::function<bool()>& done) { return NSRunLoop::mainRunLoop().runUntil(done, kPatience); }

QTreeView& treeOf(UITableView& table) { return *static_cast<QTreeView*>(table.impl().widget.data()); }

QModelIndex rowOf(UITableView& table, long section) {
    return static_cast<uikitgui::SectionedTableModel*>(treeOf(table).model())->indexForRow({section, 0});
}

// A card as the table's model serves it to the delegate: the content of the section's row.
SensorCardFace faceOf(const UITableViewCellContent& content) {
    SensorCardFace f;
    if (!content.images.empty() && content.images[0].image) f.icon = content.images[0].image->name();
    const std::pair<const char*, std::string*> texts[] = {
        {"centerMsg", &f.centerMsg},   {"line1Label", &f.line1Label}, {"line1Value", &f.line1Value},
        {"line2Label", &f.line2Label}, {"line2Value", &f.line2Value}, {"line3Label", &f.line3Label},
        {"line3Value", &f.line3Value}, {"line4Label", &f.line4Label}, {"line4Value", &f.line4Value},
    };
    for (const auto& [identifier, text] : texts) *text = content.textOf(identifier);
    return f;
}

// What the table shows for a section: its row's content, read through the model the view paints from.
SensorCardFace shown(SensorTableViewController& page, long section) {
    const QModelIndex row = rowOf(page.tableView(), section);
    const QVariant content = row.data(uikitgui::SectionedTableModel::ContentRole);
    if (!content.isValid()) return face("(no sensor cell)", {});
    return faceOf(content.value<UITableViewCellContent>());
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
    // The accelerometer's card alone has a trace under it.
    const long rows[] = {1, 1, 2, 1, 1, 1, 1};
    for (long s = 0; s < 7; ++s) {
        EXPECT_EQ(table.headerTitleForSection(s), titles[s]);
        EXPECT_EQ(table.numberOfRowsInSection(s), rows[s]) << s;
        EXPECT_EQ(p.tableView_heightForRowAtIndexPath(table, {s, 0}), 100) << s;
    }
    EXPECT_EQ(p.tableView_heightForRowAtIndexPath(table, {2, 1}), kSensorTraceHeight);
    // The failure reloaded the table; the start-up faces are in it.
    EXPECT_EQ(shown(p, 0), face("gps.png", {"Cannot obtain location", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(shown(p, 5), face("altimeter.png", {"Sensor is not available"}));
    EXPECT_EQ(shown(p, 6), face("motion.png", {"Sensor is not available"}));
    // Device-motion readings change the cards, and their rows show them as they come, without a reload.
    EXPECT_EQ(card(p, 1), face("rotation.png", {"Sensor is not avilable."}));
    EXPECT_EQ(card(p, 2), face("acceleration.png", {"", "X Axis", "0.75g", "Y Axis", "-0.12g", "Z Axis", "0.65g"}));
    EXPECT_EQ(card(p, 3), face("magnetic.png", {"Sensor is not available"}));
    EXPECT_EQ(card(p, 4), face("magnetic_raw.png", {})) << "no magnetometer reading ever comes";
    ASSERT_TRUE(spinMainUntil([&] { return shown(p, 2) == card(p, 2); })) << ::testing::PrintToString(shown(p, 2));
    for (long s = 1; s < 5; ++s) EXPECT_EQ(shown(p, s), card(p, s)) << s;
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
    ASSERT_NE(cell.content(), nullptr);
    ASSERT_EQ(cell.content()->textOf("line4Value"), "2.00");
    ASSERT_EQ(faceOf(*cell.content()).icon, "magnetic.png");

    SensorDataCell fresh;
    fresh.addSensorItem_withIcon("Altimeter", "no-such-image.png");
    bindSensorCard(cell, fresh);
    EXPECT_EQ(cell.content()->images.at(0).image, nullptr) << "an unknown image shows nothing";
    for (const char* label : {"centerMsg", "line1Label", "line1Value", "line2Label", "line2Value", "line3Label",
                              "line3Value", "line4Label", "line4Value"})
        EXPECT_EQ(cell.content()->textOf(label), "") << label;
    EXPECT_EQ(faceOf(*cell.content()), face("", {}));
}

// The card's elements placed in rows of a phone's and a pad's width: icon centred at the left, captions in the
// left 60 % of the text area, values in the rest, the message over all of it.
TEST(SensorTableCellTest, TheCardsElementsFollowTheRowsWidth) {
    const auto content = sensorCardContent(face("gps.png", {"", "Latitude", "-37.784792"}));
    struct Case {
        const char* element;
        CGSize row;
        CGRect frame;
    } cases[] = {
        {"icon", {390, 100}, {{16, 28}, {44, 44}}},
        {"icon", {390, 122}, {{16, 39}, {44, 44}}},
        {"line1Label", {390, 100}, {{76, 10}, {178.8, 24}}},
        {"line1Value", {390, 100}, {{254.8, 10}, {119.2, 24}}},
        {"line4Value", {820, 122}, {{76 + 0.6 * 728, 82}, {0.4 * 728, 24}}},
        {"centerMsg", {820, 100}, {{76, 0}, {728, 100}}},
    };
    for (const auto& c : cases) {
        const UITableViewCellPlacement* placement = nullptr;
        for (const auto& image : content.images)
            if (image.identifier == c.element) placement = &image.placement;
        for (const auto& text : content.texts)
            if (text.identifier == c.element) placement = &text.placement;
        ASSERT_NE(placement, nullptr) << c.element;
        const CGRect frame = placement->frameInRow(c.row, content.fixedWidth);
        EXPECT_NEAR(frame.origin.x, c.frame.origin.x, 1e-9) << c.element << " at " << c.row.width;
        EXPECT_NEAR(frame.origin.y, c.frame.origin.y, 1e-9) << c.element << " at " << c.row.width;
        EXPECT_NEAR(frame.size.width, c.frame.size.width, 1e-9) << c.element << " at " << c.row.width;
        EXPECT_NEAR(frame.size.height, c.frame.size.height, 1e-9) << c.element << " at " << c.row.width;
    }
}

// A data source that counts the table's asking: a reload asks it, a repaint of a row does not.
struct CountingDataSource : UITableViewDataSource {
    UITableViewDataSource* real;
    int asked = 0;
    explicit CountingDataSource(UITableViewDataSource* source) : real(source) {}
    long numberOfSectionsInTableView(UITableView& table) override {
        ++asked;
        return real->numberOfSectionsInTableView(table);
    }
    long tableView_numberOfRowsInSection(UITableView& table, long section) override {
        ++asked;
        return real->tableView_numberOfRowsInSection(table, section);
    }
    std::shared_ptr<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView& table,
                                                                     const NSIndexPath& path) override {
        ++asked;
        return real->tableView_cellForRowAtIndexPath(table, path);
    }
    std::optional<std::string> tableView_titleForHeaderInSection(UITableView& table, long section) override {
        ++asked;
        return real->tableView_titleForHeaderInSection(table, section);
    }
};

TEST_F(SensorPage, AChangedReadingRepaintsItsCardWithoutAReloadWithinOneTurn) {
    testsupport::ScopedDeviceRoot root(testsupport::deviceFixture("thinkpad-t14"));
    auto& p = open();
    auto& table = p.tableView();
    ASSERT_TRUE(spinMainUntil([&] { return table.hasLoadedData(); }));
    QWidget* widget = p.view().impl().widget;
    widget->resize(390, 500);
    widget->show();
    NSRunLoop::mainRunLoop().runForInterval(0.3);
    auto& tree = treeOf(table);
    tree.verticalScrollBar()->setValue(140);
    const int scroll = tree.verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);
    table.selectRowAtIndexPath_animated_scrollPosition(NSIndexPath{2, 0}, false, UITableViewScrollPosition::None);
    ASSERT_THAT(tabletest::paintedTexts(tree, rowOf(table, 5)), ::testing::ElementsAre("Sensor is not available"));

    CountingDataSource counting(p.tableView().dataSource());
    table.setDataSource(&counting);
    QSignalSpy changed(tree.model(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(tree.model(), &QAbstractItemModel::modelReset);
    // An altimeter reading arrives (as its handler writes it) for the card that said "not available".
    CMAltitudeData reading;
    reading.relativeAltitude = 1.5;
    reading.pressure = 101.3;
    sensorcards::prepareAltimeter(*p.altimeterCell, true);
    sensorcards::showAltitude(*p.altimeterCell, &reading);
    p.cardsDidChange();
    QCoreApplication::processEvents(); // one turn of the event loop

    EXPECT_THAT(tabletest::paintedTexts(tree, rowOf(table, 5)),
                ::testing::ElementsAre("Relative Altitude", "1.500m", "Pressure", "1013.00hPa"));
    EXPECT_EQ(counting.asked, 0) << "nothing reloaded the table";
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(changed.count(), 1) << "only the altimeter's row";
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>(), rowOf(table, 5));
    EXPECT_EQ(table.indexPathForSelectedRow(), (NSIndexPath{2, 0})) << "the selection stays";
    EXPECT_EQ(tree.verticalScrollBar()->value(), scroll) << "the scroll position stays";

    p.cardsDidChange();
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1) << "an unchanged card does not repaint";
    table.setDataSource(&p);
    widget->hide();
}

// The texts a section's card row paints now, as the view would paint it (not what the model holds).
std::vector<std::string> painted(SensorTableViewController& page, long section) {
    return tabletest::paintedTexts(treeOf(page.tableView()), rowOf(page.tableView(), section));
}

// The texts of a card as its row should paint them: the message, or the lines' captions and values.
std::vector<std::string> expectedTexts(const SensorCardFace& f) {
    std::vector<std::string> texts;
    for (const std::string* text : {&f.line1Label, &f.line1Value, &f.line2Label, &f.line2Value, &f.line3Label,
                                    &f.line3Value, &f.line4Label, &f.line4Value, &f.centerMsg})
        if (!text->empty()) texts.push_back(*text);
    return texts;
}

// Devices with an accelerometer and no position source that ever reports (most laptops and tablets): the motion
// cards' rows paint their readings as they come, with no reload of the table, within a second of the first.
TEST_F(SensorPage, MotionCardsFillWithoutAnyPositionSource) {
    testsupport::TempDir fullTree;
    writeFullSensorTree(fullTree);
    std::vector<std::pair<std::string, std::filesystem::path>> devices{{"every motion sensor", fullTree.path()}};
    for (const auto& entry : std::filesystem::directory_iterator(testsupport::deviceFixture("."))) {
        if (!entry.is_directory()) continue;
        testsupport::ScopedDeviceRoot root(entry.path());
        if (!coremotion::findIioDevices(coremotion::IioKind::accelerometer).empty())
            devices.emplace_back(entry.path().filename().string(), entry.path());
    }
    ASSERT_GE(devices.size(), 2u) << "the captured accelerometer (adxl382-evalboard) is among the fixtures";

    for (const auto& [name, path] : devices) {
        SCOPED_TRACE(name);
        testsupport::ScopedDeviceRoot root(path);
        trace.clear();
        auto& p = open();
        p.myLocation->setDelegate(nullptr); // no position source: nothing from it ever reloads the table
        p.viewWillAppear(false);
        auto& table = p.tableView();
        ASSERT_TRUE(table.hasLoadedData());
        QWidget* widget = p.view().impl().widget;
        widget->resize(390, 900);
        widget->show();
        CountingDataSource counting(table.dataSource());
        table.setDataSource(&counting);
        QSignalSpy reset(treeOf(table).model(), &QAbstractItemModel::modelReset);

        ASSERT_TRUE(spinMainUntil([&] { return !card(p, 2).line1Value.empty(); })) << "the first reading";
        const auto firstReading = std::chrono::steady_clock::now();
        ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntil([&] { return painted(p, 2) == expectedTexts(card(p, 2)); }, 1.0))
            << ::testing::PrintToString(painted(p, 2)) << " for " << ::testing::PrintToString(card(p, 2));
        EXPECT_LT(std::chrono::steady_clock::now() - firstReading, std::chrono::seconds(1));
        EXPECT_THAT(painted(p, 2),
                    ::testing::ElementsAre("X Axis", ::testing::EndsWith("g"), "Y Axis", ::testing::EndsWith("g"),
                                           "Z Axis", ::testing::EndsWith("g")));
        // Every motion card paints what its card holds (a reading, or why there is none).
        for (long s = 1; s <= 3; ++s) {
            ASSERT_TRUE(
                NSRunLoop::mainRunLoop().runUntil([&] { return painted(p, s) == expectedTexts(card(p, s)); }, 1.0))
                << s << ": " << ::testing::PrintToString(painted(p, s));
            EXPECT_FALSE(painted(p, s).empty()) << s;
        }
        EXPECT_EQ(counting.asked, 0) << "nothing reloaded the table";
        EXPECT_EQ(reset.count(), 0);
        table.setDataSource(&p);
        p.viewDidDisappear(false);
        widget->hide();
        page.reset();
    }
}

// The traces under the cards: one row under each card whose sensor the device has, drawing the last 30 s of each
// axis with its unit and time labels, repainted at most twice a second while readings come ten times a second.
TEST_F(SensorPage, TracesUnderTheCardsOfTheSensorsTheDeviceHas) {
    testsupport::TempDir tree;
    writeFullSensorTree(tree);
    testsupport::ScopedDeviceRoot root(tree.path());
    auto& p = open();
    p.myLocation->setDelegate(nullptr);
    p.viewWillAppear(false);
    auto& table = p.tableView();
    QWidget* widget = p.view().impl().widget;
    widget->resize(390, 1600);
    widget->show();
    const long rows[] = {1, 2, 2, 2, 2, 2, 1}; // GPS and the motion coprocessor have no axes to trace
    for (long s = 0; s < 7; ++s) EXPECT_EQ(table.numberOfRowsInSection(s), rows[s]) << s;

    auto traceRow = [&](long section) {
        return static_cast<uikitgui::SectionedTableModel*>(treeOf(table).model())->indexForRow({section, 1});
    };
    ASSERT_TRUE(spinMainUntil([&] { return p.traces[2]->size() >= 3 && p.traces[5]->size() >= 1; }));
    ASSERT_TRUE(spinMainUntil([&] {
        const auto* data = sensorTraceData(*table.cellForRowAtIndexPath({2, 1}));
        return data && data->series.size() == 3 && data->series[0].points.size() >= 3;
    }));
    const std::vector<std::string> acceleration = tabletest::paintedTexts(treeOf(table), traceRow(2));
    EXPECT_THAT(acceleration, ::testing::IsSupersetOf({"g", "X", "Y", "Z", "now", "\u221210 s", "\u221230 s"}))
        << ::testing::PrintToString(acceleration);
    EXPECT_THAT(tabletest::paintedTexts(treeOf(table), traceRow(1)), ::testing::IsSupersetOf({"rad", "Roll", "Yaw"}));
    EXPECT_THAT(tabletest::paintedTexts(treeOf(table), traceRow(3)), ::testing::Contains("\u00b5T"));
    EXPECT_THAT(tabletest::paintedTexts(treeOf(table), traceRow(5)), ::testing::Contains("m"));
    // The acceleration trace's last point is the card's reading: z at -1 g for a device flat on its back.
    const UIPlotData& data = *sensorTraceData(*table.cellForRowAtIndexPath({2, 1}));
    EXPECT_NEAR(data.series[2].points.back().value, -1.0, 0.01);
    EXPECT_DOUBLE_EQ(data.timeEnd - data.timeStart, 30);
    EXPECT_TRUE(data.compact);

    // Over two seconds of readings at ten a second, each trace row repaints at most five times (twice a second,
    // and once at the start of the window).
    QSignalSpy changed(treeOf(table).model(), &QAbstractItemModel::dataChanged);
    const size_t readingsBefore = p.traces[2]->added();
    NSRunLoop::mainRunLoop().runForInterval(2.0);
    EXPECT_GE(p.traces[2]->added() - readingsBefore, 5u) << "readings kept coming";
    for (long s = 1; s <= 5; ++s) {
        int repaints = 0;
        for (const auto& signal : changed)
            if (signal.at(0).value<QModelIndex>() == traceRow(s)) ++repaints;
        EXPECT_GE(repaints, s == 5 ? 0 : 1) << s;
        EXPECT_LE(repaints, 5) << s;
    }
    render(p, "sensor-page-traces");
    p.viewDidDisappear(false);
    widget->hide();
}

TEST(SensorTraceTest, KeepsTheLastThirtySecondsOfEachAxis) {
    SensorTrace trace({"X", "Y", "Z"}, "g");
    for (int i = 0; i <= 400; ++i) trace.add(i * 0.1, {i * 0.1, -1, NAN});
    trace.add(5, {9, 9, 9}); // older than the newest: ignored
    EXPECT_EQ(trace.added(), 401u);
    const UIPlotData data = trace.plot(40);
    EXPECT_EQ(data.timeStart, 10);
    EXPECT_EQ(data.timeEnd, 40);
    EXPECT_EQ(data.left.unit, "g");
    ASSERT_EQ(data.series.size(), 3u);
    EXPECT_EQ(data.series[1].name, "Y");
    // The span and one reading before it, so that the line reaches the left edge.
    const auto& x = data.series[0].points;
    ASSERT_FALSE(x.empty());
    EXPECT_LT(x.front().time, 10);
    EXPECT_GE(x.front().time, 9.85);
    EXPECT_DOUBLE_EQ(x.back().time, 40);
    EXPECT_DOUBLE_EQ(x.back().value, 40);
    EXPECT_TRUE(std::isnan(data.series[2].points.back().value)) << "a gap stays a gap";

    SensorTrace one({"Relative Altitude"}, "m");
    one.add(1, {1.5, 0, 0});
    ASSERT_EQ(one.plot(1).series.size(), 1u);
    EXPECT_EQ(one.plot(1).series[0].name, "") << "a single series needs no legend";
    // However fast readings come, the trace stays bounded.
    SensorTrace fast({"X"}, "g");
    for (int i = 0; i < 20000; ++i) fast.add(i * 1e-4, {0, 0, 0});
    EXPECT_LE(fast.size(), SensorTrace::kMostReadings);
}

// Readings that come faster than a card's update interval: the first shows at once, the rest wait for the
// interval's end and then show the newest, in one repaint.
TEST_F(SensorPage, ACardRepaintsAtMostAtItsUpdateRate) {
    testsupport::ScopedDeviceRoot root(testsupport::deviceFixture("thinkpad-t14"));
    auto& p = open();
    double now = 100;
    p.clock = [&now] { return now; };
    p.myLocation->setDelegate(nullptr); // only the readings below change the table
    p.viewWillAppear(false);
    auto& table = p.tableView();
    QWidget* widget = p.view().impl().widget;
    widget->resize(390, 900);
    widget->show();
    QSignalSpy changed(treeOf(table).model(), &QAbstractItemModel::dataChanged);
    auto altitude = [&](double metres) {
        CMAltitudeData reading;
        reading.relativeAltitude = metres;
        reading.pressure = 101.3;
        sensorcards::prepareAltimeter(*p.altimeterCell, true);
        sensorcards::showAltitude(*p.altimeterCell, &reading);
        p.cardsDidChange();
        QCoreApplication::processEvents();
    };
    auto changesOfAltimeterRow = [&] {
        int count = 0;
        for (const auto& signal : changed)
            if (signal.at(0).value<QModelIndex>() == rowOf(table, 5)) ++count;
        return count;
    };

    altitude(1.5);
    EXPECT_THAT(painted(p, 5), ::testing::ElementsAre("Relative Altitude", "1.500m", "Pressure", "1013.00hPa"));
    EXPECT_EQ(changesOfAltimeterRow(), 1);
    now += 0.3; // within the altimeter's interval of a second
    altitude(2.0);
    now += 0.2;
    altitude(2.5);
    EXPECT_THAT(painted(p, 5), ::testing::Contains("1.500m")) << "the readings wait for the interval's end";
    EXPECT_EQ(changesOfAltimeterRow(), 1);
    now += 0.5;
    ASSERT_TRUE(spinMainUntil([&] { return changesOfAltimeterRow() == 2; }));
    EXPECT_THAT(painted(p, 5), ::testing::Contains("2.500m")) << "the newest reading, in one repaint";
    // A reading a whole interval after the last repaint shows at once again.
    now += CMAltimeter::kUpdateInterval;
    altitude(3.0);
    EXPECT_THAT(painted(p, 5), ::testing::Contains("3.000m"));
    EXPECT_EQ(changesOfAltimeterRow(), 3);
    widget->hide();
}

} // namespace
