// The sensor sources under ThreadSanitizer: readings taken on operation queues and a replay thread and moved to the
// main thread, sources stopped and destroyed while readings are on their way, and sensors disappearing mid-run.
#include "coremotion/CMAltimeter.h"
#include "coremotion/CMMotionManager.h"
#include "corelocation/CLLocationManager.h"
#include "dispatch/dispatch.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/NSRunLoop.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// The limit handed to every runUntil wait below.
constexpr double kPatience = 10.0;

// Lays out a fake device tree under the given directory: raw x, y and z values with a scale for
// three sensor devices, a pressure input for a fourth, and a log of ten heading sentences.
void writeSensors(const testsupport::TempDir& tree) {
    const std::string accel = "sys/bus/iio/devices/iio:device0/", gyro = "sys/bus/iio/devices/iio:device1/",
                      magn = "sys/bus/iio/devices/iio:device2/", baro = "sys/bus/iio/devices/iio:device3/";
    for (const char* axis : {"x", "y", "z"}) {
        tree.write(accel + "in_accel_" + axis + "_raw", std::string(axis) == "z" ? "981\n" : "3\n");
        tree.write(gyro + "in_anglvel_" + axis + "_raw", "1\n");
        tree.write(magn + "in_magn_" + axis + "_raw", std::string(axis) == "y" ? "20\n" : "-4\n");
    }
    tree.write(accel + "in_accel_scale", "0.01\n");
    tree.write(gyro + "in_anglvel_scale", "0.001\n");
    tree.write(magn + "in_magn_scale", "0.01\n");
    tree.write(baro + "in_pressure_input", "99.5\n");
    std::string log;
    for (int i = 0; i < 5; ++i) log += "$GPHDT,10.0,T*04\n$GPHDT,40.0,T*01\n";
    tree.write("gps.nmea", log);
}

// Only counts what the location manager reports; the test checks headings while waiting and never
// checks failures.
struct Counter : CLLocationManagerDelegate {
    int headings = 0, failures = 0;
    void locationManager_didUpdateHeading(CLLocationManager&, const CLHeading&) override { ++headings; }
    void locationManager_didFailWithError(CLLocationManager&, const NSError&) override { ++failures; }
};

TEST(SensorSourcesTsanTest, StartStopAndDestroyWhileReadingsFlow) {
    testsupport::TempDir tree;
    writeSensors(tree);
    testsupport::ScopedDeviceRoot root(tree.path());
    // Round 0 destroys the managers while readings run, round 1 removes the magnetometer mid-run
    // first, and round 2 stops every source before destroying.
    for (int round = 0; round < 3; ++round) {
        // Atomic because post runs on the operation queues' threads; shared so that handlers still
        // queued keep it alive past the round.
        auto motions = std::make_shared<std::atomic<int>>(0);
        // Touched only by blocks on the main queue and read by the main run loop, so a plain int
        // serves; shared so blocks still queued when the round ends keep it alive.
        auto delivered = std::make_shared<int>(0); // main thread only
        Counter counter;
        {
            CMMotionManager motion;
            motion.setDeviceMotionUpdateInterval(0.01);
            motion.setMagnetometerUpdateInterval(0.01);
            CMAltimeter altimeter;
            CLLocationManager location;
            location.setDelegate(&counter);
            location.setHeadingFilter(kCLHeadingFilterNone);
            // The shared pointers are copied into post, and post into each handler, so nothing
            // here refers to this scope's locals.
            auto post = [motions, delivered] {
                ++*motions;
                dispatch_async(dispatch_get_main_queue(), [delivered] { ++*delivered; });
            };
            // Each source gets a queue of its own, so readings are taken on several threads at
            // once.
            motion.startDeviceMotionUpdatesUsingReferenceFrame_toQueue_withHandler(
                CMAttitudeReferenceFrameXMagneticNorthZVertical, std::make_shared<NSOperationQueue>(),
                [post](const CMDeviceMotion*, const NSError*) { post(); });
            motion.startMagnetometerUpdatesToQueue_withHandler(
                std::make_shared<NSOperationQueue>(), [post](const CMMagnetometerData*, const NSError*) { post(); });
            altimeter.startRelativeAltitudeUpdatesToQueue_withHandler(
                std::make_shared<NSOperationQueue>(), [post](const CMAltitudeData*, const NSError*) { post(); });
            location.startUpdatingHeading();
            location.startUpdatingLocation();
            // Waits until more than ten readings have reached the main thread and more than two
            // headings have arrived.
            ASSERT_TRUE(
                NSRunLoop::mainRunLoop().runUntil([&] { return *delivered > 10 && counter.headings > 2; }, kPatience));
            if (round == 1) {
                // The magnetometer goes away while it is read.
                std::filesystem::remove_all(tree.path() / "sys/bus/iio/devices/iio:device2");
                // Gives the sources time to notice the vanished device before availability is
                // checked.
                NSRunLoop::mainRunLoop().runForInterval(0.2);
                EXPECT_FALSE(motion.isMagnetometerAvailable());
            }
            if (round == 2) {
                motion.stopDeviceMotionUpdates();
                motion.stopMagnetometerUpdates();
                altimeter.stopRelativeAltitudeUpdates();
                location.stopUpdatingHeading();
                location.stopUpdatingLocation();
            }
            // Otherwise the managers go while their readings are under way.
        }
        // Taken after the managers' destructors have run; an unchanged count 0.1 later shows no
        // handler ran afterwards.
        const int after = *motions;
        NSRunLoop::mainRunLoop().runForInterval(0.1);
        EXPECT_EQ(*motions, after) << "nothing is read once the managers are gone";
        // Round 1 deleted the magnetometer's files, so they are written again before round 2 needs
        // them.
        if (round == 1) writeSensors(tree);
    }
}

} // namespace
