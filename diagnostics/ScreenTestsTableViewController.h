// The screen-test menu (placeholder): solid colours and a pattern of single-pixel lines over the whole display.
#pragma once

#include "PlaceholderScreen.h"

class ScreenTestsTableViewController : public PlaceholderScreen {
public:
    ScreenTestsTableViewController()
        : PlaceholderScreen("Screen tests will be listed here: the display filled with solid colours, and a "
                            "pattern of single-pixel lines.") {}
};
