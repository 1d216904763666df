// Two columns: the primary (an overview) and the secondary (details), side by side when there is room; collapsed
// into the primary's navigation stack at the phone idiom and whenever the split view is narrower than
// compactWidthLimit, asking the delegate what to do with the secondary. The columns fold and unfold as the width
// crosses that limit (a window being resized).
#pragma once

#include "UINavigationController.h"

class UISplitViewController;

enum class UISplitViewControllerDisplayMode : long {
    Automatic = 0,
    PrimaryHidden = 1,
    AllVisible = 2,
    PrimaryOverlay = 3,
};

class UISplitViewControllerDelegate {
public:
    virtual ~UISplitViewControllerDelegate() = default;
    // true: the secondary is dropped when the columns collapse; false (a delegate that does not answer): it is shown
    // on the primary's stack.
    virtual bool splitViewController_collapseSecondaryViewController_ontoPrimaryViewController(
        UISplitViewController& splitViewController, UIViewController& secondary, UIViewController& primary) {
        (void)splitViewController;
        (void)secondary;
        (void)primary;
        return false;
    }
    // After the columns folded into one, or unfolded into two. Unfolding moves what the primary's stack holds above
    // its root into the secondary column; when it held nothing there, the secondary column is empty until the
    // delegate shows something in it.
    virtual void splitViewControllerDidCollapse(UISplitViewController& splitViewController) {
        (void)splitViewController;
    }
    virtual void splitViewControllerDidExpand(UISplitViewController& splitViewController) { (void)splitViewController; }
};

class UISplitViewController : public UIViewController {
public:
    UISplitViewController();

    // [primary, secondary]
    void setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers);
    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return childViewControllers(); }

    UISplitViewControllerDisplayMode preferredDisplayMode() const { return preferredDisplayMode_; }
    void setPreferredDisplayMode(UISplitViewControllerDisplayMode mode);
    UISplitViewControllerDisplayMode displayMode() const;

    // Below this width in points one column shows (the width from which a screen makes the pad idiom).
    static constexpr CGFloat compactWidthLimit = 768;

    // One column or two: first decided when the split view comes on screen (one at the phone idiom or in a window
    // narrower than compactWidthLimit), so that its delegate (set when the container's view loads) is asked; then
    // following the split view's width.
    bool isCollapsed() const { return collapsed_; }
    UISplitViewControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(UISplitViewControllerDelegate* delegate) { delegate_ = delegate; }

    // The bar button that hides and shows the primary column.
    std::shared_ptr<UIBarButtonItem> displayModeButtonItem();

    // The secondary column shows the controller (replacing what it showed); collapsed, it is pushed on the
    // primary's navigation stack instead.
    void showDetailViewController(const std::shared_ptr<UIViewController>& controller);

    // Width of the primary column in points when both columns show.
    CGFloat preferredPrimaryColumnWidth = 320;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

protected:
    std::vector<std::shared_ptr<UIViewController>> childrenOnScreen() const override;

private:
    void collapse();
    void expand();
    // Folds or unfolds for the split view's width in points, once it has come on screen.
    void followWidth(CGFloat width);
    void applyDisplayMode();
    UISplitViewControllerDisplayMode preferredDisplayMode_ = UISplitViewControllerDisplayMode::Automatic;
    UISplitViewControllerDelegate* delegate_ = nullptr;
    std::shared_ptr<UIBarButtonItem> displayModeButton_;
    bool collapsed_ = false;
    bool idiomApplied_ = false;
    bool primaryHidden_ = false;
};
