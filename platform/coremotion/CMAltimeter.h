// Relative altitude and air pressure from the device's barometer (an IIO pressure channel): the altitude comes from
// the pressure by the standard atmosphere's barometric formula, relative to the first reading after start.
#pragma once

#include "foundation/NSError.h"

#include <functional>
#include <memory>

class NSOperationQueue;

struct CMAltitudeData {
    double relativeAltitude = 0; // metres since updates started
    double pressure = 0;         // kilopascals
    double timestamp = 0;
};

using CMAltitudeHandler = std::function<void(const CMAltitudeData* data, const NSError* error)>;

// Metres above the level where the pressure is referenceKilopascals (standard atmosphere, troposphere).
double barometricAltitude(double kilopascals, double referenceKilopascals = 101.325);

class CMAltimeter {
public:
    CMAltimeter();
    ~CMAltimeter();
    CMAltimeter(const CMAltimeter&) = delete;
    CMAltimeter& operator=(const CMAltimeter&) = delete;

    static bool isRelativeAltitudeAvailable();
    // The first reading comes at once, then one per second while the barometer lasts.
    void startRelativeAltitudeUpdatesToQueue_withHandler(std::shared_ptr<NSOperationQueue> queue,
                                                         CMAltitudeHandler handler);
    void stopRelativeAltitudeUpdates();

    static constexpr double kUpdateInterval = 1.0;
    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};
