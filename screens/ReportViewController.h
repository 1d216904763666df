// The report screen (placeholder): the HTML report of the whole catalogue, previewed and shared.
#pragma once

#include "PlaceholderScreen.h"

class ReportViewController : public PlaceholderScreen {
public:
    ReportViewController()
        : PlaceholderScreen("The report of this device will be shown here: every page of the overview as one "
                            "document, to preview and to share.") {}
};
