// Sensor fusion with synthetic readings: attitude in the magnetic-north, z-vertical frame, gravity apart from the
// user's acceleration, the hard-iron calibration's accuracy, and the tilt-compensated compass.
#include "coremotion/MotionFusion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

using coremotion::Vector3;
using coremotion::operator*;
using coremotion::operator+;
using Matrix = std::array<std::array<double, 3>, 3>;

constexpr double kDeg = M_PI / 180.0;
constexpr double g = coremotion::kStandardGravity;
// The earth's field in the reference frame (x magnetic north, y west, z up): 20 µT north, 40 µT down.
const Vector3 kField{20, 0, -40};

Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
    return r;
}

// Device to reference: yaw about z, then pitch about x, then roll about y (degrees).
Matrix orientation(double rollDeg, double pitchDeg, double yawDeg) {
    const double r = rollDeg * kDeg, p = pitchDeg * kDeg, y = yawDeg * kDeg;
    const Matrix rz{{{std::cos(y), -std::sin(y), 0}, {std::sin(y), std::cos(y), 0}, {0, 0, 1}}};
    const Matrix rx{{{1, 0, 0}, {0, std::cos(p), -std::sin(p)}, {0, std::sin(p), std::cos(p)}}};
    const Matrix ry{{{std::cos(r), 0, std::sin(r)}, {0, 1, 0}, {-std::sin(r), 0, std::cos(r)}}};
    return multiply(rz, multiply(rx, ry));
}

// What a device in that orientation measures of a reference-frame vector.
Vector3 seenFromDevice(const Matrix& m, const Vector3& v) {
    return {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z, m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z,
            m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z};
}

struct Still {
    Vector3 accelerometer, magnetometer;
};
Still stillReadings(const Matrix& m) { return {seenFromDevice(m, {0, 0, g}), seenFromDevice(m, kField)}; }

double angleDifferenceDeg(double a, double b) {
    double d = std::fmod(a - b, 2 * M_PI);
    if (d > M_PI) d -= 2 * M_PI;
    if (d < -M_PI) d += 2 * M_PI;
    return std::abs(d) / kDeg;
}

struct AttitudeCase {
    const char* name;
    double roll, pitch, yaw; // degrees
    Vector3 gravity;         // expected, g; NaN where the orientation does not fix it
    bool rollAndYawDefined;  // false when the device's top points straight up
};

TEST(MotionFusionTest, StillDeviceGivesItsAttitudeAndGravity) {
    const double nan = std::nan("");
    const AttitudeCase cases[] = {
        {"flat on a table", 0, 0, 0, {0, 0, -1}, true},
        {"90 degrees about x: standing on its bottom edge", 0, 90, 0, {0, -1, 0}, false},
        {"90 degrees about y: on its left edge", 90, 0, 0, {1, 0, 0}, true},
        {"90 degrees about z: flat, turned left", 0, 0, 90, {0, 0, -1}, true},
        {"flat, turned right", 0, 0, -90, {0, 0, -1}, true},
        {"tilted every way", -40, 20, 30, {nan, nan, nan}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto readings = stillReadings(orientation(c.roll, c.pitch, c.yaw));
        coremotion::MotionFusion fusion;
        for (int i = 0; i < 250; ++i) fusion.update(readings.accelerometer, Vector3{}, readings.magnetometer, 0.02);
        const auto attitude = fusion.attitude();
        EXPECT_LT(angleDifferenceDeg(attitude.pitch, c.pitch * kDeg), 2.0);
        if (c.rollAndYawDefined) {
            EXPECT_LT(angleDifferenceDeg(attitude.roll, c.roll * kDeg), 2.0);
            EXPECT_LT(angleDifferenceDeg(attitude.yaw, c.yaw * kDeg), 2.0);
        }
        const auto gravity = fusion.gravity();
        if (!std::isnan(c.gravity.x)) {
            EXPECT_NEAR(gravity.x, c.gravity.x, 0.01);
            EXPECT_NEAR(gravity.y, c.gravity.y, 0.01);
            EXPECT_NEAR(gravity.z, c.gravity.z, 0.01);
        }
        const auto user = fusion.userAcceleration();
        EXPECT_NEAR(std::hypot(user.x, user.y, user.z), 0, 0.01) << "a still device has no acceleration of its own";
    }
}

TEST(MotionFusionTest, GyroscopeTurnIsFollowedWithinTwoDegrees) {
    // Flat on a table, turned left at 90°/s for one second; accelerometer and compass agree all the way.
    coremotion::MotionFusion fusion;
    const double dt = 0.01;
    for (int i = 0; i <= 100; ++i) {
        const auto readings = stillReadings(orientation(0, 0, 90.0 * i * dt));
        fusion.update(readings.accelerometer, Vector3{0, 0, 90 * kDeg}, readings.magnetometer, i ? dt : 0);
    }
    EXPECT_LT(angleDifferenceDeg(fusion.attitude().yaw, 90 * kDeg), 2.0);
    EXPECT_LT(angleDifferenceDeg(fusion.attitude().roll, 0), 2.0);
}

// A still device whose gyroscope reads a bias: the filter starts from the accelerometer's gravity, learns the bias
// while the device stays still, and after 3 s shows gravity within 0.5° of the accelerometer's (without the
// estimate the filter would hold a tilt of bias / gain: 1.2° for 1.25 °/s). Readings carry a little noise of a fixed
// sequence; time is the samples' own.
TEST(MotionFusionTest, StillGyroscopeBiasIsLearntWithinThreeSeconds) {
    struct Case {
        const char* name;
        double roll, pitch, yaw; // degrees
        Vector3 biasDegPerS;
        double rateHz;
        bool compass;
    };
    const Case cases[] = {
        {"flat, 1.25 °/s about x, at the sensor page's 10 Hz", 0, 0, 0, {1.25, 0, 0}, 10, false},
        {"tilted, 1.25 °/s across both level axes, 100 Hz", 20, 30, 0, {0.9, -0.85, 0.3}, 100, false},
        {"on its side, 2 °/s about the level axis, 10 Hz", 90, 0, 0, {0, 2, 0}, 10, false},
        {"propped up, 2 °/s spread over every axis, with the compass, 50 Hz", -15, 60, 120, {1.2, -1.2, 1.0}, 50, true},
    };
    for (const auto& c : cases) {
        const auto readings = stillReadings(orientation(c.roll, c.pitch, c.yaw));
        const Vector3 bias = c.biasDegPerS * kDeg;
        uint32_t seed = 12345;
        auto noise = [&seed](double amplitude) { // uniform in ±amplitude
            seed = seed * 1664525u + 1013904223u;
            return amplitude * (2.0 * (seed >> 8) / double(1u << 24) - 1.0);
        };
        coremotion::MotionFusion fusion;
        const double dt = 1 / c.rateHz;
        double worstAfterThreeSeconds = 0;
        for (int i = 0; i * dt <= 10.0 + 1e-9; ++i) {
            const Vector3 accelerometer =
                readings.accelerometer + Vector3{noise(0.005 * g), noise(0.005 * g), noise(0.005 * g)};
            const Vector3 gyroscope = bias + Vector3{noise(0.1 * kDeg), noise(0.1 * kDeg), noise(0.1 * kDeg)};
            fusion.update(accelerometer, gyroscope,
                          c.compass ? std::optional<Vector3>(readings.magnetometer) : std::nullopt, i ? dt : 0);
            if (i * dt < 3.0 - 1e-9) continue;
            // The accelerometer's gravity, in the motion framework's sign: a unit vector pointing down.
            const Vector3 expected = *coremotion::unit(readings.accelerometer * -1.0);
            const Vector3 shown = fusion.gravity();
            const double cosine = std::clamp(dot(shown, expected) / coremotion::norm(shown), -1.0, 1.0);
            worstAfterThreeSeconds = std::max(worstAfterThreeSeconds, std::acos(cosine) / kDeg);
        }
        EXPECT_LT(worstAfterThreeSeconds, 0.5) << c.name;
        const Vector3 learnt = fusion.gyroscopeBias();
        EXPECT_LT(coremotion::norm(learnt - bias) / kDeg, 0.1) << c.name;
    }
}

TEST(MotionFusionTest, ATurnIsNotTakenForABias) {
    // Tipped forward at 20 °/s for two seconds, from flat: the accelerometer moves, so the turn is not learnt as a
    // bias, and the attitude follows it.
    coremotion::MotionFusion fusion;
    const double dt = 0.01;
    for (int i = 0; i <= 200; ++i) {
        const auto readings = stillReadings(orientation(0, 20.0 * i * dt, 0));
        fusion.update(readings.accelerometer, Vector3{20 * kDeg, 0, 0}, std::nullopt, i ? dt : 0);
    }
    EXPECT_LT(coremotion::norm(fusion.gyroscopeBias()) / kDeg, 0.01);
    EXPECT_LT(angleDifferenceDeg(fusion.attitude().pitch, 40 * kDeg), 1.0);
}

TEST(MotionFusionTest, MeasurementsPullAWrongStartBack) {
    // Started flat, then left lying on its side without a gyroscope: accelerometer and compass alone correct it.
    coremotion::MotionFusion fusion;
    const auto flat = stillReadings(orientation(0, 0, 0));
    fusion.update(flat.accelerometer, std::nullopt, flat.magnetometer, 0);
    const auto side = stillReadings(orientation(90, 0, 45));
    for (int i = 0; i < 500; ++i) fusion.update(side.accelerometer, std::nullopt, side.magnetometer, 0.02);
    EXPECT_LT(angleDifferenceDeg(fusion.attitude().roll, 90 * kDeg), 2.0);
    EXPECT_LT(angleDifferenceDeg(fusion.attitude().yaw, 45 * kDeg), 2.0);
}

TEST(MotionFusionTest, UserAccelerationIsWhatGravityDoesNotExplain) {
    coremotion::MotionFusion fusion;
    const auto flat = stillReadings(orientation(0, 0, 0));
    fusion.update(flat.accelerometer, Vector3{}, flat.magnetometer, 0);
    // Pushed towards its top edge at 0.5 g: the kernel's accelerometer reads the push along +y.
    fusion.update({0, 0.5 * g, g}, Vector3{}, flat.magnetometer, 0.01);
    const auto user = fusion.userAcceleration();
    EXPECT_NEAR(user.y, -0.5, 0.02); // the motion framework's sign: opposite to the kernel's
    EXPECT_NEAR(fusion.gravity().z, -1, 0.01);
}

TEST(MotionFusionTest, HardIronCalibrationAccuracyRisesAsTheDeviceTurns) {
    const Vector3 offset{30, -12, 55}; // the device's own magnetism
    coremotion::HardIronCalibration calibration;
    const auto still = seenFromDevice(orientation(0, 0, 0), kField);
    for (int i = 0; i < 50; ++i) calibration.add({still.x + offset.x, still.y + offset.y, still.z + offset.z});
    EXPECT_EQ(calibration.accuracy(), -1) << "a device that never turned is uncalibrated";

    // Turned about the vertical only: x and y see both sides of the field, z does not.
    for (int yaw = 0; yaw < 360; yaw += 10) {
        const auto v = seenFromDevice(orientation(0, 0, yaw), kField);
        calibration.add({v.x + offset.x, v.y + offset.y, v.z + offset.z});
    }
    EXPECT_EQ(calibration.accuracy(), 0);

    // Then every way.
    for (int roll = -180; roll < 180; roll += 15)
        for (int pitch = -90; pitch <= 90; pitch += 15)
            for (int yaw = 0; yaw < 360; yaw += 30) {
                const auto v = seenFromDevice(orientation(roll, pitch, yaw), kField);
                calibration.add({v.x + offset.x, v.y + offset.y, v.z + offset.z});
            }
    EXPECT_EQ(calibration.accuracy(), 2);
    const auto found = calibration.offset();
    EXPECT_NEAR(found.x, offset.x, 1.0);
    EXPECT_NEAR(found.y, offset.y, 1.0);
    EXPECT_NEAR(found.z, offset.z, 1.0);
}

TEST(MotionFusionTest, CompassGivesTheTopEdgesBearing) {
    struct Case {
        const char* name;
        double roll, pitch, yaw, heading;
    };
    // Yaw 0 points the device's x axis to magnetic north, so its top edge (y) to the west; yaw turns it left.
    const Case cases[] = {
        {"flat, top to north", 0, 0, -90, 0},         {"flat, top to west", 0, 0, 0, 270},
        {"flat, top to east", 0, 0, 180, 90},         {"tilted 30° towards the user, top to east", 0, 30, 180, 90},
        {"rolled 40°, top to south", 40, 0, 90, 180},
    };
    for (const auto& c : cases) {
        const auto m = orientation(c.roll, c.pitch, c.yaw);
        const auto down = seenFromDevice(m, {0, 0, -1});
        const auto heading = coremotion::compassHeading(down, seenFromDevice(m, kField));
        ASSERT_TRUE(heading.has_value()) << c.name;
        double d = std::fmod(*heading - c.heading + 540.0, 360.0) - 180.0;
        EXPECT_LT(std::abs(d), 0.5) << c.name << ": " << *heading;
    }
    EXPECT_FALSE(coremotion::compassHeading({0, 0, -1}, {0, 0, -40}).has_value()) << "field along gravity";
}

} // namespace
