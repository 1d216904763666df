// The desktop's location service through Qt Positioning (GeoClue on Linux desktops), part of the windowed module.
// The service asks the user for permission itself; a refusal is a denied location, a missing service an unknown
// one.
#include "DesktopLocation.h"

#include <QGeoCoordinate>
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>

#include <cmath>
#include <memory>

namespace corelocation {
namespace {

double attributeOr(const QGeoPositionInfo& info, QGeoPositionInfo::Attribute attribute, double fallback) {
    return info.hasAttribute(attribute) ? info.attribute(attribute) : fallback;
}

class DesktopSource final : public LocationSource {
public:
    DesktopSource(QGeoPositionInfoSource* source, CLLocationAccuracy accuracy) : source_(source) {
        source_->setPreferredPositioningMethods(accuracy <= kCLLocationAccuracyBest
                                                    ? QGeoPositionInfoSource::AllPositioningMethods
                                                    : QGeoPositionInfoSource::NonSatellitePositioningMethods);
    }
    ~DesktopSource() override { stop(); }

    void start(SourceEvents events) override {
        stop();
        QObject::connect(source_.get(), &QGeoPositionInfoSource::positionUpdated, source_.get(),
                         [events](const QGeoPositionInfo& info) {
                             if (!info.isValid() || !events.location) return;
                             const QGeoCoordinate c = info.coordinate();
                             CLLocation location;
                             location.coordinate = {c.latitude(), c.longitude()};
                             location.altitude = std::isnan(c.altitude()) ? 0 : c.altitude();
                             location.horizontalAccuracy = attributeOr(info, QGeoPositionInfo::HorizontalAccuracy, -1);
                             location.verticalAccuracy = attributeOr(info, QGeoPositionInfo::VerticalAccuracy, -1);
                             location.speed = attributeOr(info, QGeoPositionInfo::GroundSpeed, -1);
                             location.course = attributeOr(info, QGeoPositionInfo::Direction, -1);
                             location.timestamp = info.timestamp().toMSecsSinceEpoch() / 1000.0;
                             events.location(location);
                         });
        QObject::connect(source_.get(), &QGeoPositionInfoSource::errorOccurred, source_.get(),
                         [events](QGeoPositionInfoSource::Error error) {
                             if (error == QGeoPositionInfoSource::NoError || !events.failure) return;
                             const bool denied = error == QGeoPositionInfoSource::AccessError;
                             events.failure(NSError{kCLErrorDomain, denied ? kCLErrorDenied : kCLErrorLocationUnknown,
                                                    denied ? "The desktop's location service refused"
                                                           : "The desktop's location service is not available"});
                         });
        source_->startUpdates();
        running_ = true;
    }

    // Stops only what runs: Qt's sources warn about a stop without a start (a start stops first, and the page stops
    // its sources before it is destroyed).
    void stop() override {
        if (running_) source_->stopUpdates();
        running_ = false;
        QObject::disconnect(source_.get(), nullptr, source_.get(), nullptr);
    }

private:
    std::unique_ptr<QGeoPositionInfoSource> source_;
    bool running_ = false;
};

} // namespace

std::unique_ptr<LocationSource> makeDesktopSourceFrom(QGeoPositionInfoSource* source,
                                                      CLLocationAccuracy desiredAccuracy) {
    if (!source) return nullptr;
    return std::make_unique<DesktopSource>(source, desiredAccuracy);
}

namespace {

std::unique_ptr<LocationSource> makeDesktopSource(CLLocationAccuracy desiredAccuracy) {
    return makeDesktopSourceFrom(QGeoPositionInfoSource::createDefaultSource(nullptr), desiredAccuracy);
}

// Loading the windowed module offers the desktop's service to the location manager.
[[maybe_unused]] const bool registered = [] {
    setDesktopLocationSourceMaker(makeDesktopSource);
    return true;
}();

} // namespace

} // namespace corelocation
