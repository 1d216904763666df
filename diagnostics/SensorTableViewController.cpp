#include "SensorTableViewController.h"

UIKIT_REGISTER_VIEW_CONTROLLER(SensorTableViewController)
