// How each sensor reading is written into its card: the captions, formats and "not available" texts of the sensor
// page, one function per source. Main thread only, like the cards.
#pragma once

#include "SensorDataCell.h"

#include "coremotion/CMAltimeter.h"
#include "coremotion/CMMotionActivityManager.h"
#include "coremotion/CMMotionManager.h"
#include "corelocation/CLLocationManager.h"

#include <vector>

namespace sensorcards {

inline constexpr const char* kNotAvailable = "Sensor is not available";
// The rotation card's own wording, period included.
inline constexpr const char* kRotationNotAvailable = "Sensor is not avilable.";
inline constexpr const char* kNoLocation = "Cannot obtain location";
inline constexpr const char* kWaiting = "...";

// Latitude and longitude of the newest location; an empty list changes nothing.
void showLocations(SensorDataCell& gps, const std::vector<CLLocation>& locations);
// Line 3: the true heading when it is greater than 0, else the magnetic heading.
void showHeading(SensorDataCell& gps, const CLHeading& heading);
void showLocationFailure(SensorDataCell& gps);

struct MotionCards {
    SensorDataCell& rotation;
    SensorDataCell& acceleration;
    SensorDataCell& magnetic;
};
struct Availability {
    bool gyro, accelerometer, magnetometer;
};
// One device-motion reading into three cards; an absent reading reads as zeros.
void showDeviceMotion(const MotionCards& cards, const CMDeviceMotion* motion, Availability available);
// The three cards' messages for a device whose motion can never report (it has no accelerometer).
void showDeviceMotionUnavailable(const MotionCards& cards);
void showRawMagneticField(SensorDataCell& card, const CMMagnetometerData* data);

// Start-up faces of the altimeter and activity cards.
void prepareAltimeter(SensorDataCell& card, bool available);
void prepareActivity(SensorDataCell& card, bool available);
void showAltitude(SensorDataCell& card, const CMAltitudeData* data);
void showActivity(SensorDataCell& card, const CMMotionActivity& activity);

} // namespace sensorcards
