// The view-controller life cycle: lazy view loading, appearance forwarded to the children on screen, segues of
// the layout resource, and presentation of controllers (alerts, sheets) in a window of their own over the
// presenter's.
#include "UIKitPrivate.h"

#include "uikit/UINavigationController.h"
#include "uikit/UISplitViewController.h"
#include "uikit/UIStoryboard.h"
#include "uikit/UIViewController.h"

#include "foundation/NSLog.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <map>
#include <mutex>

// ---- bar items ----

UIBarButtonItem::UIBarButtonItem(std::string title, std::function<void()> action)
    : title_(std::move(title)), action_(std::move(action)) {
    UIKIT_ASSERT_MAIN_THREAD();
}

void UIBarButtonItem::trigger() const {
    UIKIT_ASSERT_MAIN_THREAD();
    // An item without an action does nothing when triggered.
    if (action_) action_();
}

// Each setter calls changed, if set, so whoever shows the item is told after every change.
void UINavigationItem::setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item) {
    UIKIT_ASSERT_MAIN_THREAD();
    leftBarButtonItem = std::move(item);
    if (changed) changed();
}
void UINavigationItem::setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item) {
    UIKIT_ASSERT_MAIN_THREAD();
    // Replaces all right-hand items with at most one; a null item leaves none.
    rightBarButtonItems.clear();
    if (item) rightBarButtonItems.push_back(std::move(item));
    if (changed) changed();
}
void UINavigationItem::setLeftItemsSupplementBackButton(bool on) {
    UIKIT_ASSERT_MAIN_THREAD();
    leftItemsSupplementBackButton = on;
    if (changed) changed();
}
void UINavigationItem::setTitle(std::string text) {
    UIKIT_ASSERT_MAIN_THREAD();
    title = std::move(text);
    if (changed) changed();
}

// ---- registry ----

namespace {

std::mutex registryMutex;
// Built on first use, so the map exists whenever registration first happens; std::less<> lets
// lookups take a string_view.
std::map<std::string, UIViewControllerRegistry::Factory, std::less<>>& registry() {
    static std::map<std::string, UIViewControllerRegistry::Factory, std::less<>> classes;
    return classes;
}

// A presented controller's window. The presenter dismisses it; a presenter that is gone first closes it (see
// ~UIViewController), so the dialog never calls one that no longer exists.
class PresentationDialog : public QDialog {
public:
    // The presenter is a raw pointer; closePresentation clears it before the presenter can be
    // destroyed.
    PresentationDialog(QWidget* parent, UIViewController* presenter) : QDialog(parent), presenter_(presenter) {}
    UIViewController* presenter_;
    bool dismissing = false;

protected:
    // While not dismissing, the request goes to the presenter, whose dismissal closes this window
    // through closePresentation. Once dismissing is set, Qt's own reject runs, so closing does not
    // call back to the presenter a second time.
    void reject() override {
        // Escape or the window's close button: as dismissing in code.
        if (!dismissing && presenter_) {
            presenter_->dismissViewControllerAnimated_completion(false);
            return;
        }
        QDialog::reject();
    }
};

// Closes the window of a presentation and lets it go once the event in hand is done (Escape in the dialog
// itself may have led here); the presented controller's view keeps its widget.
void closePresentation(QPointer<PresentationDialog>& dialog) {
    // The caller's pointer is cleared first, so a dismissal re-entered during close() finds no
    // window. Detaching keeps the controller's widget from being deleted with the dialog. Closing
    // can reach reject(), which takes Qt's path now that dismissing is set. deleteLater waits
    // until the current event is finished.
    if (!dialog) return;
    PresentationDialog* closing = dialog;
    dialog = nullptr;
    uikitgui::detachViewWidgetsInside(closing);
    closing->dismissing = true;
    closing->presenter_ = nullptr;
    closing->close();
    closing->deleteLater();
}

// A weak pointer, so recording a controller does not keep it alive; lastShownViewController gives
// null once it is gone.
std::weak_ptr<UIViewController>& lastShown() {
    static std::weak_ptr<UIViewController> controller;
    return controller;
}

} // namespace

namespace uikitgui {

void noteShownViewController(const std::shared_ptr<UIViewController>& controller) { lastShown() = controller; }

std::shared_ptr<UIViewController> lastShownViewController() { return lastShown().lock(); }

// Does nothing while the view is hidden. The view itself, if it is an item view, is preferred;
// then the first visible item view inside it; else the first visible, enabled widget that takes
// Tab focus.
void focusScreen(UIViewController& controller) {
    QWidget* widget = controller.view().impl().widget.data();
    if (!widget || !widget->isVisible()) return;
    auto* list = qobject_cast<QAbstractItemView*>(widget);
    if (!list) {
        for (auto* each : widget->findChildren<QAbstractItemView*>()) {
            if (each->isVisible()) {
                list = each;
                break;
            }
        }
    }
    if (list) {
        list->setFocus(Qt::TabFocusReason);
        return;
    }
    for (auto* each : widget->findChildren<QWidget*>()) {
        if (each->isVisible() && each->isEnabled() && (each->focusPolicy() & Qt::TabFocus)) {
            each->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

} // namespace uikitgui

// The dialog pointer follows the QPointer rules, so it reads null once the window has been
// deleted.
struct UIViewController::Impl {
    // The window this controller shows in while it is presented (owned here; Qt's parent only places it over the
    // presenter's window, and the pointer follows it should that window take it along).
    QPointer<PresentationDialog> presentation;
};

// Same pattern as the cell registry: a name registered again replaces its factory, and the factory
// runs outside the lock.
void UIViewControllerRegistry::registerClass(std::string name, Factory factory) {
    UIKIT_ASSERT_MAIN_THREAD();
    std::lock_guard lock(registryMutex);
    registry()[std::move(name)] = std::move(factory);
}

std::shared_ptr<UIViewController> UIViewControllerRegistry::make(std::string_view name) {
    UIKIT_ASSERT_MAIN_THREAD();
    Factory factory;
    {
        std::lock_guard lock(registryMutex);
        const auto it = registry().find(name);
        if (it == registry().end()) return nullptr;
        factory = it->second;
    }
    return factory();
}

// Answers under the lock without making anything.
bool UIViewControllerRegistry::isRegistered(std::string_view name) {
    UIKIT_ASSERT_MAIN_THREAD();
    std::lock_guard lock(registryMutex);
    return registry().find(name) != registry().end();
}

UIKIT_REGISTER_VIEW_CONTROLLER(UIViewController)
UIKIT_REGISTER_VIEW_CONTROLLER(UINavigationController)
UIKIT_REGISTER_VIEW_CONTROLLER(UISplitViewController)
UIKIT_REGISTER_VIEW_CONTROLLER(UITableViewController)

// ---- life cycle ----

UIViewController::UIViewController() : impl_(std::make_unique<Impl>()) { UIKIT_ASSERT_MAIN_THREAD(); }

// Children lose their parent pointer so they never reach back into this object. A controller this
// one presents loses its presenter and its window closes now. If this controller is itself
// presented, its own window closes too.
UIViewController::~UIViewController() {
    UIKIT_ASSERT_MAIN_THREAD();
    for (auto& child : children_) child->parent_ = nullptr;
    if (presented_) {
        // What this controller presents loses its presenter: its window goes now, not when it is next used.
        presented_->presenting_ = nullptr;
        closePresentation(presented_->impl_->presentation);
    }
    closePresentation(impl_->presentation);
}

// The default view is an empty UIView; subclasses build their own.
void UIViewController::loadView() {
    UIKIT_ASSERT_MAIN_THREAD();
    setView(std::make_shared<UIView>());
}

// A null view just clears the stored one. Otherwise the view and, if it has one, its widget are
// linked back to this controller.
void UIViewController::setView(std::shared_ptr<UIView> view) {
    UIKIT_ASSERT_MAIN_THREAD();
    view_ = std::move(view);
    if (!view_) return;
    view_->setViewController(this);
    if (auto* widget = view_->impl().widget.data()) uikitgui::setControllerOfWidget(widget, this);
}

UIView& UIViewController::view() {
    UIKIT_ASSERT_MAIN_THREAD();
    return *viewPointer();
}

// A loadView that sets no view still ends with a plain one. Embedded children's views, whose
// viewDidLoad runs first, are added before this controller's viewDidLoad, so it sees them in
// place.
std::shared_ptr<UIView> UIViewController::viewPointer() {
    UIKIT_ASSERT_MAIN_THREAD();
    if (!view_) {
        loadView();
        if (!view_) setView(std::make_shared<UIView>());
        // Embedded children fill the view from the start, as the layout's embedding places them.
        for (const auto& child : children_) {
            if (!child->embedded_) continue;
            auto childView = child->viewPointer();
            childView->setAutoresizesToFillSuperview(true);
            view_->addSubview(childView);
        }
        viewDidLoad();
    }
    return view_;
}

// Repeated calls are ignored: begin(true) while Appearing or Appeared returns at once, and
// likewise for disappearing. Appearing also loads the view before viewWillAppear.
void UIViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
    UIKIT_ASSERT_MAIN_THREAD();
    if (isAppearing) {
        if (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared) return;
        appearance_ = Appearance::Appearing;
        view(); // a controller appears with its view loaded
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::Disappearing || appearance_ == Appearance::Disappeared) return;
        appearance_ = Appearance::Disappearing;
        viewWillDisappear(animated);
    }
    // The handlers may have changed the children (a segue in viewWillAppear): forward to those still here.
    for (const auto& child : childrenOnScreen()) {
        if (child->parent_ == this) child->beginAppearanceTransition(isAppearing, animated);
    }
}

// Does nothing outside a transition; the did-handlers always receive false for animated.
void UIViewController::endAppearanceTransition() {
    UIKIT_ASSERT_MAIN_THREAD();
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(false);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(false);
    } else {
        return;
    }
    for (const auto& child : childrenOnScreen()) {
        if (child->parent_ == this) child->endAppearanceTransition();
    }
}

// Returns all children by value, a copy callers can iterate while handlers change children_.
std::vector<std::shared_ptr<UIViewController>> UIViewController::childrenOnScreen() const {
    UIKIT_ASSERT_MAIN_THREAD();
    return children_;
}

// The order runs: the old child starts disappearing, the swap happens, the new child starts
// appearing, then the old child finishes. Appearance calls happen only while this controller is on
// screen.
void UIViewController::transitionChildren(const std::shared_ptr<UIViewController>& from,
                                          const std::shared_ptr<UIViewController>& to,
                                          const std::function<void()>& swap) {
    UIKIT_ASSERT_MAIN_THREAD();
    const bool onScreen = isOnScreen();
    if (onScreen && from) from->beginAppearanceTransition(false, false);
    swap();
    if (to) uikitgui::noteShownViewController(to);
    if (onScreen && to) to->beginAppearanceTransition(true, false);
    if (onScreen && from) from->endAppearanceTransition();
    // While this controller is still appearing, its own end finishes the new child's appearance.
    if (appearance_ == Appearance::Appeared && to) to->endAppearanceTransition();
}

// ---- children ----

UINavigationController* UIViewController::navigationController() const {
    UIKIT_ASSERT_MAIN_THREAD();
    // The search starts at the parent, so a navigation controller is not its own
    // navigationController, unlike splitViewController below, which starts at this.
    for (auto* parent = parent_; parent; parent = parent->parent_) {
        if (auto* nav = dynamic_cast<UINavigationController*>(parent)) return nav;
    }
    return nullptr;
}

UISplitViewController* UIViewController::splitViewController() const {
    UIKIT_ASSERT_MAIN_THREAD();
    for (auto* controller = const_cast<UIViewController*>(this); controller; controller = controller->parent_) {
        if (auto* split = dynamic_cast<UISplitViewController*>(controller)) return split;
    }
    return nullptr;
}

// Null and self are ignored. A child of another parent is moved here first, and adding an existing
// child again does nothing, so no duplicates enter children_.
void UIViewController::addChildViewController(const std::shared_ptr<UIViewController>& child) {
    UIKIT_ASSERT_MAIN_THREAD();
    if (!child || child.get() == this) return;
    if (child->parent_ && child->parent_ != this) child->removeFromParentViewController();
    if (child->parent_ == this) return;
    child->parent_ = this;
    children_.push_back(child);
}

// The embedded flag makes viewPointer add the child's view later when this view is not loaded yet;
// didMoveToParentViewController is called either way.
void UIViewController::embedChildViewController(const std::shared_ptr<UIViewController>& child) {
    UIKIT_ASSERT_MAIN_THREAD();
    addChildViewController(child);
    if (!child) return;
    child->embedded_ = true;
    if (view_) {
        auto childView = child->viewPointer();
        childView->setAutoresizesToFillSuperview(true);
        view_->addSubview(childView);
    }
    child->didMoveToParentViewController(this);
}

void UIViewController::removeFromParentViewController() {
    UIKIT_ASSERT_MAIN_THREAD();
    auto* parent = parent_;
    if (!parent) return;
    // Holds a reference, since the parent's list may hold the last one and erasing could otherwise
    // destroy this controller mid-method.
    auto self = shared_from_this();
    auto& siblings = parent->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
    parent_ = nullptr;
    embedded_ = false;
    didMoveToParentViewController(nullptr);
}

// ---- segues ----

void UIViewController::setStoryboardScene(std::shared_ptr<UIStoryboard> storyboard, std::string sceneIdentifier) {
    UIKIT_ASSERT_MAIN_THREAD();
    // These two fields are what segues and a table controller's prototypes use to find this
    // controller's scene.
    storyboard_ = std::move(storyboard);
    sceneIdentifier_ = std::move(sceneIdentifier);
}

// The first segue in this controller's scene with a matching identifier is performed. Without a
// storyboard, or with no match, it only logs, naming "(none)" as the layout when there is no
// storyboard.
void UIViewController::performSegueWithIdentifier_sender(std::string_view identifier, const void* sender) {
    UIKIT_ASSERT_MAIN_THREAD();
    const UIStoryboardScene* scene = storyboard_ ? storyboard_->document().scene(sceneIdentifier_) : nullptr;
    if (scene) {
        for (const auto& entry : scene->segues) {
            if (entry.identifier == identifier) {
                performSegue(entry, sender);
                return;
            }
        }
    }
    NSLog("Layout %@: scene \"%@\" has no segue \"%@\"", storyboard_ ? storyboard_->name() : std::string("(none)"),
          sceneIdentifier_, std::string(identifier));
}

// Nothing happens without a storyboard or when the destination fails to instantiate.
// prepareForSegue runs before the destination is shown, so it can be configured before its view
// appears. Any kind other than "showDetail" or "present", such as "show" or "push", is shown.
void UIViewController::performSegue(const UIStoryboardSegueEntry& entry, const void* sender) {
    UIKIT_ASSERT_MAIN_THREAD();
    if (!storyboard_) return;
    auto destination = storyboard_->instantiateViewControllerWithIdentifier(entry.destination);
    if (!destination) return;
    // Keeps this controller alive while the transition replaces it (a detail page opening a detail page).
    auto self = shared_from_this();
    UIStoryboardSegue segue(entry.identifier, this, destination);
    prepareForSegue_sender(segue, sender);
    if (entry.kind == "showDetail")
        showDetailViewController_sender(destination, sender);
    else if (entry.kind == "present")
        presentViewController_animated_completion(destination, true);
    else
        showViewController_sender(destination, sender);
}

// Inside a split, the split shows the detail; elsewhere it is an ordinary show.
void UIViewController::showDetailViewController_sender(const std::shared_ptr<UIViewController>& controller,
                                                       const void* sender) {
    UIKIT_ASSERT_MAIN_THREAD();
    if (auto* split = splitViewController())
        split->showDetailViewController(controller);
    else
        showViewController_sender(controller, sender);
}

// An enclosing navigation controller pushes. Failing that, this controller pushes if it is one
// itself; otherwise the controller is presented in its own window.
void UIViewController::showViewController_sender(const std::shared_ptr<UIViewController>& controller, const void*) {
    UIKIT_ASSERT_MAIN_THREAD();
    if (auto* nav = navigationController())
        nav->pushViewController_animated(controller, true);
    else if (auto* self = dynamic_cast<UINavigationController*>(this))
        self->pushViewController_animated(controller, true);
    else
        presentViewController_animated_completion(controller, true);
}

// ---- presentation ----

void UIViewController::presentViewController_animated_completion(const std::shared_ptr<UIViewController>& controller,
                                                                 bool animated, std::function<void()> completion) {
    // Only one presentation at a time; a second is logged and dropped. The whole appearance runs
    // at once, and the completion runs before this returns; animated reaches only viewWillAppear.
    UIKIT_ASSERT_MAIN_THREAD();
    if (!controller) return;
    if (presented_) {
        NSLog("Cannot present a screen while another is presented");
        return;
    }
    presented_ = controller;
    controller->presenting_ = this;
    presentModally(controller);
    controller->beginAppearanceTransition(true, animated);
    controller->endAppearanceTransition();
    if (completion) completion();
}

void UIViewController::presentModally(const std::shared_ptr<UIViewController>& controller) {
    UIKIT_ASSERT_MAIN_THREAD();
    // The dialog sits over the presenter's top-level window, or has no parent if the presenter's
    // view has no widget. Window modality blocks that window only. The title is read once, here.
    QWidget* owner = isViewLoaded() && view_->impl().widget ? view_->impl().widget->window() : nullptr;
    auto* dialog = new PresentationDialog(owner, this);
    dialog->setObjectName("presentation");
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(QString::fromStdString(controller->title()));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // Calling view() loads the presented controller's view if needed; its widget moves into the
    // dialog's layout.
    if (auto* widget = controller->view().impl().widget.data()) layout->addWidget(widget);
    closePresentation(controller->impl_->presentation);
    controller->impl_->presentation = dialog;
    // open() shows the window-modal dialog and returns at once, without a nested event loop.
    dialog->open();
}

void UIViewController::dismissModally(UIViewController& controller) {
    UIKIT_ASSERT_MAIN_THREAD();
    // The controller keeps its view; the window goes.
    closePresentation(controller.impl_->presentation);
}

// It works when called on either side. For an alert that dismisses itself, the presenter is its
// presenting_; on the presenter, it is this. When nothing is presented, only the completion runs.
// A controller that both presents and is presented dismisses what it presents, not itself.
void UIViewController::dismissViewControllerAnimated_completion(bool animated, std::function<void()> completion) {
    UIKIT_ASSERT_MAIN_THREAD();
    UIViewController* presenter = presented_ ? this : presenting_;
    if (!presenter || !presenter->presented_) {
        if (completion) completion();
        return;
    }
    auto controller = presenter->presented_; // alive until the completion has run
    // Disappearing begins before the window closes; it ends only after both links are cleared.
    controller->beginAppearanceTransition(false, animated);
    presenter->dismissModally(*controller);
    presenter->presented_.reset();
    controller->presenting_ = nullptr;
    controller->endAppearanceTransition();
    if (completion) completion();
}
