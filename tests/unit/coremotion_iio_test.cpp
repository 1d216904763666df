// IIO sensors in sysfs: numbers and mount matrices as the kernel writes them, and the captured devices' channels
// scaled into SI units in the device frame.
#include "coremotion/CMAltimeter.h"
#include "coremotion/IioSensor.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

using coremotion::IioKind;

// A value must be one finite number, optionally signed and optionally followed by a newline.
// Trailing text, a second number, nan, NaN, inf, -infinity and values past the double range give
// nullopt. "100.040000000" parses to 100.04.
TEST(IioSensorTest, NumbersAsSysfsWritesThem) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"integer", "-1771\n", -1771},
        {"scale", "0.004903325", 0.004903325},
        {"nine decimals of kPa", "100.040000000\n", 100.04},
        {"explicit plus", "+12", 12},
        {"empty", "", std::nullopt},
        {"unit text after the number", "100 kPa", std::nullopt},
        {"two numbers", "1 2", std::nullopt},
        {"garbage", "n/a", std::nullopt},
        {"not a number", "nan\n", std::nullopt},
        {"not a number, upper case", "NaN", std::nullopt},
        {"infinity", "inf", std::nullopt},
        {"negative infinity spelt out", "-infinity", std::nullopt},
        {"past the largest double", "1e400", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(coremotion::parseIioNumber(c.text), c.value) << c.name;
}

// The text must be three rows split by ';', each of three comma-separated numbers with optional
// spaces. Eight or ten numbers, rows without ';', or a word give nullopt. Rows fill the matrix in
// order, so the second case's first row is (0, 1, 0).
TEST(IioSensorTest, MountMatrices) {
    using M = coremotion::Matrix3;
    struct Case {
        const char* name;
        const char* text;
        std::optional<M> matrix;
    };
    const Case cases[] = {
        {"identity", "1, 0, 0; 0, 1, 0; 0, 0, 1", coremotion::kIdentity},
        {"rotated 90 degrees, no spaces", "0,1,0;-1,0,0;0,0,1", M{{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}}},
        {"fractions", "0.5, 0, 0; 0, 1, 0; 0, 0, -1", M{{{0.5, 0, 0}, {0, 1, 0}, {0, 0, -1}}}},
        {"eight numbers", "1, 0, 0; 0, 1, 0; 0, 0", std::nullopt},
        {"ten numbers", "1, 0, 0; 0, 1, 0; 0, 0, 1, 0", std::nullopt},
        {"rows not separated", "1, 0, 0, 0, 1, 0, 0, 0, 1", std::nullopt},
        {"word", "1, 0, 0; 0, x, 0; 0, 0, 1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(coremotion::parseMountMatrix(c.text), c.matrix) << c.name;
}

TEST(IioSensorTest, CapturedAccelerometerReadsInMetresPerSecondSquared) {
    // ScopedDeviceRoot points device lookup at the captured tree for this scope, and that tree
    // holds only an accelerometer.
    testsupport::ScopedDeviceRoot root(testsupport::deviceFixture("adxl382-evalboard"));
    EXPECT_EQ(coremotion::findIioDevices(IioKind::accelerometer).size(), 1u);
    EXPECT_TRUE(coremotion::findIioDevices(IioKind::gyroscope).empty());
    EXPECT_TRUE(coremotion::findIioDevices(IioKind::barometer).empty());
    auto sensor = coremotion::IioSensor::open(IioKind::accelerometer);
    ASSERT_NE(sensor, nullptr);
    const auto reading = sensor->read();
    ASSERT_TRUE(reading.has_value());
    // Each axis is raw × scale, so x is −1771 × 0.004903325 ≈ −8.684 m/s².
    EXPECT_NEAR(reading->x, -1771 * 0.004903325, 1e-9);
    EXPECT_NEAR(reading->y, 282 * 0.004903325, 1e-9);
    EXPECT_NEAR(reading->z, -1523 * 0.004903325, 1e-9);
}

TEST(IioSensorTest, CapturedBarometerReadsKilopascals) {
    testsupport::ScopedDeviceRoot root(testsupport::deviceFixture("rpi2-bmp180"));
    // Relative altitude is reported available once the tree holds a barometer.
    EXPECT_TRUE(CMAltimeter::isRelativeAltitudeAvailable());
    auto sensor = coremotion::IioSensor::open(IioKind::barometer);
    ASSERT_NE(sensor, nullptr);
    // A barometer's single value comes back in x, in kilopascals.
    EXPECT_NEAR(sensor->read()->x, 100.04, 1e-9);
}

// The offset is added before scaling, and a per-axis scale wins over the type's: x = (100 + 10) ×
// 0.001 = 0.11, y = (−50 + 10) × 0.002 = −0.08, z = (0 + 10) × 0.001 = 0.01. The mount matrix then
// gives device x = sensor y = −0.08, device y = −sensor x = −0.11, and z unchanged.
TEST(IioSensorTest, OffsetScaleAndMountMatrixOfATree) {
    testsupport::TempDir tree;
    const std::string dir = "sys/bus/iio/devices/iio:device3/";
    // open must find the magnetometer in device3 rather than stop at this device.
    tree.write("sys/bus/iio/devices/iio:device1/in_temp_input", "25000\n"); // not a sensor the page uses
    tree.write(dir + "in_magn_x_raw", "100\n");
    tree.write(dir + "in_magn_y_raw", "-50\n");
    tree.write(dir + "in_magn_z_raw", "0\n");
    tree.write(dir + "in_magn_offset", "10\n");
    tree.write(dir + "in_magn_y_scale", "0.002\n"); // per axis beats the type's
    tree.write(dir + "in_magn_scale", "0.001\n");
    tree.write(dir + "in_magn_mount_matrix", "0, 1, 0; -1, 0, 0; 0, 0, 1\n");
    testsupport::ScopedDeviceRoot root(tree.path());
    auto sensor = coremotion::IioSensor::open(IioKind::magnetometer);
    ASSERT_NE(sensor, nullptr);
    const auto reading = sensor->read();
    ASSERT_TRUE(reading.has_value());
    // Sensor axes (0.11, -0.08, 0.01) gauss, turned into the device's.
    EXPECT_NEAR(reading->x, -0.08, 1e-12);
    EXPECT_NEAR(reading->y, -0.11, 1e-12);
    EXPECT_NEAR(reading->z, 0.01, 1e-12);
}

// Each case builds a tree under iio:device0 holding one bad value; the sensor still opens, but
// read must give nothing. In the accelerometer case, 1e200 × 1e200 exceeds the largest double and
// becomes infinite.
TEST(IioSensorTest, ValuesThatAreNotFiniteOrOverflowAreNoReading) {
    struct Case {
        const char* name;
        IioKind kind;
        std::vector<std::pair<std::string, std::string>> files; // under iio:device0
    };
    const Case cases[] = {
        {"raw magnetometer axis nan",
         IioKind::magnetometer,
         {{"in_magn_x_raw", "nan\n"}, {"in_magn_y_raw", "1\n"}, {"in_magn_z_raw", "1\n"}}},
        {"scaled pressure near the largest double", IioKind::barometer, {{"in_pressure_input", "1e308\n"}}},
        {"scale that overflows the product",
         IioKind::accelerometer,
         {{"in_accel_x_raw", "1e200\n"},
          {"in_accel_y_raw", "0\n"},
          {"in_accel_z_raw", "0\n"},
          {"in_accel_scale", "1e200\n"}}},
        {"mount matrix that overflows",
         IioKind::gyroscope,
         {{"in_anglvel_x_raw", "1e10\n"},
          {"in_anglvel_y_raw", "0\n"},
          {"in_anglvel_z_raw", "0\n"},
          {"in_anglvel_scale", "1e-2\n"},
          {"in_anglvel_mount_matrix", "1e300, 0, 0; 0, 1, 0; 0, 0, 1\n"}}},
    };
    for (const auto& c : cases) {
        testsupport::TempDir tree;
        for (const auto& [name, text] : c.files) tree.write("sys/bus/iio/devices/iio:device0/" + name, text);
        testsupport::ScopedDeviceRoot root(tree.path());
        auto sensor = coremotion::IioSensor::open(c.kind);
        ASSERT_NE(sensor, nullptr) << c.name;
        EXPECT_FALSE(sensor->read().has_value()) << c.name;
        // A failed read must not mark the sensor gone.
        EXPECT_FALSE(sensor->gone()) << c.name << ": a bad value is a missed reading, not a lost sensor";
    }
}

TEST(IioSensorTest, ASensorThatGoesAwayStaysGone) {
    testsupport::TempDir tree;
    const std::string dir = "sys/bus/iio/devices/iio:device0/";
    for (const char* axis : {"x", "y", "z"}) tree.write(dir + "in_accel_" + axis + "_raw", "1\n");
    testsupport::ScopedDeviceRoot root(tree.path());
    auto sensor = coremotion::IioSensor::open(IioKind::accelerometer);
    ASSERT_NE(sensor, nullptr);
    ASSERT_TRUE(sensor->read().has_value());
    // Removes the device's whole directory after one good read.
    std::filesystem::remove_all(tree.path() / dir);
    // A deleted file is noticed within a few readings (its name is not looked at every time).
    int readings = 0;
    while (sensor->read().has_value() && readings < 10) ++readings;
    // Fewer than 10 good reads may follow the removal. The loop stops at 10, so a sensor that
    // never notices makes the test fail instead of looping forever.
    EXPECT_LT(readings, 10);
    EXPECT_TRUE(sensor->gone());
    // Once gone, read keeps returning nothing.
    EXPECT_FALSE(sensor->read().has_value());
}

TEST(IioSensorTest, BarometricFormula) {
    // At the standard sea-level pressure of 101.325 kPa the altitude is 0. A second argument
    // replaces that reference, so equal pressures also give 0.
    EXPECT_NEAR(barometricAltitude(101.325), 0, 1e-9);
    EXPECT_NEAR(barometricAltitude(89.876), 1000, 1.0); // standard atmosphere at 1000 m
    EXPECT_NEAR(barometricAltitude(100.04, 100.04), 0, 1e-9);
}

} // namespace
