// The sensor page (placeholder): live readings of position, heading, attitude, gravity, magnetic field, altitude,
// pressure and activity.
#pragma once

#include "PlaceholderScreen.h"

class SensorTableViewController : public PlaceholderScreen {
public:
    SensorTableViewController()
        : PlaceholderScreen("Live sensor readings will be shown here: position and heading, attitude, gravity, "
                            "magnetic field, altitude and air pressure, and the activity guess.") {}
};
