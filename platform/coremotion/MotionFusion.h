// Sensor fusion for device motion: Mahony's explicit complementary filter (R. Mahony, T. Hamel, J.-M. Pflimlin,
// "Nonlinear Complementary Filters on the Special Orthogonal Group", IEEE TAC 2008) in quaternion form, with the
// gyroscope integrated and the accelerometer and magnetometer pulling the estimate towards "up" and "magnetic
// north". The reference frame has x towards magnetic north and z vertical (up), y west. The first reading sets the
// attitude directly from gravity and the field, so the filter starts settled.
// The gyroscope's bias (its reading at rest, up to a few degrees a second on consumer parts) is estimated while the
// device is still, as the mean of the gyroscope's readings over a short time constant, and taken off every reading;
// otherwise the filter holds the bias as a tilt of bias / gain (1.25 °/s tilts gravity by 1.2°). Still means: the
// accelerometer reads one g and stays where its recent mean is, and the gyroscope reads less than the largest
// bias believed; a slow turn about the vertical axis cannot be told from a bias, as with any such detector.
// Inputs use the kernel's conventions: accelerometer in m/s² reading +g upwards at rest, gyroscope in rad/s,
// magnetometer in microtesla. Outputs use the motion framework's: gravity and user acceleration in g, a device at
// rest flat on its back has gravity (0, 0, -1).
#pragma once

#include "Vector3.h"

#include <optional>

namespace coremotion {

struct Quaternion {
    double w = 1, x = 0, y = 0, z = 0;
};

struct FusedAttitude {
    double roll = 0;  // about the device's y axis, radians
    double pitch = 0; // about the device's x axis
    double yaw = 0;   // about the vertical
    Quaternion quaternion;
};

// Hard-iron calibration of the magnetometer: the offset is the centre of the box spanned by the readings seen. The
// accuracy rises as the device has been turned enough for every axis to see both sides of the field.
class HardIronCalibration {
public:
    void add(const Vector3& rawMicrotesla);
    Vector3 offset() const;
    // -1 uncalibrated, 0 low, 1 medium, 2 high.
    int accuracy() const;
    Vector3 calibrated(const Vector3& raw) const;

private:
    Vector3 min_{}, max_{};
    long samples_ = 0;
};

class MotionFusion {
public:
    // gyro and magnetometer may be absent; dt in seconds since the previous update.
    void update(const Vector3& accelerometer, const std::optional<Vector3>& gyroscope,
                const std::optional<Vector3>& magnetometer, double dt);

    bool initialised() const { return initialised_; }
    FusedAttitude attitude() const;
    // Direction of gravity in the device frame, in g.
    Vector3 gravity() const;
    // What the accelerometer read beyond gravity, in g.
    Vector3 userAcceleration() const { return userAcceleration_; }

    // Reference frame rotation (device to reference) for tests and the compass.
    Matrix3 rotation() const;
    // The gyroscope's bias as estimated so far, rad/s; zero until the device has been still.
    Vector3 gyroscopeBias() const { return bias_; }

private:
    void initialise(const Vector3& up, const std::optional<Vector3>& magnetometer);
    void estimateBias(const Vector3& accelerometer, const Vector3& gyroscope, double dt);
    Quaternion q_;
    Vector3 integral_{};
    Vector3 userAcceleration_{};
    Vector3 bias_{};
    Vector3 meanAcceleration_{}; // the accelerometer's recent mean, m/s²
    double stillFor_ = 0;        // seconds
    bool initialised_ = false;
};

inline constexpr double kStandardGravity = 9.80665;

// Degrees clockwise from magnetic north of the device's top edge (its y axis), tilt-compensated with the direction
// of gravity; nothing when the field is parallel to gravity or either vector is zero. Both in the device frame,
// any units; gravity points down (the motion framework's sign).
std::optional<double> compassHeading(const Vector3& gravity, const Vector3& field);

} // namespace coremotion
