// The location manager: the chain of position sources, the compass, the heading filter, and the move of every
// report to the main thread. Reports of a source that has been stopped meanwhile are dropped on arrival.
#include "CLLocationManager.h"

#include "LocationSource.h"

#include "coremotion/IioSensor.h"
#include "coremotion/MotionFusion.h"
#include "coremotion/SensorTrace.h"
#include "dispatch/dispatch.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSTimer.h"
#include "foundation/Settings.h"
#include "host/DeviceRoot.h"

#include <chrono>
#include <cmath>
#include <deque>
#include <functional>

namespace {

// Read from the top of a captured device's tree; headingAvailable also searches it for
// true-heading sentences.
constexpr const char* kCapturedLog = "/gps.nmea";
constexpr double kCompassInterval = 0.2;      // seconds between compass readings
// While a receiver heading is newer than this, compassHeading only records the magnetic reading
// and offers nothing.
constexpr double kReceiverHeadingLasts = 5.0; // seconds a receiver's heading outranks the compass
constexpr int kDefaultBaudRate = 9600;
constexpr int kDefaultGpsdPort = 2947;

// Steady clock, so the receiver-heading window is not disturbed when the wall clock is set.
double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double secondsSince1970() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Smallest angle between two headings across north: for 350 and 10, fmod gives 340, which is over
// 180, so 20.
double headingDifference(double a, double b) {
    const double d = std::fmod(std::abs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

// A compass needs both sensors; either one alone gives no heading.
bool compassPresent() {
    return !coremotion::findIioDevices(coremotion::IioKind::accelerometer).empty() &&
           !coremotion::findIioDevices(coremotion::IioKind::magnetometer).empty();
}

using SourceFactory = std::function<std::unique_ptr<corelocation::LocationSource>()>;

// The sources to try, in order. A captured device stands for another machine: only its own log describes it.
std::deque<SourceFactory> sourceChain(CLLocationAccuracy accuracy) {
    std::deque<SourceFactory> chain;
    // A captured device gets its log or nothing: with no log the chain is empty, and
    // startNextSource posts a "No location source" failure.
    if (!host::deviceRootIsLive()) {
        if (auto log = host::readDeviceFile(kCapturedLog))
            chain.push_back([log = *log] { return corelocation::makeNmeaLogSource(log); });
        return chain;
    }
    const Settings& settings = Settings::shared();
    // A configured serial receiver is tried before gpsd, and both before the desktop service.
    if (const auto device = settings.text("gpsDevice"); !device.empty()) {
        // Checked before the conversion: a speed like 1e300 is no integer at all.
        const int baud = static_cast<int>(settings.number("gpsBaudRate", kDefaultBaudRate, 1, 4000000, true));
        chain.push_back([device, baud] { return corelocation::makeSerialNmeaSource(device, baud); });
    }
    if (const auto host = settings.text("gpsdHost"); !host.empty()) {
        const int checkedPort = static_cast<int>(settings.number("gpsdPort", kDefaultGpsdPort, 1, 65535, true));
        chain.push_back([host, checkedPort] { return corelocation::makeGpsdSource(host, checkedPort); });
    }
    // On a live device the desktop service is always the last resort; its factory yields null when
    // the windowed module has set no maker.
    chain.push_back([accuracy] { return corelocation::makeDesktopLocationSource(accuracy); });
    return chain;
}

} // namespace

// Shared and weakly referenced so reports posted to the main queue can tell whether the manager
// still exists.
struct CLLocationManager::Impl : std::enable_shared_from_this<Impl> {
    CLLocationManager* owner = nullptr;
    CLLocationManagerDelegate* delegate = nullptr;
    CLLocationAccuracy desiredAccuracy = kCLLocationAccuracyBest;
    CLAuthorizationStatus status = kCLAuthorizationStatusNotDetermined;
    // Headings changing by less than one degree are held back until the filter is set.
    double headingFilter = 1;

    // Location, main thread only.
    bool updatingLocation = false;
    std::deque<SourceFactory> remaining;
    std::unique_ptr<corelocation::LocationSource> source;
    // Each posted report carries the generation current when its source started; onMain drops it
    // once this has moved on.
    unsigned long generation = 0; // bumped whenever the running source changes

    // Heading, main thread only.
    bool updatingHeading = false;
    // Reset on startUpdatingHeading so the first heading after a start always passes the filter.
    std::optional<double> lastDelivered;
    // The last compass reading, used as the magnetic heading of receiver headings.
    std::optional<double> lastMagnetic;
    // Far in the past, so the compass is not suppressed before any receiver heading arrives.
    double receiverHeadingAt = -1e9;
    std::shared_ptr<NSOperationQueue> compassQueue;
    std::shared_ptr<NSTimer> compassTimer;

    // Runs block on the main thread later, unless the manager is gone or its source changed meanwhile.
    void onMain(unsigned long forGeneration, std::function<void(Impl&)> block) {
        // The weak pointer makes a report arriving after the manager is destroyed do nothing.
        dispatch_async(dispatch_get_main_queue(), [weak = weak_from_this(), forGeneration, block = std::move(block)] {
            auto self = weak.lock();
            if (self && self->generation == forGeneration) block(*self);
        });
    }

    // Factories that return null are skipped; the generation is bumped before start, so anything
    // still queued from an earlier source is dropped.
    void startNextSource() {
        while (!remaining.empty()) {
            auto factory = std::move(remaining.front());
            remaining.pop_front();
            source = factory();
            if (!source) continue;
            const unsigned long current = ++generation;
            corelocation::SourceEvents events;
            // The events hold a raw this; the destructor stops the source first, and stop returns
            // only once no more events will come.
            events.location = [this, current](const CLLocation& location) {
                onMain(current, [location](Impl& self) { self.deliverLocation(location); });
            };
            events.heading = [this, current](double trueHeading) {
                onMain(current, [trueHeading](Impl& self) { self.receiverHeading(trueHeading); });
            };
            events.failure = [this, current](const NSError& error) {
                onMain(current, [error](Impl& self) { self.sourceFailed(error); });
            };
            source->start(std::move(events));
            return;
        }
        // Nothing (more) to try.
        source.reset();
        const unsigned long current = ++generation;
        onMain(current, [](Impl& self) {
            self.sourceFailed(NSError{kCLErrorDomain, kCLErrorLocationUnknown, "No location source"});
        });
    }

    // Bumping first drops every report already queued from the old source, as well as the
    // remaining chain.
    void stopSource() {
        ++generation;
        if (source) source->stop();
        source.reset();
        remaining.clear();
    }

    void deliverLocation(const CLLocation& location) {
        if (!updatingLocation) return;
        if (delegate) delegate->locationManager_didUpdateLocations(*owner, {location});
    }

    // A failure is passed to the delegate only when no source is left; otherwise the next one is
    // started. A denial is also kept as the authorization status.
    void sourceFailed(const NSError& error) {
        if (!updatingLocation) return;
        if (error.code == kCLErrorDenied) status = kCLAuthorizationStatusDenied;
        if (source) {
            ++generation;
            source->stop();
            source.reset();
        }
        if (!remaining.empty()) {
            startNextSource();
            return;
        }
        if (delegate) delegate->locationManager_didFailWithError(*owner, error);
    }

    // Recorded even when headings are not being delivered, so the compass stays quiet while a
    // receiver reports headings.
    void receiverHeading(double trueHeading) {
        receiverHeadingAt = monotonicSeconds();
        CLHeading heading;
        heading.trueHeading = trueHeading;
        heading.magneticHeading = lastMagnetic.value_or(trueHeading); // the declination is not known here
        offerHeading(heading);
    }

    void compassHeading(double magnetic) {
        lastMagnetic = magnetic;
        if (monotonicSeconds() - receiverHeadingAt < kReceiverHeadingLasts) return;
        CLHeading heading;
        heading.magneticHeading = magnetic;
        heading.trueHeading = -1;
        offerHeading(heading);
    }

    // The value compared is the true heading when valid, else the magnetic one. With filter 1 and
    // last 359.5, a new 0.3 differs by 0.8 and is held back; kCLHeadingFilterNone passes every
    // heading.
    void offerHeading(CLHeading heading) {
        if (!updatingHeading) return;
        const double value = heading.trueHeading >= 0 ? heading.trueHeading : heading.magneticHeading;
        if (lastDelivered && headingFilter >= 0 && headingDifference(value, *lastDelivered) < headingFilter) return;
        lastDelivered = value;
        heading.timestamp = secondsSince1970();
        if (delegate) delegate->locationManager_didUpdateHeading(*owner, heading);
    }

    // Without both sensors no timer starts, and headings can come only from a receiver.
    void startCompass() {
        std::shared_ptr<coremotion::IioSensor> accelerometer =
            coremotion::IioSensor::open(coremotion::IioKind::accelerometer);
        std::shared_ptr<coremotion::IioSensor> magnetometer =
            coremotion::IioSensor::open(coremotion::IioKind::magnetometer);
        if (!accelerometer || !magnetometer) return;
        compassQueue = std::make_shared<NSOperationQueue>();
        compassQueue->setName("Compass");
        auto weak = weak_from_this();
        compassTimer = NSTimer::scheduledTimerWithTimeInterval(
            kCompassInterval, true,
            [accelerometer, magnetometer, weak](NSTimer&) {
                // Runs every 0.2 seconds on the compass queue's run loop, off the main thread;
                // only the computed heading is posted to the main thread.
                const auto up = accelerometer->read();
                const auto field = magnetometer->read();
                if (!up || !field) return; // a sensor that went away gives no more headings
                const auto heading = coremotion::compassHeading({-up->x, -up->y, -up->z}, *field);
                if (!heading) return;
                dispatch_async(dispatch_get_main_queue(), [weak, magnetic = *heading] {
                    if (auto self = weak.lock()) self->compassHeading(magnetic);
                });
            },
            compassQueue->runLoop());
    }

    // The timer is invalidated before the queue whose run loop drives it is released.
    void stopCompass() {
        if (compassTimer) compassTimer->invalidate();
        compassTimer.reset();
        compassQueue.reset();
    }
};

// The back pointer lets the delegate be handed the manager itself.
CLLocationManager::CLLocationManager() : impl_(std::make_shared<Impl>()) { impl_->owner = this; }

// The delegate is cleared first so nothing reaches it while sources and compass shut down.
CLLocationManager::~CLLocationManager() {
    impl_->delegate = nullptr;
    impl_->stopSource();
    impl_->stopCompass();
}

void CLLocationManager::setDelegate(CLLocationManagerDelegate* delegate) { impl_->delegate = delegate; }
void CLLocationManager::setDesiredAccuracy(CLLocationAccuracy accuracy) { impl_->desiredAccuracy = accuracy; }
CLLocationAccuracy CLLocationManager::desiredAccuracy() const { return impl_->desiredAccuracy; }

// Only the undetermined status becomes when-in-use; a denial recorded from a source failure stays.
void CLLocationManager::requestWhenInUseAuthorization() {
    sensortrace::record("requestWhenInUseAuthorization");
    if (impl_->status == kCLAuthorizationStatusNotDetermined) impl_->status = kCLAuthorizationStatusAuthorizedWhenInUse;
}

CLAuthorizationStatus CLLocationManager::authorizationStatus() const { return impl_->status; }

// A second start while running is ignored; the chain is rebuilt on every start, so a new desired
// accuracy applies from the next start.
void CLLocationManager::startUpdatingLocation() {
    sensortrace::record("startUpdatingLocation");
    if (impl_->updatingLocation) return;
    impl_->updatingLocation = true;
    impl_->remaining = sourceChain(impl_->desiredAccuracy);
    impl_->startNextSource();
}

void CLLocationManager::stopUpdatingLocation() {
    sensortrace::record("stopUpdatingLocation");
    impl_->updatingLocation = false;
    impl_->stopSource();
}

// True with a compass, with a configured receiver on a live device, or when the captured log holds
// any HDT sentence.
bool CLLocationManager::headingAvailable() {
    if (compassPresent()) return true;
    if (host::deviceRootIsLive())
        return !Settings::shared().text("gpsDevice").empty() || !Settings::shared().text("gpsdHost").empty();
    const auto log = host::readDeviceFile(kCapturedLog);
    return log && log->find("HDT,") != std::string::npos;
}

// Every negative value becomes kCLHeadingFilterNone, so headingFilter reads back -1.
void CLLocationManager::setHeadingFilter(double degrees) {
    impl_->headingFilter = degrees < 0 ? kCLHeadingFilterNone : degrees;
}

double CLLocationManager::headingFilter() const { return impl_->headingFilter; }

// The compass starts here only; receiver headings come with the location source and are offered
// only while this is on.
void CLLocationManager::startUpdatingHeading() {
    sensortrace::record("startUpdatingHeading");
    if (impl_->updatingHeading) return;
    impl_->updatingHeading = true;
    impl_->lastDelivered.reset();
    impl_->startCompass();
}

void CLLocationManager::stopUpdatingHeading() {
    sensortrace::record("stopUpdatingHeading");
    impl_->updatingHeading = false;
    impl_->stopCompass();
}
