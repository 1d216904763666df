// Motion: device motion (fused attitude, gravity, user acceleration, calibrated magnetic field) and raw
// magnetometer readings from the kernel's IIO sensors. Readings are taken at the update interval by a timer on the
// operation queue the caller gives, and the handler runs there.
#pragma once

#include "foundation/NSError.h"

#include <functional>
#include <memory>

class NSOperationQueue;
class NSTimer;

struct CMAcceleration {
    double x = 0, y = 0, z = 0; // g
};
struct CMRotationRate {
    double x = 0, y = 0, z = 0; // rad/s
};
struct CMMagneticField {
    double x = 0, y = 0, z = 0; // µT
};
struct CMQuaternion {
    double x = 0, y = 0, z = 0, w = 1;
};

enum CMMagneticFieldCalibrationAccuracy : int {
    CMMagneticFieldCalibrationAccuracyUncalibrated = -1,
    CMMagneticFieldCalibrationAccuracyLow = 0,
    CMMagneticFieldCalibrationAccuracyMedium = 1,
    CMMagneticFieldCalibrationAccuracyHigh = 2,
};

struct CMCalibratedMagneticField {
    CMMagneticField field;
    CMMagneticFieldCalibrationAccuracy accuracy = CMMagneticFieldCalibrationAccuracyUncalibrated;
};

struct CMAttitude {
    double roll = 0, pitch = 0, yaw = 0; // radians
    CMQuaternion quaternion;
};

struct CMDeviceMotion {
    CMAttitude attitude;
    CMRotationRate rotationRate;
    CMAcceleration gravity;
    CMAcceleration userAcceleration;
    CMCalibratedMagneticField magneticField;
    double timestamp = 0; // seconds of the monotonic clock
};

struct CMMagnetometerData {
    CMMagneticField magneticField;
    double timestamp = 0;
};

enum CMAttitudeReferenceFrame : unsigned {
    CMAttitudeReferenceFrameXArbitraryZVertical = 1u << 0,
    CMAttitudeReferenceFrameXArbitraryCorrectedZVertical = 1u << 1,
    CMAttitudeReferenceFrameXMagneticNorthZVertical = 1u << 2,
    CMAttitudeReferenceFrameXTrueNorthZVertical = 1u << 3,
};

// A reading, or nothing with an error.
using CMDeviceMotionHandler = std::function<void(const CMDeviceMotion* motion, const NSError* error)>;
using CMMagnetometerHandler = std::function<void(const CMMagnetometerData* data, const NSError* error)>;

class CMMotionManager {
public:
    // Finds the device's sensors once; availability answers follow them while they last.
    CMMotionManager();
    ~CMMotionManager(); // stops whatever still runs
    CMMotionManager(const CMMotionManager&) = delete;
    CMMotionManager& operator=(const CMMotionManager&) = delete;

    void setAccelerometerUpdateInterval(double seconds);
    void setGyroUpdateInterval(double seconds);
    void setMagnetometerUpdateInterval(double seconds);
    void setDeviceMotionUpdateInterval(double seconds);
    double deviceMotionUpdateInterval() const;
    double magnetometerUpdateInterval() const;

    // False once a sensor has gone away mid-run.
    bool isAccelerometerAvailable() const;
    bool isGyroAvailable() const;
    bool isMagnetometerAvailable() const;
    // Device motion needs at least the accelerometer.
    bool isDeviceMotionAvailable() const;
    bool isDeviceMotionActive() const;
    bool isMagnetometerActive() const;

    // Delivers nothing on a device without an accelerometer. Only the magnetic-north frame and the arbitrary
    // frames are offered; the true-north frame is treated as magnetic north.
    void startDeviceMotionUpdatesUsingReferenceFrame_toQueue_withHandler(CMAttitudeReferenceFrame frame,
                                                                         std::shared_ptr<NSOperationQueue> queue,
                                                                         CMDeviceMotionHandler handler);
    void startMagnetometerUpdatesToQueue_withHandler(std::shared_ptr<NSOperationQueue> queue,
                                                     CMMagnetometerHandler handler);

    void stopAccelerometerUpdates();
    void stopDeviceMotionUpdates();
    void stopGyroUpdates();
    void stopMagnetometerUpdates();

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};
