// The sensor page against captured devices: the cards each device's sensors give, the not-available messages, the
// GPS card from a replayed NMEA log, the compass standing in for a true heading, the altimeter's units, and
// leaving the page stopping every source in its order.
#include "SensorTableViewController.h"

#include "coremotion/SensorTrace.h"
#include "foundation/NSRunLoop.h"

#include "TestSupport.h"

#include "SensorCardTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

constexpr double kPatience = 10.0;

// Runs the main run loop until done holds, returning false once kPatience seconds pass without it.
bool spinMainUntil(const std::function<bool()>& done) { return NSRunLoop::mainRunLoop().runUntil(done, kPatience); }


// Each card is row 0 of its section, read back through the table's data source the way the table
// would draw it.
SensorCardFace row(const SensorTableViewController& page, long section) {
    return page.tableView_cellForRowAtIndexPath(section, 0);
}

// A synthetic device at rest gives exact zeros, and their sign is the rounding's: "-0.00" is "0.00" here.
SensorCardFace unsignedZeros(SensorCardFace f) {
    // Only a text starting with -0.00 and holding no digit from 1 to 9 loses its sign: -0.00g
    // becomes 0.00g, while -1.57 and -0.001 are kept.
    for (std::string* text : {&f.line1Value, &f.line2Value, &f.line3Value, &f.line4Value})
        if (text->rfind("-0.00", 0) == 0 && text->find_first_of("123456789") == std::string::npos) text->erase(0, 1);
    return f;
}

// Records every traced sensor operation and every table reload requested by the page it owns.
class SensorPage : public ::testing::Test {
protected:
    SensorPage() {
        // Each traced operation name is appended in call order; stops() reads the stop calls from
        // it.
        sensortrace::setListener([this](std::string_view operation) { trace.emplace_back(operation); });
        // Counts how often the page asks its table to reload.
        page.reloadTable = [this] { ++reloads; };
    }
    // The listener captures this, so it is removed before the fixture goes away.
    ~SensorPage() override { sensortrace::setListener(nullptr); }

    // Keeps the traced operations whose names begin with stop, in the order they were called.
    std::vector<std::string> stops() const {
        std::vector<std::string> list;
        for (const auto& t : trace)
            if (t.rfind("stop", 0) == 0) list.push_back(t);
        return list;
    }

    std::vector<std::string> trace;
    int reloads = 0;
    SensorTableViewController page;
};

// Flat on a table, top edge to magnetic north; a barometer at sea level. No GPS log: location fails.
void writeFullSensorTree(const testsupport::TempDir& tree) {
    // Raw values at scale 0.01: z acceleration 981 is 9.81 m/s², one g lying flat; the field is
    // 0.2 G along y and -0.4 G along z, shown as 20 and -40; the gyroscope reads zero; pressure
    // 101.325 shows as 1013.25 hPa.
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
    page.viewDidLoad();
    // All seven cards are listed even though this device has only an accelerometer.
    ASSERT_EQ(page.numberOfSectionsInTableView(), 7);
    const char* titles[] = {"GPS",          "Rotation",   "Acceleration",      "Magnetic Field",
                            "RAW Magnetic Field", "Altimeter", "Motion Coprocessor"};
    for (long s = 0; s < 7; ++s) {
        EXPECT_EQ(page.tableView_titleForHeaderInSection(s), titles[s]);
        EXPECT_EQ(page.tableView_numberOfRowsInSection(s), 1);
    }
    // Waits for the acceleration card's first reading and at least one reload.
    ASSERT_TRUE(spinMainUntil([&] { return !row(page, 2).line1Label.empty() && reloads > 0; }));

    EXPECT_EQ(row(page, 0), face("gps.png", {"Cannot obtain location", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(row(page, 1), face("rotation.png", {"Sensor is not avilable."}));
    // The board lies tilted: gravity is the reading turned round, in g.
    EXPECT_EQ(row(page, 2), face("acceleration.png", {"", "X Axis", "0.75g", "Y Axis", "-0.12g", "Z Axis", "0.65g"}));
    EXPECT_EQ(row(page, 3), face("magnetic.png", {"Sensor is not available"}));
    // Height 100 holds for every card of this device, whatever its text.
    EXPECT_EQ(row(page, 4), face("magnetic_raw.png", {})) << "no magnetometer reading ever comes";
    EXPECT_EQ(row(page, 5), face("altimeter.png", {"Sensor is not available"}));
    EXPECT_EQ(row(page, 6), face("motion.png", {"Sensor is not available"}));
    for (long s = 0; s < 7; ++s) EXPECT_EQ(page.tableView_heightForRowAtIndexPath(s, 0), 100) << s;
    // The altimeter and activity objects stay null when their sources are unavailable.
    EXPECT_EQ(page.myPressure, nullptr);
    EXPECT_EQ(page.myActivity, nullptr);

    page.viewDidDisappear(false);
    // Stops run in a fixed order; this device has no altimeter, so its stop is missing, while the
    // tests below, which have a barometer, end with it.
    EXPECT_EQ(stops(), (std::vector<std::string>{"stopUpdatingLocation", "stopUpdatingHeading",
                                                 "stopAccelerometerUpdates", "stopDeviceMotionUpdates",
                                                 "stopGyroUpdates", "stopMagnetometerUpdates"}))
        << "the sources the device lacks are skipped";
}

TEST_F(SensorPage, ReplayedNmeaLogFillsLatitudeAndLongitude) {
    testsupport::ScopedDeviceRoot root(testsupport::deviceFixture("rpi2-bmp180"));
    page.viewDidLoad();
    // Waits until the altimeter card has replaced its ... placeholder with a reading.
    ASSERT_TRUE(spinMainUntil([&] { return reloads > 0 && row(page, 5).line2Value != "..."; }));
    EXPECT_EQ(row(page, 0), face("gps.png", {"", "Latitude", "-37.784788", "Longitude", "175.314897"}));
    EXPECT_EQ(row(page, 5),
              face("altimeter.png", {"", "Relative Altitude", "0.000m", "Pressure", "1000.40hPa"}));
    // The replay advances: the next fix moves the latitude from -37.784788 to -37.784792.
    ASSERT_TRUE(spinMainUntil([&] { return row(page, 0).line1Value == "-37.784792"; })) << "the next second";
    // Without an accelerometer device motion never reports: those cards stay blank, without a message.
    EXPECT_EQ(row(page, 1), face("rotation.png", {}));
    EXPECT_EQ(row(page, 2), face("acceleration.png", {}));
    EXPECT_EQ(row(page, 3), face("magnetic.png", {}));
    page.viewDidDisappear(false);
    EXPECT_EQ(stops(), (std::vector<std::string>{"stopUpdatingLocation", "stopUpdatingHeading",
                                                 "stopAccelerometerUpdates", "stopDeviceMotionUpdates",
                                                 "stopGyroUpdates", "stopMagnetometerUpdates",
                                                 "stopRelativeAltitudeUpdates"}));
}

TEST_F(SensorPage, EveryMotionSensorAndAFailedLocation) {
    testsupport::TempDir tree;
    writeFullSensorTree(tree);
    testsupport::ScopedDeviceRoot root(tree.path());
    page.viewDidLoad();
    // The failure comes first, then the compass: line 3 alone, the magnetic heading under "True Heading".
    ASSERT_TRUE(spinMainUntil([&] { return !row(page, 0).line3Value.empty() && !row(page, 3).line4Value.empty(); }));
    // The magnetic heading fills the true-heading slot; with the field along y, the top edge, it
    // reads 0.000°.
    EXPECT_EQ(row(page, 0), face("gps.png", {"", "", "", "", "", "True Heading", "0.000°", "", ""}));
    // Yaw -1.57 is about -π/2; the zero roll and pitch pass through unsignedZeros.
    EXPECT_EQ(unsignedZeros(row(page, 1)), face("rotation.png", {"", "Roll", "0.00", "Pitch", "0.00", "Yaw", "-1.57"}));
    // Z shows -1.00g: the reading reversed, as gravity.
    EXPECT_EQ(unsignedZeros(row(page, 2)), face("acceleration.png", {"", "X Axis", "0.00g", "Y Axis", "0.00g", "Z Axis", "-1.00g"}));
    EXPECT_EQ(unsignedZeros(row(page, 3)), face("magnetic.png", {"", "X Axis", "0.00", "Y Axis", "20.00", "Z Axis", "-40.00",
                                                  "Accuracy", "-1.00"}))
        << "a device that never turned is uncalibrated";
    // The magnetic card's fourth line, accuracy, makes it 122 high instead of 100.
    EXPECT_EQ(page.tableView_heightForRowAtIndexPath(3, 0), 122);
    ASSERT_TRUE(spinMainUntil([&] { return !row(page, 4).line1Value.empty(); }));
    EXPECT_EQ(unsignedZeros(row(page, 4)), face("magnetic_raw.png", {"", "X Axis", "0.00", "Y Axis", "20.00", "Z Axis", "-40.00"}));
    // 1013.25 hPa is the 101.325 written times 10.
    ASSERT_TRUE(spinMainUntil([&] { return row(page, 5).line2Value != "..."; }));
    EXPECT_EQ(row(page, 5),
              face("altimeter.png", {"", "Relative Altitude", "0.000m", "Pressure", "1013.25hPa"}));

    // 1.5 m higher.
    {
        // Rewritten in place with the same formula as the altimeter test, about 101.307 for 1.5 m
        // higher.
        std::ofstream pressure(tree.path() / "sys/bus/iio/devices/iio:device3/in_pressure_input",
                               std::ios::in | std::ios::out | std::ios::trunc);
        pressure << std::to_string(101.325 * std::pow(1 - 1.5 / (288.15 / 0.0065), 1 / 0.190263)) << "\n";
    }
    // Relative altitude is shown to three decimals with m appended.
    ASSERT_TRUE(spinMainUntil([&] { return row(page, 5).line1Value == "1.500m"; }));

    page.viewDidDisappear(false);
    EXPECT_EQ(stops(), (std::vector<std::string>{"stopUpdatingLocation", "stopUpdatingHeading",
                                                 "stopAccelerometerUpdates", "stopDeviceMotionUpdates",
                                                 "stopGyroUpdates", "stopMagnetometerUpdates",
                                                 "stopRelativeAltitudeUpdates"}));
    // Nothing moves once the page has gone.
    NSRunLoop::mainRunLoop().runForInterval(0.1);
    // After the first 0.1 s has let queued deliveries finish, two cards are cleared so any later
    // reading would show on them.
    page.rotationCell->clear();
    page.magneticRawCell->clear();
    const int reloadsBefore = reloads;
    NSRunLoop::mainRunLoop().runForInterval(0.5);
    EXPECT_EQ(row(page, 1), face("rotation.png", {"", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(row(page, 4), face("magnetic_raw.png", {"", "", "", "", "", "", "", "", ""}));
    // No reload was asked for during the 0.5 s either.
    EXPECT_EQ(reloads, reloadsBefore);
}

} // namespace
