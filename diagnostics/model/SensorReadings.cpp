// The sensor page's texts: which caption goes on which line, and each value's format.
#include "SensorReadings.h"

#include "foundation/NSString.h"

#include <iterator>

namespace sensorcards {
namespace {

using Setter = void (SensorDataCell::*)(SensorDataCell::Text);

struct LineSetters {
    Setter caption, value;
};
constexpr LineSetters kLines[] = {
    {&SensorDataCell::setXline1Label, &SensorDataCell::setXline1Value},
    {&SensorDataCell::setXline2Label, &SensorDataCell::setXline2Value},
    {&SensorDataCell::setXline3Label, &SensorDataCell::setXline3Value},
    {&SensorDataCell::setXline4Label, &SensorDataCell::setXline4Value},
};

// Caption and value of one line (1 to 4), in that order. The row is taken first and the calls go through it: GCC 12
// with -fsanitize=bounds miscompiles a call through a member pointer read straight from an indexed array
// ("(card.*kLines[i].caption)(...)" then calls another line's setter), which is what once put captions on the
// wrong line in the sanitizer build.
void setLine(SensorDataCell& card, int line, const char* caption, std::string value) {
    if (line < 1 || line > static_cast<int>(std::size(kLines))) return;
    const LineSetters& setters = kLines[line - 1];
    (card.*setters.caption)(std::string(caption));
    (card.*setters.value)(std::move(value));
}

std::string format(const char* format, double value) { return NSString::stringWithFormat(format, value); }

void showAxes(SensorDataCell& card, const char* valueFormat, double x, double y, double z) {
    card.setXcenterMsg("");
    setLine(card, 1, "X Axis", format(valueFormat, x));
    setLine(card, 2, "Y Axis", format(valueFormat, y));
    setLine(card, 3, "Z Axis", format(valueFormat, z));
}

} // namespace

void showLocations(SensorDataCell& gps, const std::vector<CLLocation>& locations) {
    if (locations.empty()) return;
    const CLLocation& newest = locations.back();
    const std::string latitude = format("%.6f", newest.coordinate.latitude);
    const std::string longitude = format("%.6f", newest.coordinate.longitude);
    gps.setXcenterMsg("");
    setLine(gps, 1, "Latitude", latitude);
    setLine(gps, 2, "Longitude", longitude);
}

void showHeading(SensorDataCell& gps, const CLHeading& heading) {
    const double degrees = heading.trueHeading > 0 ? heading.trueHeading : heading.magneticHeading;
    const std::string value = NSString::stringWithFormat("%.3f%@", degrees, "°");
    gps.setXcenterMsg("");
    setLine(gps, 3, "True Heading", value);
}

void showLocationFailure(SensorDataCell& gps) { gps.showMessage(kNoLocation); }

void showDeviceMotion(const MotionCards& cards, const CMDeviceMotion* motion, Availability available) {
    // An absent reading reads as zeros throughout, its accuracy included.
    CMDeviceMotion m;
    m.magneticField.accuracy = CMMagneticFieldCalibrationAccuracyLow;
    if (motion) m = *motion;
    // Angles are radians; they carry no unit text.
    if (available.gyro) {
        cards.rotation.setXcenterMsg("");
        setLine(cards.rotation, 1, "Roll", format("%.2f", m.attitude.roll));
        setLine(cards.rotation, 2, "Pitch", format("%.2f", m.attitude.pitch));
        setLine(cards.rotation, 3, "Yaw", format("%.2f", m.attitude.yaw));
    } else {
        cards.rotation.setXcenterMsg(kRotationNotAvailable);
    }
    if (available.accelerometer) {
        showAxes(cards.acceleration, "%.2fg", m.gravity.x, m.gravity.y, m.gravity.z);
    } else {
        cards.acceleration.setXcenterMsg(kNotAvailable);
    }
    if (available.magnetometer) {
        const auto& field = m.magneticField;
        showAxes(cards.magnetic, "%.2f", field.field.x, field.field.y, field.field.z);
        setLine(cards.magnetic, 4, "Accuracy", format("%.2f", static_cast<double>(field.accuracy)));
    } else {
        cards.magnetic.setXcenterMsg(kNotAvailable);
    }
}

void showDeviceMotionUnavailable(const MotionCards& cards) {
    cards.rotation.setXcenterMsg(kRotationNotAvailable);
    cards.acceleration.setXcenterMsg(kNotAvailable);
    cards.magnetic.setXcenterMsg(kNotAvailable);
}

void showRawMagneticField(SensorDataCell& card, const CMMagnetometerData* data) {
    const CMMagneticField field = data ? data->magneticField : CMMagneticField{};
    showAxes(card, "%.2f", field.x, field.y, field.z);
}

void prepareAltimeter(SensorDataCell& card, bool available) {
    if (!available) {
        card.setXcenterMsg(kNotAvailable);
        return;
    }
    setLine(card, 1, "Relative Altitude", kWaiting);
    setLine(card, 2, "Pressure", kWaiting);
}

void prepareActivity(SensorDataCell& card, bool available) {
    if (!available) {
        card.setXcenterMsg(kNotAvailable);
        return;
    }
    card.setXline1Label(std::string("Activity"));
    card.setXline2Label(std::string("Confidence"));
    card.setXline1Value(std::string(kWaiting));
}

void showAltitude(SensorDataCell& card, const CMAltitudeData* data) {
    const CMAltitudeData reading = data ? *data : CMAltitudeData{};
    card.setXcenterMsg("");
    card.setXline1Value(format("%.3fm", reading.relativeAltitude));
    // The platform reports kilopascals; the card shows hectopascals.
    card.setXline2Value(format("%.2fhPa", reading.pressure * 10));
}

void showActivity(SensorDataCell& card, const CMMotionActivity& activity) {
    // Independent tests: when several flags are set, the last one named wins.
    const std::pair<bool, const char*> names[] = {
        {activity.stationary, "Stationary"}, {activity.walking, "Walking"}, {activity.running, "Running"},
        {activity.automotive, "Automotive"}, {activity.cycling, "Cycling"}, {activity.unknown, "Unknown"},
    };
    for (const auto& [set, name] : names)
        if (set) card.setXline1Value(std::string(name));
    static const char* const kConfidence[] = {"Low", "Medium", "High"};
    if (activity.confidence >= 0 && activity.confidence <= 2) {
        card.setXline2Value(std::string(kConfidence[activity.confidence]));
    } else {
        card.setXline2Value(std::nullopt);
    }
}

} // namespace sensorcards
