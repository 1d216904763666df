#include "SplitViewCollapse.h"

#include "DetailTableViewController.h"

SplitViewCollapse& SplitViewCollapse::shared() {
    static SplitViewCollapse collapse;
    return collapse;
}

bool SplitViewCollapse::splitViewController_collapseSecondaryViewController_ontoPrimaryViewController(
    UISplitViewController&, UIViewController& secondary, UIViewController&) {
    auto* nav = dynamic_cast<UINavigationController*>(&secondary);
    if (!nav) return false;
    auto* detail = dynamic_cast<DetailTableViewController*>(nav->topViewController());
    return detail && !detail->detailSectionData;
}
