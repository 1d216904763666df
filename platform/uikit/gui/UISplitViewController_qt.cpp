// The split view on a QSplitter: both columns where the split view is wide enough, one navigation stack at the
// phone idiom and in a narrow window, folding and unfolding while the window is resized.
#include "UIKitPrivate.h"

#include "uikit/UIApplication.h"
#include "uikit/UIDevice.h"
#include "uikit/UISplitViewController.h"

#include <QHBoxLayout>
#include <QEvent>
#include <QSplitter>
#include <QTimer>

#include <functional>
#include <optional>

namespace {

// Hosts a horizontal QSplitter that fills the widget. It watches the splitter's own events so it
// can report width changes and apply a primary width that had to wait.
class SplitWidget : public uikitgui::ViewWidget {
public:
    explicit SplitWidget(UIView* view) : ViewWidget(view) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        splitter = new QSplitter(Qt::Horizontal, this);
        splitter->setObjectName("splitView");
        // With collapsing off, a dragged divider cannot shrink a column to nothing: each column
        // stops at its minimum width.
        splitter->setChildrenCollapsible(false);
        splitter->setHandleWidth(1);
        layout->addWidget(splitter);
        // Installed so that eventFilter below sees the splitter's resize and show events.
        splitter->installEventFilter(this);
    }
    QSplitter* splitter;
    // The primary column's width, applied once the splitter is on screen with a width of its own.
    int pendingPrimaryWidth = 0;
    // Told the splitter's width once the events of a resize are handled (a window being dragged sends many).
    std::function<void(int)> widthChanged;
    // Set while a report is queued and cleared when it runs. A burst of resizes therefore gives
    // one widthChanged call, with the width the splitter has by then.
    bool widthChangePending = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == splitter && event->type() == QEvent::Resize && widthChanged && !widthChangePending) {
            widthChangePending = true;
            // A zero-delay timer runs after the events already waiting are handled. The width is
            // read at that point, not from the event.
            QTimer::singleShot(0, this, [this] {
                widthChangePending = false;
                if (widthChanged) widthChanged(splitter->width());
            });
        }
        // This is applied only when the splitter is visible, wider than the wanted width (so the
        // secondary column gets a positive share), and holds both columns. For example, pending
        // 320 on a splitter 1000 wide gives sizes {320, 680}.
        if (watched == splitter && (event->type() == QEvent::Resize || event->type() == QEvent::Show) &&
            pendingPrimaryWidth > 0 && splitter->isVisible() && splitter->width() > pendingPrimaryWidth &&
            splitter->count() >= 2) {
            const int primary = pendingPrimaryWidth;
            // Cleared at once, so a width is applied a single time even if more resizes follow.
            pendingPrimaryWidth = 0;
            // Queued with the splitter as context, so it is dropped if the splitter goes away
            // first. The width is read again when it runs.
            QTimer::singleShot(0, splitter, [this, primary] {
                splitter->setSizes({primary, splitter->width() - primary});
            });
        }
        return ViewWidget::eventFilter(watched, event);
    }
};

class SplitView : public UIView {
public:
    SplitView() : UIView(std::make_unique<Impl>(nullptr)) { impl().setWidget(new SplitWidget(this)); }
    // The cast holds because the constructor always sets a SplitWidget as this view's widget.
    SplitWidget* widget() const { return static_cast<SplitWidget*>(impl().widget.data()); }
};

// A null controller gives null. Otherwise it calls view(), so callers that must not touch an
// unloaded view check isViewLoaded first, as collapse does.
QWidget* widgetOf(const std::shared_ptr<UIViewController>& controller) {
    return controller ? controller->view().impl().widget.data() : nullptr;
}

// The narrowest the secondary column gets when both show, so that a dragged divider never leaves a sliver of it.
constexpr int kSecondaryMinimumWidth = 320;

// The width the split view will have on screen, when it is known before it is shown: its window's, once that was
// given a size.
std::optional<int> widthBeforeShowing(QWidget* widget) {
    if (!widget) return std::nullopt;
    // A shown widget has its real width.
    if (widget->isVisible()) return widget->width();
    QWidget* window = widget->window();
    // A hidden split view takes its window's width only when the window is shown or was explicitly
    // resized (WA_Resized). This assumes the split view fills its window.
    if (window != widget && (window->isVisible() || window->testAttribute(Qt::WA_Resized))) return window->width();
    // When the width is unknown, viewWillAppear decides by idiom alone.
    return std::nullopt;
}

} // namespace

UISplitViewController::UISplitViewController() = default;

void UISplitViewController::setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers) {
    UIKIT_ASSERT_MAIN_THREAD();
    // Iterates over a copy, because removeFromParentViewController changes the list being walked.
    for (auto old : std::vector(childViewControllers())) old->removeFromParentViewController();
    for (const auto& controller : controllers) addChildViewController(controller);
    // Before the view exists, loadView adds the children's widgets instead.
    if (!isViewLoaded()) return;
    auto* splitter = static_cast<SplitView&>(view()).widget()->splitter;
    for (const auto& controller : controllers) {
        if (auto* widget = widgetOf(controller)) splitter->addWidget(widget);
    }
}

void UISplitViewController::loadView() {
    UIKIT_ASSERT_MAIN_THREAD();
    auto view = std::make_shared<SplitView>();
    setView(view);
    // The callback holds only a weak pointer, so the widget never keeps the controller alive. Once
    // the controller is gone, width reports do nothing.
    view->widget()->widthChanged = [weak = weak_from_this()](int width) {
        if (auto self = std::static_pointer_cast<UISplitViewController>(weak.lock()))
            self->followWidth(static_cast<CGFloat>(width));
    };
    auto* splitter = view->widget()->splitter;
    for (const auto& controller : childViewControllers()) {
        if (auto* widget = widgetOf(controller)) splitter->addWidget(widget);
    }
}

void UISplitViewController::viewDidLoad() {
    UIKIT_ASSERT_MAIN_THREAD();
    UIViewController::viewDidLoad();
    applyDisplayMode();
}

void UISplitViewController::viewWillAppear(bool animated) {
    UIKIT_ASSERT_MAIN_THREAD();
    UIViewController::viewWillAppear(animated);
    // The fold decision is made only at the first appearance. Until then followWidth ignores
    // widths.
    if (idiomApplied_) return;
    idiomApplied_ = true;
    const auto width = widthBeforeShowing(static_cast<SplitView&>(view()).widget());
    // The phone idiom always folds. Otherwise the view folds only when the width is known and
    // below compactWidthLimit.
    if (UIDevice::currentDevice().userInterfaceIdiom() == UIUserInterfaceIdiom::Phone ||
        (width && *width < compactWidthLimit))
        collapse();
    // After a fold, this returns early because collapsed_ is set.
    applyDisplayMode();
}

void UISplitViewController::followWidth(CGFloat width) {
    UIKIT_ASSERT_MAIN_THREAD();
    // Zero or negative widths, as from a splitter with no size yet, are ignored.
    if (!idiomApplied_ || width <= 0) return;
    // Content covering the whole screen (a screen test) widens the window only for a while: the columns stay.
    if (UIApplication::sharedApplication().isStatusBarHidden()) return;
    // A width equal to compactWidthLimit unfolds. collapse and expand each return at once when
    // already in that state, so resizes on the same side of the limit do nothing.
    if (width < compactWidthLimit)
        collapse();
    else
        expand();
}

void UISplitViewController::collapse() {
    UIKIT_ASSERT_MAIN_THREAD();
    // With no children there is nothing to fold, and collapsed_ stays false.
    if (collapsed_ || childViewControllers().empty()) return;
    collapsed_ = true;
    // Index 0 is the primary and index 1 the secondary, throughout this controller.
    auto primary = childViewControllers()[0];
    // Folded, the primary column is the whole split view, also when it was hidden.
    if (auto* widget = primary->isViewLoaded() ? widgetOf(primary) : nullptr) widget->setVisible(true);
    if (childViewControllers().size() >= 2) {
        auto secondary = childViewControllers()[1];
        // A delegate answering true means the secondary is discarded. Otherwise it is pushed onto
        // the primary's stack.
        const bool dropSecondary =
            delegate_ && delegate_->splitViewController_collapseSecondaryViewController_ontoPrimaryViewController(
                             *this, *secondary, *primary);
        const bool onScreen = isOnScreen();
        // When the view is on screen, the secondary's disappearance brackets both its removal and
        // the detaching of its widget.
        if (onScreen) secondary->beginAppearanceTransition(false, false);
        secondary->removeFromParentViewController();
        if (secondary->isViewLoaded()) uikitgui::detachViewWidget(secondary->view().impl().widget);
        if (onScreen) secondary->endAppearanceTransition();
        // collapsed_ is already set, so this takes the folded branch and pushes the secondary. If
        // the primary is not a navigation controller, that branch returns without showing it.
        if (!dropSecondary) showDetailViewController(secondary);
    }
    if (delegate_) delegate_->splitViewControllerDidCollapse(*this);
}

void UISplitViewController::expand() {
    UIKIT_ASSERT_MAIN_THREAD();
    // This mirrors collapse: it returns when already unfolded or when there are no children.
    if (!collapsed_ || childViewControllers().empty()) return;
    collapsed_ = false;
    auto primary = childViewControllers()[0];
    // What was pushed above the primary's root goes to the secondary column, in its own stack.
    std::vector<std::shared_ptr<UIViewController>> moved;
    if (auto* primaryNav = dynamic_cast<UINavigationController*>(primary.get());
        primaryNav && primaryNav->viewControllers().size() > 1) {
        const auto& stack = primaryNav->viewControllers();
        // A primary stack of [A, B, C] gives moved = [B, C]; the primary is later cut back to [A].
        moved.assign(stack.begin() + 1, stack.end());
    }
    // collapsed_ is false by now, so the columns, the primary's visibility and its width are laid
    // out again.
    applyDisplayMode();
    if (!moved.empty()) {
        // The new stack stands beside first, so that the primary's root, uncovered next, finds the secondary
        // column taken; then it receives what the primary held.
        auto detail = std::make_shared<UINavigationController>();
        // With collapsed_ false, this installs the empty stack as the secondary column instead of
        // pushing it.
        showDetailViewController(detail);
        if (auto* primaryNav = dynamic_cast<UINavigationController*>(primary.get()))
            primaryNav->setViewControllers_animated({primaryNav->viewControllers().front()}, false);
        // The moved controllers change stacks without animation.
        detail->setViewControllers_animated(std::move(moved), false);
    }
    if (delegate_) delegate_->splitViewControllerDidExpand(*this);
}

std::vector<std::shared_ptr<UIViewController>> UISplitViewController::childrenOnScreen() const {
    UIKIT_ASSERT_MAIN_THREAD();
    std::vector<std::shared_ptr<UIViewController>> shown;
    for (size_t i = 0; i < childViewControllers().size(); ++i) {
        // A hidden primary is skipped only while unfolded. Folded, it is the whole view and counts
        // as shown even when primaryHidden_ is set.
        if (i == 0 && primaryHidden_ && !collapsed_) continue;
        shown.push_back(childViewControllers()[i]);
    }
    return shown;
}

void UISplitViewController::setPreferredDisplayMode(UISplitViewControllerDisplayMode mode) {
    UIKIT_ASSERT_MAIN_THREAD();
    preferredDisplayMode_ = mode;
    // Only PrimaryHidden hides the primary. Any other mode counts as all visible, and displayMode
    // reports just these two.
    primaryHidden_ = mode == UISplitViewControllerDisplayMode::PrimaryHidden;
    applyDisplayMode();
}

UISplitViewControllerDisplayMode UISplitViewController::displayMode() const {
    UIKIT_ASSERT_MAIN_THREAD();
    return primaryHidden_ ? UISplitViewControllerDisplayMode::PrimaryHidden
                          : UISplitViewControllerDisplayMode::AllVisible;
}

void UISplitViewController::applyDisplayMode() {
    UIKIT_ASSERT_MAIN_THREAD();
    // The mode is still stored when this returns early, and viewDidLoad or expand lays it out
    // later.
    if (!isViewLoaded() || collapsed_ || childViewControllers().empty()) return;
    auto* splitter = static_cast<SplitView&>(view()).widget()->splitter;
    if (auto* primary = widgetOf(childViewControllers()[0])) {
        primary->setVisible(!primaryHidden_);
        // The minimum is three quarters of the preferred width; for example, 320 gives 240.
        primary->setMinimumWidth(static_cast<int>(preferredPrimaryColumnWidth * 0.75));
    }
    const int primaryWidth = static_cast<int>(preferredPrimaryColumnWidth);
    auto* widget = static_cast<SplitView&>(view()).widget();
    // If the splitter already has a width of its own, the sizes are set now (1000 wide with 320
    // preferred gives {320, 680}). Otherwise the width waits for the event filter.
    if (splitter->isVisible() && splitter->width() > primaryWidth)
        splitter->setSizes({primaryWidth, splitter->width() - primaryWidth});
    else
        widget->pendingPrimaryWidth = primaryWidth;
    // With these factors, resizing the window grows or shrinks only the secondary column.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
}

std::shared_ptr<UIBarButtonItem> UISplitViewController::displayModeButtonItem() {
    UIKIT_ASSERT_MAIN_THREAD();
    if (!displayModeButton_) {
        displayModeButton_ = std::make_shared<UIBarButtonItem>("☰", [this] {
            // The button toggles: hidden is the opposite of the current state.
            const bool hidden = !primaryHidden_;
            auto primary = childViewControllers().empty() ? nullptr : childViewControllers()[0];
            // While on screen, the primary's appearing or disappearing brackets the change of
            // mode.
            if (primary && isOnScreen()) primary->beginAppearanceTransition(!hidden, false);
            setPreferredDisplayMode(hidden ? UISplitViewControllerDisplayMode::PrimaryHidden
                                           : UISplitViewControllerDisplayMode::AllVisible);
            if (primary && isOnScreen()) primary->endAppearanceTransition();
        });
        displayModeButton_->identifier = "displayModeButton";
    }
    return displayModeButton_;
}

void UISplitViewController::showDetailViewController(const std::shared_ptr<UIViewController>& controller) {
    UIKIT_ASSERT_MAIN_THREAD();
    if (!controller) return;
    auto primary = childViewControllers().empty() ? nullptr : childViewControllers()[0];
    // Folded, a detail goes onto the primary's navigation stack. If the primary is not a
    // navigation controller, the controller is ignored.
    if (collapsed_) {
        auto* primaryNav = dynamic_cast<UINavigationController*>(primary.get());
        if (!primaryNav) return;
        // A detail stack of its own joins the primary's stack: its controllers are pushed one by one.
        if (auto* detailNav = dynamic_cast<UINavigationController*>(controller.get())) {
            auto moved = detailNav->viewControllers();
            // Emptied before pushing, so no controller sits in both stacks.
            detailNav->setViewControllers_animated({}, false);
            for (const auto& each : moved) primaryNav->pushViewController_animated(each, true);
        } else {
            primaryNav->pushViewController_animated(controller, true);
        }
        return;
    }
    // The current secondary, or null when only the primary is a child.
    std::shared_ptr<UIViewController> old = childViewControllers().size() > 1 ? childViewControllers()[1] : nullptr;
    transitionChildren(old, controller, [&] {
        QList<int> sizes;
        // The sizes are read before the swap, so the divider can be put back where it was.
        if (isViewLoaded()) sizes = static_cast<SplitView&>(view()).widget()->splitter->sizes();
        if (old) {
            old->removeFromParentViewController();
            if (old->isViewLoaded()) uikitgui::detachViewWidget(old->view().impl().widget);
        }
        addChildViewController(controller);
        if (isViewLoaded()) {
            auto* splitter = static_cast<SplitView&>(view()).widget()->splitter;
            if (auto* widget = widgetOf(controller)) {
                // Index 1 places the new controller right after the primary.
                splitter->insertWidget(1, widget);
                widget->setMinimumWidth(kSecondaryMinimumWidth);
                widget->show();
            }
            if (sizes.size() >= 2)
                splitter->setSizes(sizes);
            else
                applyDisplayMode(); // the first secondary since the columns unfolded: the primary's own width
        }
        // Called once the widget is in the splitter, still inside the transition block.
        controller->didMoveToParentViewController(this);
    });
}
