// Readings into cards: the sensor page's captions, formats and messages, source by source.
#include "SensorReadings.h"

#include "SensorCardTesting.h"

#include <gtest/gtest.h>

namespace {

// Same builder as in the card tests: a card holding only a title and an icon.
SensorDataCell card(const char* title, const char* icon) {
    SensorDataCell c;
    c.addSensorItem_withIcon(title, icon);
    return c;
}

// A location with only its coordinate set; its other fields keep their defaults.
CLLocation at(double latitude, double longitude) {
    CLLocation l;
    l.coordinate = {latitude, longitude};
    return l;
}

TEST(SensorReadingsTest, GpsCardLinesAndMessages) {
    SensorDataCell gps = card("GPS", "gps.png");
    // An empty list must leave the blank face untouched.
    sensorcards::showLocations(gps, {});
    EXPECT_EQ(sensorCardFace(gps), face("gps.png", {})) << "an empty list changes nothing";

    // Only the last location shows. Values are rounded to six decimals, so -37.7847883 becomes
    // -37.784788 and 175.3148967 becomes 175.314897.
    sensorcards::showLocations(gps, {at(1, 2), at(-37.7847883, 175.3148967)});
    EXPECT_EQ(sensorCardFace(gps), face("gps.png", {"", "Latitude", "-37.784788", "Longitude", "175.314897"}));

    struct Case {
        const char* name;
        double trueHeading, magneticHeading;
        const char* shown;
    };
    // 12.5 is shown as the true heading, while a true heading of 0 or -1 falls back to the
    // magnetic heading. Values get three decimals and a degree sign, so 358.25 shows as 358.250°.
    const Case headings[] = {
        {"true heading", 12.5, 10.0, "12.500°"},
        {"true heading of 0 falls back", 0.0, 358.25, "358.250°"},
        {"invalid true heading falls back", -1.0, 90.0, "90.000°"},
    };
    for (const auto& c : headings) {
        CLHeading h;
        h.trueHeading = c.trueHeading;
        h.magneticHeading = c.magneticHeading;
        sensorcards::showHeading(gps, h);
        EXPECT_EQ(gps.xline3Label(), "True Heading") << c.name;
        EXPECT_EQ(gps.xline3Value(), c.shown) << c.name;
    }

    // A failure writes the message and blanks all eight line texts, so no old coordinate or
    // heading remains.
    sensorcards::showLocationFailure(gps);
    EXPECT_EQ(sensorCardFace(gps), face("gps.png", {"Cannot obtain location", "", "", "", "", "", "", "", ""}));
    CLHeading later;
    later.trueHeading = 45;
    sensorcards::showHeading(gps, later);
    EXPECT_EQ(sensorCardFace(gps), face("gps.png", {"", "", "", "", "", "True Heading", "45.000°", "", ""}))
        << "a heading after a failure shows line 3 alone";
}

// Worked roundings the cases expect: roll 0.1234 becomes 0.12 and yaw 3.14159 becomes 3.14.
// Gravity 0.004 becomes 0.00g and -0.7071 becomes -0.71g. Field 12.345 becomes 12.35, and the
// uncalibrated accuracy shows as -1.00.
TEST(SensorReadingsTest, DeviceMotionCardsFollowTheSensorsThereAre) {
    CMDeviceMotion motion;
    motion.attitude.roll = 0.1234;
    motion.attitude.pitch = -1.5;
    motion.attitude.yaw = 3.14159;
    motion.gravity = {0.004, -0.707, -0.7071};
    motion.magneticField.field = {12.345, -0.5, 40};
    motion.magneticField.accuracy = CMMagneticFieldCalibrationAccuracyUncalibrated;

    struct Case {
        const char* name;
        // The three flags line up with the rotation, acceleration and magnetic cards, as the
        // "accelerometer only" case shows.
        sensorcards::Availability available;
        // A null reading is shown as zeros, not as a message.
        const CMDeviceMotion* reading;
        SensorCardFace rotation, acceleration, magnetic;
    };
    const Case cases[] = {
        {"everything",
         {true, true, true},
         &motion,
         face("rotation.png", {"", "Roll", "0.12", "Pitch", "-1.50", "Yaw", "3.14"}),
         face("acceleration.png", {"", "X Axis", "0.00g", "Y Axis", "-0.71g", "Z Axis", "-0.71g"}),
         face("magnetic.png", {"", "X Axis", "12.35", "Y Axis", "-0.50", "Z Axis", "40.00", "Accuracy", "-1.00"})},
        {"accelerometer only",
         {false, true, false},
         &motion,
         face("rotation.png", {"Sensor is not avilable."}),
         face("acceleration.png", {"", "X Axis", "0.00g", "Y Axis", "-0.71g", "Z Axis", "-0.71g"}),
         face("magnetic.png", {"Sensor is not available"})},
        {"absent reading reads as zeros",
         {true, true, true},
         nullptr,
         face("rotation.png", {"", "Roll", "0.00", "Pitch", "0.00", "Yaw", "0.00"}),
         face("acceleration.png", {"", "X Axis", "0.00g", "Y Axis", "0.00g", "Z Axis", "0.00g"}),
         face("magnetic.png", {"", "X Axis", "0.00", "Y Axis", "0.00", "Z Axis", "0.00", "Accuracy", "0.00"})},
    };
    for (const auto& c : cases) {
        SensorDataCell rotation = card("Rotation", "rotation.png");
        SensorDataCell acceleration = card("Acceleration", "acceleration.png");
        SensorDataCell magnetic = card("Magnetic Field", "magnetic.png");
        // The three cards are filled in place; their faces are read from the same objects
        // afterwards.
        sensorcards::showDeviceMotion({rotation, acceleration, magnetic}, c.reading, c.available);
        EXPECT_EQ(sensorCardFace(rotation), c.rotation) << c.name;
        EXPECT_EQ(sensorCardFace(acceleration), c.acceleration) << c.name;
        EXPECT_EQ(sensorCardFace(magnetic), c.magnetic) << c.name;
    }
    // The same card is checked before and after: 100 while it has no fourth caption, 122 once the
    // magnetic reading writes "Accuracy".
    SensorDataCell magnetic = card("Magnetic Field", "magnetic.png");
    EXPECT_EQ(sensorCardHeight(magnetic), 100);
    SensorDataCell rotation = card("Rotation", "rotation.png"), acceleration = card("Acceleration", "acceleration.png");
    sensorcards::showDeviceMotion({rotation, acceleration, magnetic}, &motion, {true, true, true});
    EXPECT_EQ(sensorCardHeight(magnetic), 122) << "once its fourth line exists";
}

TEST(SensorReadingsTest, AltimeterCard) {
    SensorDataCell missing = card("Altimeter", "altimeter.png");
    // Without the sensor the card shows only the message. With it, both lines wait with "..."
    // until the first reading.
    sensorcards::prepareAltimeter(missing, false);
    EXPECT_EQ(sensorCardFace(missing), face("altimeter.png", {"Sensor is not available"}));

    SensorDataCell altimeter = card("Altimeter", "altimeter.png");
    sensorcards::prepareAltimeter(altimeter, true);
    EXPECT_EQ(sensorCardFace(altimeter), face("altimeter.png", {"", "Relative Altitude", "...", "Pressure", "..."}));
    CMAltitudeData data;
    data.relativeAltitude = 1.5;
    data.pressure = 101.325;
    // Altitude gets three decimals and metres. Pressure 101.325 is multiplied by ten, giving
    // 1013.25hPa.
    sensorcards::showAltitude(altimeter, &data);
    EXPECT_EQ(sensorCardFace(altimeter),
              face("altimeter.png", {"", "Relative Altitude", "1.500m", "Pressure", "1013.25hPa"}));
}

TEST(SensorReadingsTest, ActivityCard) {
    SensorDataCell missing = card("Motion Coprocessor", "motion.png");
    sensorcards::prepareActivity(missing, false);
    EXPECT_EQ(sensorCardFace(missing), face("motion.png", {"Sensor is not available"}));

    SensorDataCell activity = card("Motion Coprocessor", "motion.png");
    // The activity line starts with "...", while the Confidence caption starts with no value until
    // the first reading.
    sensorcards::prepareActivity(activity, true);
    EXPECT_EQ(activity.xline1Value(), "...");
    EXPECT_FALSE(activity.xline2Value().has_value()) << "Confidence starts without a value";

    struct Step {
        const char* name;
        CMMotionActivity reading;
        const char* activity;
        std::optional<std::string> confidence;
    };
    CMMotionActivity none;
    none.confidence = 1;
    CMMotionActivity both;
    both.stationary = both.automotive = true;
    both.confidence = 2;
    CMMotionActivity walking;
    walking.walking = true;
    walking.confidence = 7;
    CMMotionActivity quiet;
    quiet.confidence = 0;
    const Step steps[] = {
        {"no flag keeps the dots, confidence still updates", none, "...", "Medium"},
        {"stationary and automotive show the later", both, "Automotive", "High"},
        {"confidence out of range is blank", walking, "Walking", std::nullopt},
        {"no flag keeps the last activity", quiet, "Walking", "Low"},
    };
    // Steps run in order on one card, so each expectation depends on the steps before it.
    for (const auto& s : steps) {
        sensorcards::showActivity(activity, s.reading);
        EXPECT_EQ(activity.xline1Value(), s.activity) << s.name;
        EXPECT_EQ(activity.xline2Value(), s.confidence) << s.name;
    }
}

} // namespace
