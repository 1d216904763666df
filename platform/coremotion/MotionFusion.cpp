// Mahony's complementary filter, the hard-iron calibration and the tilt-compensated compass.
#include "MotionFusion.h"

#include <algorithm>
#include <cmath>

namespace coremotion {
namespace {

constexpr double kProportionalGain = 1.0; // how hard accelerometer and compass pull, per second
constexpr double kIntegralGain = 0.02;    // slow gyroscope bias correction
constexpr double kNoGyroGain = 4.0;       // without a gyroscope the measurements alone steer the attitude

// Stillness and the bias estimate.
constexpr double kLargestBias = 5.0 * M_PI / 180; // rad/s: a reading above it is a turn, not a bias
constexpr double kGravityTolerance = 0.05;        // of g: the accelerometer reads gravity alone
constexpr double kSteadyTolerance = 0.02;         // of g: and stays this close to its recent mean
constexpr double kMeanTimeConstant = 0.5;         // s, of the accelerometer's recent mean
constexpr double kSettleTime = 0.2;               // s still before the bias is learnt
constexpr double kBiasTimeConstant = 0.4;         // s, of the gyroscope's mean while still

Matrix3 matrixOf(const Quaternion& q) {
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
             {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
             {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}}};
}

// Rows of r are the reference axes seen in the device frame.
Quaternion quaternionOf(const Matrix3& r) {
    Quaternion q;
    const double trace = r[0][0] + r[1][1] + r[2][2];
    if (trace > 0) {
        const double s = std::sqrt(trace + 1.0) * 2;
        q = {0.25 * s, (r[2][1] - r[1][2]) / s, (r[0][2] - r[2][0]) / s, (r[1][0] - r[0][1]) / s};
    } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        const double s = std::sqrt(1.0 + r[0][0] - r[1][1] - r[2][2]) * 2;
        q = {(r[2][1] - r[1][2]) / s, 0.25 * s, (r[0][1] + r[1][0]) / s, (r[0][2] + r[2][0]) / s};
    } else if (r[1][1] > r[2][2]) {
        const double s = std::sqrt(1.0 + r[1][1] - r[0][0] - r[2][2]) * 2;
        q = {(r[0][2] - r[2][0]) / s, (r[0][1] + r[1][0]) / s, 0.25 * s, (r[1][2] + r[2][1]) / s};
    } else {
        const double s = std::sqrt(1.0 + r[2][2] - r[0][0] - r[1][1]) * 2;
        q = {(r[1][0] - r[0][1]) / s, (r[0][2] + r[2][0]) / s, (r[1][2] + r[2][1]) / s, 0.25 * s};
    }
    return q;
}

Quaternion normalised(Quaternion q) {
    const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (!(n > 0) || !std::isfinite(n)) return {};
    return {q.w / n, q.x / n, q.y / n, q.z / n};
}

// The device's "up" as the rotation q sees it: the third row of its matrix.
Vector3 upInDevice(const Quaternion& q) { return row(matrixOf(q), 2); }

} // namespace

void HardIronCalibration::add(const Vector3& raw) {
    if (!std::isfinite(raw.x) || !std::isfinite(raw.y) || !std::isfinite(raw.z)) return;
    if (samples_++ == 0) {
        min_ = max_ = raw;
        return;
    }
    min_ = {std::min(min_.x, raw.x), std::min(min_.y, raw.y), std::min(min_.z, raw.z)};
    max_ = {std::max(max_.x, raw.x), std::max(max_.y, raw.y), std::max(max_.z, raw.z)};
}

Vector3 HardIronCalibration::offset() const { return (min_ + max_) * 0.5; }

int HardIronCalibration::accuracy() const {
    // The earth's field is 25 to 65 µT: a box narrower than that on its widest axis has not been turned at all.
    const Vector3 span = max_ - min_;
    const double widest = std::max({span.x, span.y, span.z});
    const double narrowest = std::min({span.x, span.y, span.z});
    if (samples_ < 10 || widest < 20) return -1;
    const double coverage = narrowest / widest;
    if (coverage < 0.3) return 0;
    if (coverage < 0.7) return 1;
    return 2;
}

Vector3 HardIronCalibration::calibrated(const Vector3& raw) const { return accuracy() < 0 ? raw : raw - offset(); }

void MotionFusion::initialise(const Vector3& up, const std::optional<Vector3>& magnetometer) {
    // Rows: north, west and up in the device frame.
    std::optional<Vector3> west;
    if (magnetometer) west = unit(cross(up, *magnetometer));
    if (!west) {
        // No usable field: yaw 0 puts the device's x axis (or, lying on its side, its y axis) towards north.
        auto north = unit(Vector3{1, 0, 0} - up * up.x);
        if (!north) north = unit(Vector3{0, 1, 0} - up * up.y);
        west = cross(up, *north);
    }
    const Vector3 north = cross(*west, up);
    q_ = normalised(quaternionOf(rows(north, *west, up)));
    integral_ = {};
    initialised_ = true;
}

void MotionFusion::estimateBias(const Vector3& accelerometer, const Vector3& gyroscope, double dt) {
    const double g = kStandardGravity;
    const bool firstMean = meanAcceleration_ == Vector3{};
    if (firstMean) meanAcceleration_ = accelerometer;
    const bool still = std::abs(norm(accelerometer) - g) < kGravityTolerance * g &&
                       norm(accelerometer - meanAcceleration_) < kSteadyTolerance * g && norm(gyroscope) < kLargestBias;
    meanAcceleration_ = meanAcceleration_ + (accelerometer - meanAcceleration_) * std::min(1.0, dt / kMeanTimeConstant);
    stillFor_ = still ? stillFor_ + dt : 0;
    if (stillFor_ >= kSettleTime) bias_ = bias_ + (gyroscope - bias_) * std::min(1.0, dt / kBiasTimeConstant);
}

void MotionFusion::update(const Vector3& accelerometer, const std::optional<Vector3>& gyroscope,
                          const std::optional<Vector3>& magnetometer, double dt) {
    const auto up = unit(accelerometer);
    if (!up) return;
    std::optional<Vector3> field = magnetometer ? unit(*magnetometer) : std::nullopt;
    if (!initialised_) {
        initialise(*up, field);
    } else {
        dt = std::clamp(dt, 0.0, 0.5);
        // Error between measured and estimated directions, as a rotation rate that closes it.
        Vector3 error = cross(*up, upInDevice(q_));
        if (field) {
            const Matrix3 r = matrixOf(q_);
            const Vector3 h = r * *field;
            const double bx = std::hypot(h.x, h.y), bz = h.z;
            // The reference field (bx, 0, bz) seen from the device.
            const Vector3 expected = transposed(r) * Vector3{bx, 0, bz};
            error = error + cross(*field, expected);
        }
        Vector3 rate = gyroscope ? *gyroscope : Vector3{};
        if (gyroscope) {
            estimateBias(accelerometer, *gyroscope, dt);
            rate = rate - bias_;
            integral_ = integral_ + error * (kIntegralGain * dt);
            rate = rate + error * kProportionalGain + integral_;
        } else {
            rate = error * kNoGyroGain;
        }
        // q' = q + dt/2 * q ⊗ (0, rate)
        const Quaternion q = q_;
        const double h = 0.5 * dt;
        q_ = normalised({q.w + h * (-q.x * rate.x - q.y * rate.y - q.z * rate.z),
                         q.x + h * (q.w * rate.x + q.y * rate.z - q.z * rate.y),
                         q.y + h * (q.w * rate.y - q.x * rate.z + q.z * rate.x),
                         q.z + h * (q.w * rate.z + q.x * rate.y - q.y * rate.x)});
    }
    // The motion framework's accelerometer points the other way from the kernel's, in g.
    const Vector3 measured = accelerometer * (-1 / kStandardGravity);
    userAcceleration_ = measured - gravity();
}

Vector3 MotionFusion::gravity() const { return upInDevice(q_) * -1.0; }

Matrix3 MotionFusion::rotation() const { return matrixOf(q_); }

FusedAttitude MotionFusion::attitude() const {
    // Yaw, then pitch about the turned x axis, then roll about the turned y axis: R = Rz(yaw) Rx(pitch) Ry(roll).
    const Matrix3 r = matrixOf(q_);
    FusedAttitude a;
    a.pitch = std::asin(std::clamp(r[2][1], -1.0, 1.0));
    a.roll = std::atan2(-r[2][0], r[2][2]);
    a.yaw = std::atan2(-r[0][1], r[1][1]);
    a.quaternion = q_;
    return a;
}

std::optional<double> compassHeading(const Vector3& gravity, const Vector3& field) {
    const auto down = unit(gravity);
    if (!down) return std::nullopt;
    // East = down × field; north = east × down.
    const auto east = unit(cross(*down, field));
    if (!east) return std::nullopt;
    const Vector3 north = cross(*east, *down);
    double degrees = std::atan2(east->y, north.y) * 180.0 / M_PI + 0.0; // + 0.0: no negative zero
    if (degrees < 0) degrees += 360.0;
    if (degrees >= 360.0) degrees -= 360.0;
    return degrees;
}

} // namespace coremotion
