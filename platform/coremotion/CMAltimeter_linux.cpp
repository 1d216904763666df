// Relative altitude over an IIO pressure channel (kilopascals): one reading at start, then one per interval, on
// the caller's operation queue.
#include "CMAltimeter.h"

#include "IioSensor.h"
#include "SensorTrace.h"

#include "foundation/NSOperationQueue.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSTimer.h"

#include <chrono>
#include <cmath>

// Example: 100 kPa against the default reference of 101.325 kPa gives about 111 m; the reference
// pressure itself gives 0.
double barometricAltitude(double kilopascals, double referenceKilopascals) {
    // International standard atmosphere below 11 km: h = T0/L * (1 - (p/p0)^(R*L/(g*M))).
    constexpr double kTemperatureOverLapse = 288.15 / 0.0065; // 44330.8 m
    constexpr double kExponent = 0.190263;
    return kTemperatureOverLapse * (1.0 - std::pow(kilopascals / referenceKilopascals, kExponent));
}

struct CMAltimeter::Impl {
    std::shared_ptr<NSOperationQueue> queue;
    std::shared_ptr<NSTimer> timer;

    // Invalidating the timer ends the repeating reads, and dropping the queue releases the
    // caller's queue. This is harmless when nothing runs.
    void stop() {
        if (timer) timer->invalidate();
        timer.reset();
        queue.reset();
    }
};

CMAltimeter::CMAltimeter() : impl_(std::make_shared<Impl>()) {}

CMAltimeter::~CMAltimeter() { impl_->stop(); }

bool CMAltimeter::isRelativeAltitudeAvailable() {
    // True when at least one barometer device is found; the device is not opened here.
    return !coremotion::findIioDevices(coremotion::IioKind::barometer).empty();
}

namespace {
struct AltitudeStream {
    std::unique_ptr<coremotion::IioSensor> barometer;
    std::optional<double> firstAltitude;
    CMAltitudeHandler handler;

    void readOnce() {
        if (!barometer) return;
        const auto reading = barometer->read();
        // Once the sensor reports gone, it is released and every later tick returns at once.
        // Updates then simply stop, and the handler gets no error.
        if (barometer->gone()) barometer.reset();
        // !(x > 0) also rejects NaN. A reading that is not positive or not finite is skipped
        // without calling the handler.
        if (!reading || !(reading->x > 0) || !std::isfinite(reading->x)) return;
        const double altitude = barometricAltitude(reading->x);
        // The first accepted reading sets the zero, so its relative altitude is 0. Example: a
        // later drop from 101.325 to 100 kPa reads about +111 m.
        if (!firstAltitude) firstAltitude = altitude;
        CMAltitudeData data;
        data.relativeAltitude = altitude - *firstAltitude;
        data.pressure = reading->x;
        data.timestamp = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        handler(&data, nullptr);
    }
};
} // namespace

void CMAltimeter::startRelativeAltitudeUpdatesToQueue_withHandler(std::shared_ptr<NSOperationQueue> queue,
                                                                  CMAltitudeHandler handler) {
    sensortrace::record("startRelativeAltitudeUpdates");
    // Any earlier run is stopped first. If the barometer does not open, this returns with nothing
    // scheduled and the handler is never called.
    impl_->stop();
    auto stream = std::make_shared<AltitudeStream>();
    stream->barometer = coremotion::IioSensor::open(coremotion::IioKind::barometer);
    stream->handler = std::move(handler);
    if (!stream->barometer) return;
    if (!queue) queue = std::make_shared<NSOperationQueue>();
    impl_->queue = std::move(queue);
    // The first reading is queued at once, then the repeating timer runs on the queue's run loop.
    // Both closures share the stream, so the zero altitude persists across ticks and outlives this
    // call.
    impl_->queue->addOperationWithBlock([stream] { stream->readOnce(); });
    impl_->timer = NSTimer::scheduledTimerWithTimeInterval(
        kUpdateInterval, true, [stream](NSTimer&) { stream->readOnce(); }, impl_->queue->runLoop());
}

void CMAltimeter::stopRelativeAltitudeUpdates() {
    sensortrace::record("stopRelativeAltitudeUpdates");
    impl_->stop();
}
