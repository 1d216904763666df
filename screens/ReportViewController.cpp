#include "ReportViewController.h"

UIKIT_REGISTER_VIEW_CONTROLLER(ReportViewController)
