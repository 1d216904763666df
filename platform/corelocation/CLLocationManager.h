// Location and heading. Positions come from the first source that works, in this order: a GPS receiver the user
// configured in the settings file ("gpsDevice": a serial NMEA device, or "gpsdHost"/"gpsdPort": a gpsd server),
// then the desktop's location service; a captured device (another device root) instead replays the NMEA log at
// the top of its tree ("gps.nmea") at its own pace. Heading is the receiver's true heading when it reports one,
// else a tilt-compensated compass over the device's magnetometer and accelerometer (magnetic heading, true heading
// invalid), else not available. The delegate is called on the main thread.
#pragma once

#include "foundation/NSError.h"

#include <memory>
#include <vector>

struct CLLocationCoordinate2D {
    double latitude = 0;  // degrees
    double longitude = 0; // degrees
};

struct CLLocation {
    CLLocationCoordinate2D coordinate;
    double altitude = 0;
    double horizontalAccuracy = -1; // metres; negative when unknown
    double verticalAccuracy = -1;
    double speed = -1;    // m/s; negative when unknown
    double course = -1;   // degrees from true north; negative when unknown
    double timestamp = 0; // seconds since 1970
};

struct CLHeading {
    double magneticHeading = 0; // degrees from magnetic north
    double trueHeading = -1;    // degrees from true north; negative when invalid
    double headingAccuracy = -1;
    double timestamp = 0;
};

using CLLocationAccuracy = double;
inline constexpr CLLocationAccuracy kCLLocationAccuracyBestForNavigation = -2;
inline constexpr CLLocationAccuracy kCLLocationAccuracyBest = -1;
inline constexpr double kCLHeadingFilterNone = -1;

inline constexpr const char* kCLErrorDomain = "kCLErrorDomain";
enum CLError : long { kCLErrorLocationUnknown = 0, kCLErrorDenied = 1, kCLErrorHeadingFailure = 3 };

enum CLAuthorizationStatus : int {
    kCLAuthorizationStatusNotDetermined = 0,
    kCLAuthorizationStatusRestricted = 1,
    kCLAuthorizationStatusDenied = 2,
    kCLAuthorizationStatusAuthorizedAlways = 3,
    kCLAuthorizationStatusAuthorizedWhenInUse = 4,
};

class CLLocationManager;

class CLLocationManagerDelegate {
public:
    virtual ~CLLocationManagerDelegate() = default;
    virtual void locationManager_didUpdateLocations(CLLocationManager&, const std::vector<CLLocation>&) {}
    virtual void locationManager_didUpdateHeading(CLLocationManager&, const CLHeading&) {}
    virtual void locationManager_didFailWithError(CLLocationManager&, const NSError&) {}
};

class CLLocationManager {
public:
    // Create on the main thread.
    CLLocationManager();
    ~CLLocationManager(); // stops everything; nothing reaches the delegate afterwards
    CLLocationManager(const CLLocationManager&) = delete;
    CLLocationManager& operator=(const CLLocationManager&) = delete;

    // Not owned: the delegate must outlive the manager, or be cleared first.
    void setDelegate(CLLocationManagerDelegate* delegate);
    void setDesiredAccuracy(CLLocationAccuracy accuracy);
    CLLocationAccuracy desiredAccuracy() const;

    // The desktop's location service asks the user itself, when it is first used; a receiver needs no permission.
    void requestWhenInUseAuthorization();
    CLAuthorizationStatus authorizationStatus() const;

    void startUpdatingLocation();
    void stopUpdatingLocation();

    static bool headingAvailable();
    // Degrees of change below which a new heading is held back; kCLHeadingFilterNone passes every heading.
    void setHeadingFilter(double degrees);
    double headingFilter() const;
    void startUpdatingHeading();
    void stopUpdatingHeading();

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};
