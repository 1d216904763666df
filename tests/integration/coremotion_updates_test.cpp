// Motion and altitude updates from captured devices: readings arrive on the caller's operation queue, availability
// follows what the device has, a sensor that goes away mid-run stops delivering, and the altimeter measures from
// its first reading.
#include "coremotion/CMAltimeter.h"
#include "coremotion/CMMotionActivityManager.h"
#include "coremotion/CMMotionManager.h"
#include "coremotion/MotionFusion.h"
#include "dispatch/dispatch.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSThread.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <mutex>
#include <vector>

namespace {

// Seconds each wait on the main run loop may take before its condition counts as not met.
constexpr double kPatience = 10.0;

// Runs the main run loop until done returns true or kPatience seconds pass, and returns whether
// done became true; the waits below poll state that the handlers change on other threads.
bool spinMainUntil(const std::function<bool()>& done) { return NSRunLoop::mainRunLoop().runUntil(done, kPatience); }

// Opening for reading and writing with truncation empties and rewrites the existing file itself,
// so a reader that keeps the same path sees the new text on its next read.
void writeInPlace(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::in | std::ios::out | std::ios::trunc);
    out << text;
}

TEST(MotionUpdatesTest, CapturedAccelerometerOnlyGivesGravityButNoGyroscopeOrMagnetometer) {
    // The captured device has an accelerometer and nothing else, so every other sensor, the
    // altimeter and activity must report unavailable.
    testsupport::ScopedDeviceRoot root(testsupport::deviceFixture("adxl382-evalboard"));
    CMMotionManager manager;
    EXPECT_TRUE(manager.isAccelerometerAvailable());
    EXPECT_FALSE(manager.isGyroAvailable());
    EXPECT_FALSE(manager.isMagnetometerAvailable());
    EXPECT_FALSE(CMAltimeter::isRelativeAltitudeAvailable());
    EXPECT_FALSE(CMMotionActivityManager::isActivityAvailable());

    std::mutex mutex;
    std::vector<CMDeviceMotion> readings;
    // Set on the handler's thread and read here after stopping, so it is atomic.
    std::atomic<bool> onMain{false};
    auto queue = std::make_shared<NSOperationQueue>();
    manager.startDeviceMotionUpdatesUsingReferenceFrame_toQueue_withHandler(
        CMAttitudeReferenceFrameXMagneticNorthZVertical, queue, [&](const CMDeviceMotion* motion, const NSError*) {
            // Notes any delivery that ran on the main thread; the check after stopping requires
            // that none did.
            if (NSThread::isMainThread()) onMain = true;
            // The handler runs on the queue's thread while the main thread polls readings, so both
            // sides take the mutex.
            std::lock_guard lock(mutex);
            readings.push_back(*motion);
        });
    bool magnetometerDelivered = false;
    // Starting magnetometer updates with no magnetometer must leave them inactive and the handler
    // never called, as the checks below require.
    manager.startMagnetometerUpdatesToQueue_withHandler(
        std::make_shared<NSOperationQueue>(),
        [&](const CMMagnetometerData*, const NSError*) { magnetometerDelivered = true; });
    EXPECT_TRUE(manager.isDeviceMotionActive());
    EXPECT_FALSE(manager.isMagnetometerActive()) << "there is no magnetometer to read";
    // Waits for at least three readings, so more than one delivery has happened before updates
    // stop.
    ASSERT_TRUE(spinMainUntil([&] {
        std::lock_guard lock(mutex);
        return readings.size() >= 3;
    }));
    manager.stopDeviceMotionUpdates();
    EXPECT_FALSE(manager.isDeviceMotionActive());
    EXPECT_FALSE(onMain) << "handlers run on the operation queue";
    EXPECT_FALSE(magnetometerDelivered);

    // Held while the last reading is read, the same rule as every other access to readings.
    std::lock_guard lock(mutex);
    const auto& last = readings.back();
    // The board reads (-8.68, 1.38, -7.47) m/s² upwards: gravity points the other way, one g long.
    const double length = std::hypot(-1771.0, 282.0, -1523.0);
    EXPECT_NEAR(last.gravity.x, 1771 / length, 0.01);
    EXPECT_NEAR(last.gravity.y, -282 / length, 0.01);
    EXPECT_NEAR(last.gravity.z, 1523 / length, 0.01);
    // Without a magnetometer the fused field stays uncalibrated and zero.
    EXPECT_EQ(last.magneticField.accuracy, CMMagneticFieldCalibrationAccuracyUncalibrated);
    EXPECT_EQ(last.magneticField.field.x, 0);
}

TEST(MotionUpdatesTest, ASensorThatDisappearsStopsDelivering) {
    testsupport::TempDir tree;
    const std::string accel = "sys/bus/iio/devices/iio:device0/";
    const std::string magn = "sys/bus/iio/devices/iio:device1/";
    // Each axis is first written as zero; z is then rewritten in place to 981, which at 0.01 per
    // count is 9.81 m/s², one g along z.
    for (const char* axis : {"x", "y", "z"}) tree.write(accel + "in_accel_" + axis + "_raw", "0\n");
    writeInPlace(tree.path() / accel / "in_accel_z_raw", "981\n");
    tree.write(accel + "in_accel_scale", "0.01\n");
    tree.write(magn + "in_magn_x_raw", "20\n");
    tree.write(magn + "in_magn_y_raw", "0\n");
    tree.write(magn + "in_magn_z_raw", "-40\n");
    // At 0.01 per count, 20 counts on x give the 20 µT checked after the first wait.
    tree.write(magn + "in_magn_scale", "0.01\n"); // gauss per count: 0.2 G = 20 µT
    testsupport::ScopedDeviceRoot root(tree.path());

    CMMotionManager manager;
    // Magnetometer readings every 0.05 s give the waits below several readings well inside
    // kPatience.
    manager.setMagnetometerUpdateInterval(0.05);
    ASSERT_TRUE(manager.isMagnetometerAvailable());
    // Both handlers run on their own queues while the main thread polls, so the counters and the
    // last field are atomic.
    std::atomic<int> motions{0}, fields{0};
    std::atomic<double> fieldX{0};
    manager.startDeviceMotionUpdatesUsingReferenceFrame_toQueue_withHandler(
        CMAttitudeReferenceFrameXMagneticNorthZVertical, std::make_shared<NSOperationQueue>(),
        [&](const CMDeviceMotion*, const NSError*) { ++motions; });
    manager.startMagnetometerUpdatesToQueue_withHandler(std::make_shared<NSOperationQueue>(),
                                                        [&](const CMMagnetometerData* data, const NSError*) {
                                                            fieldX = data->magneticField.x;
                                                            ++fields;
                                                        });
    ASSERT_TRUE(spinMainUntil([&] { return motions > 2 && fields > 2; }));
    // 20 counts times 0.01 G is 0.2 G, reported as 20 µT: gauss are multiplied by 100.
    EXPECT_NEAR(fieldX, 20.0, 1e-9) << "gauss become microtesla";

    // Deleting the magnetometer's directory makes it vanish mid-run; the manager must notice
    // through availability.
    std::filesystem::remove_all(tree.path() / magn);
    ASSERT_TRUE(spinMainUntil([&] { return !manager.isMagnetometerAvailable(); }));
    // Counts taken once the magnetometer is reported gone are the baseline for what may still
    // arrive.
    const int fieldsAfter = fields;
    const int motionsAfter = motions;
    // Device motion goes on without it; over those readings the magnetometer says nothing.
    EXPECT_TRUE(spinMainUntil([&] { return motions > motionsAfter + 2; })) << "device motion goes on without it";
    EXPECT_EQ(fields, fieldsAfter) << "no readings from a magnetometer that is gone";

    // Removing the accelerometer's directory takes away the source device motion still runs on.
    std::filesystem::remove_all(tree.path() / accel);
    ASSERT_TRUE(spinMainUntil([&] { return !manager.isAccelerometerAvailable(); }));
    // The first 0.1 s lets deliveries already queued before the removal finish, so the count taken
    // next is settled.
    NSRunLoop::mainRunLoop().runForInterval(0.1);
    const int motionsAtEnd = motions;
    // Over a further 0.3 s the count must not move.
    NSRunLoop::mainRunLoop().runForInterval(0.3);
    EXPECT_EQ(motions, motionsAtEnd) << "without the accelerometer nothing is delivered";
    manager.stopDeviceMotionUpdates();
    manager.stopMagnetometerUpdates();
}

TEST(MotionUpdatesTest, AltimeterMeasuresFromItsFirstReading) {
    testsupport::TempDir tree;
    // A single pressure file is enough for the altimeter to be available.
    const auto pressure = tree.write("sys/bus/iio/devices/iio:device0/in_pressure_input", "101.325\n");
    testsupport::ScopedDeviceRoot root(tree.path());
    ASSERT_TRUE(CMAltimeter::isRelativeAltitudeAvailable());

    // Readings are pushed on the queue's thread and inspected here, so every access takes the
    // mutex.
    std::mutex mutex;
    std::vector<CMAltitudeData> readings;
    CMAltimeter altimeter;
    altimeter.startRelativeAltitudeUpdatesToQueue_withHandler(std::make_shared<NSOperationQueue>(),
                                                              [&](const CMAltitudeData* data, const NSError*) {
                                                                  std::lock_guard lock(mutex);
                                                                  readings.push_back(*data);
                                                              });
    ASSERT_TRUE(spinMainUntil([&] {
        std::lock_guard lock(mutex);
        return !readings.empty();
    }));
    {
        std::lock_guard lock(mutex);
        // The first reading passes the written pressure through and has relative altitude zero,
        // since altitude is measured from it.
        EXPECT_DOUBLE_EQ(readings[0].pressure, 101.325);
        EXPECT_DOUBLE_EQ(readings[0].relativeAltitude, 0);
    }
    // 1.5 m higher up.
    const double higher = 101.325 * std::pow(1 - 1.5 / (288.15 / 0.0065), 1 / 0.190263);
    // to_string keeps six decimals, a rounding far below the 0.01 m tolerance of the wait below.
    writeInPlace(pressure, std::to_string(higher) + "\n");
    ASSERT_TRUE(spinMainUntil([&] {
        std::lock_guard lock(mutex);
        // Only the newest reading is checked, so readings made before the file changed cannot end
        // the wait.
        return std::abs(readings.back().relativeAltitude - 1.5) < 0.01;
    }));
    altimeter.stopRelativeAltitudeUpdates();
}

} // namespace
