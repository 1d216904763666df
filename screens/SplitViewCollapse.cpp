/*
 * Answers the split view's fold and unfold questions by looking at its screens. Returning true on
 * collapse drops a secondary stack whose top page has no section data, so the overview stays on
 * screen. After an unfold that leaves one column, the overview is asked to show its selected row
 * beside it.
 */
#include "SplitViewCollapse.h"

#include "DetailTableViewController.h"
#include "MasterViewController.h"

SplitViewCollapse& SplitViewCollapse::shared() {
    static SplitViewCollapse collapse;
    return collapse;
}

bool SplitViewCollapse::splitViewController_collapseSecondaryViewController_ontoPrimaryViewController(
    UISplitViewController&, UIViewController& secondary, UIViewController&) {
    auto* nav = dynamic_cast<UINavigationController*>(&secondary);
    if (!nav) return false;
    auto* detail = dynamic_cast<DetailTableViewController*>(nav->topViewController());
    // A page with section data, or a stack topped by another controller, gives false so the split
    // view folds it onto the overview as usual.
    return detail && !detail->detailSectionData;
}

void SplitViewCollapse::splitViewControllerDidExpand(UISplitViewController& splitViewController) {
    const auto& columns = splitViewController.viewControllers();
    // With two columns the detail column is already filled, so nothing needs opening.
    if (columns.size() != 1) return;
    auto* nav = dynamic_cast<UINavigationController*>(columns.front().get());
    auto* overview = nav && !nav->viewControllers().empty()
                         ? dynamic_cast<MasterViewController*>(nav->viewControllers().front().get())
                         : nullptr;
    if (overview) overview->showSelectedRowBeside();
}
