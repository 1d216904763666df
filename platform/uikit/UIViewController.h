// View controllers: the life cycle of a screen (load, appear, disappear, layout), child controllers, segues of the
// layout resource, presentation of alerts and other controllers, and the navigation item a navigation bar shows.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "UIView.h"

class UINavigationController;
class UISplitViewController;
class UIStoryboard;
class UIViewController;
struct UIStoryboardSegueEntry;

enum class UIInterfaceOrientationMask : unsigned { Portrait = 1u << 1, Landscape = (1u << 3) | (1u << 4), All = 30 };
enum class UIInterfaceOrientation : long {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 4,
    LandscapeRight = 3
};

// A button of a navigation bar: a title (or the system's symbol for the kind) and an action.
class UIBarButtonItem {
public:
    UIBarButtonItem(std::string title, std::function<void()> action);
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    void trigger() const;
    // Name for finding the button (tests, accessibility).
    std::string identifier;

private:
    std::string title_;
    std::function<void()> action_;
};

// What a navigation bar shows for a controller.
class UINavigationItem {
public:
    std::string title;
    std::shared_ptr<UIBarButtonItem> leftBarButtonItem;
    std::vector<std::shared_ptr<UIBarButtonItem>> rightBarButtonItems;
    // The left item shows beside the back button instead of replacing it.
    bool leftItemsSupplementBackButton = false;
    bool hidesBackButton = false;
    // Tells the bar showing this item to redraw (set by the navigation controller).
    std::function<void()> changed;
    void setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item);
    void setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item);
    void setLeftItemsSupplementBackButton(bool on);
    void setTitle(std::string text);
};

// One transition of the layout resource, handed to prepareForSegue_sender before it is performed.
class UIStoryboardSegue {
public:
    UIStoryboardSegue(std::string identifier, UIViewController* source, std::shared_ptr<UIViewController> destination)
        : identifier_(std::move(identifier)), source_(source), destination_(std::move(destination)) {}
    const std::string& identifier() const { return identifier_; }
    UIViewController* sourceViewController() const { return source_; }
    const std::shared_ptr<UIViewController>& destinationViewController() const { return destination_; }

private:
    std::string identifier_;
    UIViewController* source_;
    std::shared_ptr<UIViewController> destination_;
};

class UIViewController : public std::enable_shared_from_this<UIViewController> {
public:
    UIViewController();
    virtual ~UIViewController();
    UIViewController(const UIViewController&) = delete;
    UIViewController& operator=(const UIViewController&) = delete;

    // The root view, loaded on first use: loadView, then viewDidLoad.
    UIView& view();
    std::shared_ptr<UIView> viewPointer();
    bool isViewLoaded() const { return view_ != nullptr; }
    // For loadView: the view this controller shows.
    void setView(std::shared_ptr<UIView> view);

    // ---- life cycle (overridable; call the base class) ----
    virtual void awakeFromNib() {}
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    virtual void viewWillTransitionToSize_withTransitionCoordinator(const CGSize& size) { (void)size; }
    virtual UIInterfaceOrientationMask supportedInterfaceOrientations() const {
        return UIInterfaceOrientationMask::All;
    }
    virtual UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const {
        return UIInterfaceOrientation::Portrait;
    }

    // Appearance as containers drive it: will/did appear or disappear, once each, forwarded to the children
    // that are on screen with the parent.
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();
    bool isOnScreen() const { return appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing; }

    // ---- title and navigation ----
    std::string title() const { return navigationItem_.title; }
    void setTitle(const std::string& title) { navigationItem_.setTitle(title); }
    UINavigationItem& navigationItem() { return navigationItem_; }
    UINavigationController* navigationController() const;
    UISplitViewController* splitViewController() const;
    CGSize preferredContentSize() const { return preferredContentSize_; }
    void setPreferredContentSize(const CGSize& size) { preferredContentSize_ = size; }

    // ---- children ----
    UIViewController* parentViewController() const { return parent_; }
    const std::vector<std::shared_ptr<UIViewController>>& childViewControllers() const { return children_; }
    void addChildViewController(const std::shared_ptr<UIViewController>& child);
    // Adds a child whose view fills this controller's view when it loads (the layout's embedding).
    void embedChildViewController(const std::shared_ptr<UIViewController>& child);
    void removeFromParentViewController();
    virtual void didMoveToParentViewController(UIViewController* parent) { (void)parent; }

    // ---- layout resource ----
    // The layout this controller was made from (nothing for controllers made in code).
    UIStoryboard* storyboard() const { return storyboard_.get(); }
    const std::string& storyboardIdentifier() const { return sceneIdentifier_; }
    // Makes the segue's destination from the layout, hands it to prepareForSegue_sender and performs it. An
    // identifier the layout does not name logs one line and does nothing.
    void performSegueWithIdentifier_sender(std::string_view identifier, const void* sender);
    virtual void prepareForSegue_sender(UIStoryboardSegue& segue, const void* sender) {
        (void)segue;
        (void)sender;
    }
    // Shows a controller in the detail column of the enclosing split view, or pushes it where there is none.
    void showDetailViewController_sender(const std::shared_ptr<UIViewController>& controller, const void* sender);
    // Pushes onto the enclosing navigation controller, or presents where there is none.
    void showViewController_sender(const std::shared_ptr<UIViewController>& controller, const void* sender);

    // ---- presentation ----
    void presentViewController_animated_completion(const std::shared_ptr<UIViewController>& controller, bool animated,
                                                   std::function<void()> completion = {});
    // Dismisses what this controller presents (or, when it presents nothing, itself from its presenter).
    void dismissViewControllerAnimated_completion(bool animated, std::function<void()> completion = {});
    UIViewController* presentedViewController() const { return presented_.get(); }
    UIViewController* presentingViewController() const { return presenting_; }

    // For the layout resource's loader: the scene this controller was made from.
    void setStoryboardScene(std::shared_ptr<UIStoryboard> storyboard, std::string sceneIdentifier);

protected:
    // Containers choose which children appear with them (all of them by default).
    virtual std::vector<std::shared_ptr<UIViewController>> childrenOnScreen() const;
    // Swaps what a container shows, telling both controllers that they disappear and appear while it is on screen.
    void transitionChildren(const std::shared_ptr<UIViewController>& from, const std::shared_ptr<UIViewController>& to,
                            const std::function<void()>& swap);
    void performSegue(const UIStoryboardSegueEntry& entry, const void* sender);
    // Presentation of a controller whose view is a separate window (alerts) or a sheet over this one.
    virtual void presentModally(const std::shared_ptr<UIViewController>& controller);
    virtual void dismissModally(UIViewController& controller);

private:
    friend class UINavigationController;
    friend class UISplitViewController;
    friend class UITableView;
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    void setParent(UIViewController* parent) { parent_ = parent; }

    // What the windowed module keeps for the controller (the window of its presentation).
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::shared_ptr<UIView> view_;
    UINavigationItem navigationItem_;
    CGSize preferredContentSize_;
    UIViewController* parent_ = nullptr;
    std::vector<std::shared_ptr<UIViewController>> children_;
    std::shared_ptr<UIStoryboard> storyboard_;
    std::string sceneIdentifier_;
    std::shared_ptr<UIViewController> presented_;
    UIViewController* presenting_ = nullptr;
    Appearance appearance_ = Appearance::Disappeared;
    bool embedded_ = false;
};

// The class of a controller by its name, as the layout resource names it: a controller class registers itself
// once with UIKIT_REGISTER_VIEW_CONTROLLER(ClassName) in its .cpp file.
class UIViewControllerRegistry {
public:
    using Factory = std::function<std::shared_ptr<UIViewController>()>;
    static void registerClass(std::string name, Factory factory);
    // Nothing when no class of that name is registered.
    static std::shared_ptr<UIViewController> make(std::string_view name);
    static bool isRegistered(std::string_view name);
};

#define UIKIT_REGISTER_VIEW_CONTROLLER(ClassName)                                                                      \
    namespace {                                                                                                        \
    [[maybe_unused]] const bool registered##ClassName = [] {                                                           \
        UIViewControllerRegistry::registerClass(#ClassName, [] { return std::make_shared<ClassName>(); });             \
        return true;                                                                                                   \
    }();                                                                                                               \
    }
