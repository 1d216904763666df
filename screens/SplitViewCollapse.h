// The application delegate's split-view rule, kept with the screens because it asks about them: when the two
// columns fold into one, an empty detail page is dropped so the overview stays on screen; an open page is shown.
// When they unfold with nothing to put beside the overview, the overview's selected row (else the first page) opens.
#pragma once

#include "uikit/UISplitViewController.h"

class SplitViewCollapse : public UISplitViewControllerDelegate {
public:
    static SplitViewCollapse& shared();
    bool splitViewController_collapseSecondaryViewController_ontoPrimaryViewController(
        UISplitViewController& splitViewController, UIViewController& secondary, UIViewController& primary) override;
    void splitViewControllerDidExpand(UISplitViewController& splitViewController) override;
};
