// The root container. When its view loads it also wires the split view as launch would: the detail column's
// display-mode button and the collapse rule (SplitViewCollapse.h). The launch handler runs before any window
// exists, so the container, which holds the split view, does this step for it.
#include "BannerViewController.h"

#include "SplitViewCollapse.h"

#include "foundation/NSObjCRuntime.h"
#include "uikit/UISplitViewController.h"

#include <cmath>

UIKIT_REGISTER_VIEW_CONTROLLER(BannerViewController)

void BannerViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    contentController = childViewControllers().empty() ? nullptr : childViewControllers().front();
    // Launch step 5, for Foundation releases from 1141 on.
    if (std::floor(NSFoundationVersionNumber) < 1140.11) return;
    auto* split = dynamic_cast<UISplitViewController*>(contentController.get());
    if (!split || split->viewControllers().empty()) return;
    if (auto* detailNav = dynamic_cast<UINavigationController*>(split->viewControllers().back().get())) {
        if (auto* top = detailNav->topViewController())
            top->navigationItem().setLeftBarButtonItem(split->displayModeButtonItem());
    }
    split->setDelegate(&SplitViewCollapse::shared());
}

void BannerViewController::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
    if (!contentController) return;
    const CGRect bounds = view().bounds();
    contentController->view().setFrame(CGRectMake(0, 0, bounds.size.width, bounds.size.height));
}

UIInterfaceOrientationMask BannerViewController::supportedInterfaceOrientations() const {
    return contentController ? contentController->supportedInterfaceOrientations()
                             : UIViewController::supportedInterfaceOrientations();
}

UIInterfaceOrientation BannerViewController::preferredInterfaceOrientationForPresentation() const {
    return contentController ? contentController->preferredInterfaceOrientationForPresentation()
                             : UIViewController::preferredInterfaceOrientationForPresentation();
}
