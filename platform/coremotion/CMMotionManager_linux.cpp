// Device motion and raw magnetometer readings over IIO: a repeating timer on the caller's operation queue reads the
// sensors, fuses them (MotionFusion: Mahony's filter) and calls the handler there. A sensor that goes away stops
// contributing; without the accelerometer nothing is delivered any more.
#include "CMMotionManager.h"

#include "IioSensor.h"
#include "MotionFusion.h"
#include "SensorTrace.h"

#include "foundation/NSOperationQueue.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSTimer.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace {

// IIO magnetometers report gauss, and one gauss is 100 µT, so a 0.5 gauss reading becomes 50 µT.
constexpr double kGaussToMicrotesla = 100.0;
constexpr double kDefaultDeviceMotionInterval = 0.1; // the platform's default rate: 10 readings a second, several
                                                     // for each redraw of the sensor page
constexpr double kDefaultSensorInterval = 0.1;
// This is the lower bound sane() accepts, which allows at most 200 readings a second.
constexpr double kShortestInterval = 0.005;

// Seconds on the steady clock. They serve both as the dt between fusion steps and as the timestamp
// of each reading, and they never jump back when the wall clock is set.
double monotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// An interval is kept only between 0.005 s and one hour. Anything else keeps the previous value,
// including negatives and NaN (every comparison with NaN is false): sane(0.001, 0.1) returns 0.1.
double sane(double seconds, double fallback) {
    return seconds >= kShortestInterval && seconds <= 3600 ? seconds : fallback;
}

// Which sensors the device has, shared with the reading timers, which clear a flag when its sensor goes away.
struct Presence {
    // These are atomic because the timer actions clear them on the queue threads while the
    // availability getters read them on the caller's thread.
    std::atomic<bool> accelerometer{false}, gyroscope{false}, magnetometer{false};
};

// One running stream: the queue whose run loop fires the timer, and the timer itself. A null timer
// means the stream is inactive.
struct Updates {
    std::shared_ptr<NSOperationQueue> queue;
    std::shared_ptr<NSTimer> timer;

    // The timer is invalidated before the queue is dropped, so no further reading fires. On a
    // stopped stream it only resets two null pointers.
    void stop() {
        if (timer) timer->invalidate();
        timer.reset();
        queue.reset(); // the queue's thread finishes the reading in progress and ends
    }
};

} // namespace

struct CMMotionManager::Impl {
    // Held by shared pointer so that each stream's action can keep its own reference and clear a
    // flag from its queue thread.
    std::shared_ptr<Presence> presence = std::make_shared<Presence>();
    // Guards the four intervals. It is mutable so the const getters can lock it.
    mutable std::mutex mutex;
    double accelerometerInterval = kDefaultSensorInterval;
    double gyroInterval = kDefaultSensorInterval;
    double magnetometerInterval = kDefaultSensorInterval;
    double deviceMotionInterval = kDefaultDeviceMotionInterval;
    Updates deviceMotion, magnetometer;
};

// Availability is probed once here, by looking for device folders with complete channels.
// Afterwards a flag can only turn false, when an open fails or a sensor goes away.
CMMotionManager::CMMotionManager() : impl_(std::make_shared<Impl>()) {
    impl_->presence->accelerometer = !coremotion::findIioDevices(coremotion::IioKind::accelerometer).empty();
    impl_->presence->gyroscope = !coremotion::findIioDevices(coremotion::IioKind::gyroscope).empty();
    impl_->presence->magnetometer = !coremotion::findIioDevices(coremotion::IioKind::magnetometer).empty();
}

// Both streams are stopped before impl_ goes, so no timer keeps firing the handlers.
CMMotionManager::~CMMotionManager() {
    impl_->deviceMotion.stop();
    impl_->magnetometer.stop();
}

void CMMotionManager::setAccelerometerUpdateInterval(double s) {
    std::lock_guard lock(impl_->mutex);
    impl_->accelerometerInterval = sane(s, impl_->accelerometerInterval);
}
void CMMotionManager::setGyroUpdateInterval(double s) {
    std::lock_guard lock(impl_->mutex);
    impl_->gyroInterval = sane(s, impl_->gyroInterval);
}
void CMMotionManager::setMagnetometerUpdateInterval(double s) {
    std::lock_guard lock(impl_->mutex);
    impl_->magnetometerInterval = sane(s, impl_->magnetometerInterval);
}
void CMMotionManager::setDeviceMotionUpdateInterval(double s) {
    std::lock_guard lock(impl_->mutex);
    // This takes effect at the next start of device-motion updates. A running timer keeps the
    // interval it was started with.
    impl_->deviceMotionInterval = sane(s, impl_->deviceMotionInterval);
}
double CMMotionManager::deviceMotionUpdateInterval() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->deviceMotionInterval;
}
double CMMotionManager::magnetometerUpdateInterval() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->magnetometerInterval;
}

bool CMMotionManager::isAccelerometerAvailable() const { return impl_->presence->accelerometer; }
bool CMMotionManager::isGyroAvailable() const { return impl_->presence->gyroscope; }
bool CMMotionManager::isMagnetometerAvailable() const { return impl_->presence->magnetometer; }
// Device motion needs only the accelerometer; the gyroscope and magnetometer are optional inputs
// to the fusion.
bool CMMotionManager::isDeviceMotionAvailable() const { return impl_->presence->accelerometer; }
// Reads the timer without the mutex. It is non-null from a start that opened a sensor until the
// matching stop.
bool CMMotionManager::isDeviceMotionActive() const { return impl_->deviceMotion.timer != nullptr; }
bool CMMotionManager::isMagnetometerActive() const { return impl_->magnetometer.timer != nullptr; }

namespace {

// The state of one device-motion stream; it lives in the timer's action, on the queue's thread only.
struct MotionStream {
    std::shared_ptr<Presence> presence;
    std::unique_ptr<coremotion::IioSensor> accelerometer, gyroscope, magnetometer;
    coremotion::MotionFusion fusion;
    coremotion::HardIronCalibration calibration;
    // Zero means no reading yet, so the first fused step gets dt 0.
    double lastTime = 0;
    CMDeviceMotionHandler handler;

    void readOnce() {
        // Once the accelerometer is gone the stream stays silent, but the timer keeps firing until
        // it is stopped.
        if (!accelerometer) return;
        const auto acceleration = accelerometer->read();
        // A sensor that went away is released and its presence flag cleared. The gyroscope and
        // magnetometer are still read on this tick, so their loss is noticed too.
        if (accelerometer->gone()) {
            presence->accelerometer = false;
            accelerometer.reset();
        }
        std::optional<coremotion::Vector3> rate, field;
        if (gyroscope) {
            rate = gyroscope->read();
            if (gyroscope->gone()) {
                presence->gyroscope = false;
                gyroscope.reset();
            }
        }
        if (magnetometer) {
            if (auto gauss = magnetometer->read())
                field = coremotion::Vector3{gauss->x * kGaussToMicrotesla, gauss->y * kGaussToMicrotesla,
                                            gauss->z * kGaussToMicrotesla};
            if (magnetometer->gone()) {
                presence->magnetometer = false;
                magnetometer.reset();
            }
        }
        // A missing acceleration (a missed reading or a gone sensor) skips delivery without
        // advancing lastTime, so the next dt spans the skipped tick.
        if (!acceleration) return;
        const double now = monotonicSeconds();
        // For example, ticks at 10.00 s and 10.10 s give dt 0.1.
        const double dt = lastTime > 0 ? now - lastTime : 0;
        lastTime = now;

        CMDeviceMotion motion;
        std::optional<coremotion::Vector3> calibrated;
        // The calibration learns from every field sample. Fusion receives only the calibrated
        // field, which calibrated() returns unchanged until the box is wide enough.
        if (field) {
            calibration.add(*field);
            calibrated = calibration.calibrated(*field);
            motion.magneticField.field = {calibrated->x, calibrated->y, calibrated->z};
            // accuracy() runs from -1 (not yet turned) to 2 (box well covered).
            motion.magneticField.accuracy = static_cast<CMMagneticFieldCalibrationAccuracy>(calibration.accuracy());
        }
        fusion.update(*acceleration, rate, calibrated, dt);
        const auto attitude = fusion.attitude();
        motion.attitude = {
            attitude.roll,
            attitude.pitch,
            attitude.yaw,
            {attitude.quaternion.x, attitude.quaternion.y, attitude.quaternion.z, attitude.quaternion.w}};
        // Without a gyroscope, rotationRate keeps its default value.
        if (rate) motion.rotationRate = {rate->x, rate->y, rate->z};
        const auto gravity = fusion.gravity();
        motion.gravity = {gravity.x, gravity.y, gravity.z};
        const auto user = fusion.userAcceleration();
        motion.userAcceleration = {user.x, user.y, user.z};
        motion.timestamp = now;
        // The handler runs on the queue's thread and always gets a null error.
        handler(&motion, nullptr);
    }
};

// A null queue gets a fresh one. Stopping the previous stream first means a second start replaces
// the first rather than leaving its timer running.
void startOnQueue(Updates& updates, std::shared_ptr<NSOperationQueue> queue, double interval,
                  std::function<void()> readOnce) {
    if (!queue) queue = std::make_shared<NSOperationQueue>();
    updates.stop();
    updates.queue = std::move(queue);
    // This is a repeating timer on the queue's run loop, so readOnce runs on that queue's thread.
    updates.timer = NSTimer::scheduledTimerWithTimeInterval(
        interval, true, [readOnce = std::move(readOnce)](NSTimer&) { readOnce(); }, updates.queue->runLoop());
}

} // namespace

void CMMotionManager::startDeviceMotionUpdatesUsingReferenceFrame_toQueue_withHandler(
    CMAttitudeReferenceFrame, std::shared_ptr<NSOperationQueue> queue, CMDeviceMotionHandler handler) {
    sensortrace::record("startDeviceMotionUpdates");
    // The timer's action shares ownership of the stream state.
    auto stream = std::make_shared<MotionStream>();
    stream->presence = impl_->presence;
    stream->handler = std::move(handler);
    stream->accelerometer = coremotion::IioSensor::open(coremotion::IioKind::accelerometer);
    // Without an accelerometer the flag is cleared and the handler is never called. A stream that
    // is already running keeps running.
    if (!stream->accelerometer) {
        impl_->presence->accelerometer = false;
        return;
    }
    // Either of these may be null; readOnce then fuses without it.
    stream->gyroscope = coremotion::IioSensor::open(coremotion::IioKind::gyroscope);
    stream->magnetometer = coremotion::IioSensor::open(coremotion::IioKind::magnetometer);
    // The interval is read under the mutex now, so later changes do not affect this timer.
    startOnQueue(impl_->deviceMotion, std::move(queue), deviceMotionUpdateInterval(), [stream] { stream->readOnce(); });
}

void CMMotionManager::startMagnetometerUpdatesToQueue_withHandler(std::shared_ptr<NSOperationQueue> queue,
                                                                  CMMagnetometerHandler handler) {
    sensortrace::record("startMagnetometerUpdates");
    // A shared pointer because the lambda goes into a std::function, which needs a copyable
    // capture.
    std::shared_ptr<coremotion::IioSensor> sensor = coremotion::IioSensor::open(coremotion::IioKind::magnetometer);
    // With no magnetometer nothing starts, a running stream is left alone and, unlike device
    // motion, the presence flag is not touched.
    if (!sensor) return;
    auto presence = impl_->presence;
    startOnQueue(impl_->magnetometer, std::move(queue), magnetometerUpdateInterval(),
                 [sensor, presence, handler = std::move(handler)] {
                     const auto gauss = sensor->read();
                     // The gone sensor stays held and is read on each tick, but read() returns
                     // nothing once it is gone, so no more data is delivered.
                     if (sensor->gone()) presence->magnetometer = false;
                     if (!gauss) return;
                     CMMagnetometerData data;
                     data.magneticField = {gauss->x * kGaussToMicrotesla, gauss->y * kGaussToMicrotesla,
                                           gauss->z * kGaussToMicrotesla};
                     // The field is passed on raw, without the hard-iron calibration that device
                     // motion applies.
                     data.timestamp = monotonicSeconds();
                     handler(&data, nullptr);
                 });
}

void CMMotionManager::stopAccelerometerUpdates() { sensortrace::record("stopAccelerometerUpdates"); }

void CMMotionManager::stopDeviceMotionUpdates() {
    sensortrace::record("stopDeviceMotionUpdates");
    // A later start builds a new MotionStream, so fusion and calibration start afresh.
    impl_->deviceMotion.stop();
}

void CMMotionManager::stopGyroUpdates() { sensortrace::record("stopGyroUpdates"); }

void CMMotionManager::stopMagnetometerUpdates() {
    sensortrace::record("stopMagnetometerUpdates");
    impl_->magnetometer.stop();
}
