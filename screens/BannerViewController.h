// The window's root: a thin container whose only content is the split view of the overview and the detail page.
#pragma once

#include "uikit/UIViewController.h"

class BannerViewController : public UIViewController {
public:
    // The embedded child, set once when the view loads.
    std::shared_ptr<UIViewController> contentController;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    UIInterfaceOrientationMask supportedInterfaceOrientations() const override;
    UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const override;
};
