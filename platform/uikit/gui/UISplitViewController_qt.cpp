// The split view on a QSplitter: both columns at the pad idiom, one navigation stack at the phone idiom.
#include "UIKitPrivate.h"

#include "uikit/UIDevice.h"
#include "uikit/UISplitViewController.h"

#include <QHBoxLayout>
#include <QEvent>
#include <QSplitter>
#include <QTimer>

namespace {

class SplitWidget : public uikitgui::ViewWidget {
public:
    explicit SplitWidget(UIView* view) : ViewWidget(view) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        splitter = new QSplitter(Qt::Horizontal, this);
        splitter->setObjectName("splitView");
        splitter->setChildrenCollapsible(false);
        splitter->setHandleWidth(1);
        layout->addWidget(splitter);
        splitter->installEventFilter(this);
    }
    QSplitter* splitter;
    // The primary column's width, applied once the splitter is on screen with a width of its own.
    int pendingPrimaryWidth = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == splitter && (event->type() == QEvent::Resize || event->type() == QEvent::Show) &&
            pendingPrimaryWidth > 0 && splitter->isVisible() && splitter->width() > pendingPrimaryWidth &&
            splitter->count() >= 2) {
            const int primary = pendingPrimaryWidth;
            pendingPrimaryWidth = 0;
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
    SplitWidget* widget() const { return static_cast<SplitWidget*>(impl().widget.data()); }
};

QWidget* widgetOf(const std::shared_ptr<UIViewController>& controller) {
    return controller ? controller->view().impl().widget.data() : nullptr;
}

} // namespace

UISplitViewController::UISplitViewController() = default;

void UISplitViewController::setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers) {
    UIKIT_ASSERT_MAIN_THREAD();
    for (auto old : std::vector(childViewControllers())) old->removeFromParentViewController();
    for (const auto& controller : controllers) addChildViewController(controller);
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
    if (idiomApplied_) return;
    idiomApplied_ = true;
    if (UIDevice::currentDevice().userInterfaceIdiom() == UIUserInterfaceIdiom::Phone) collapse();
    applyDisplayMode();
}

void UISplitViewController::collapse() {
    UIKIT_ASSERT_MAIN_THREAD();
    if (collapsed_ || childViewControllers().size() < 2) return;
    collapsed_ = true;
    auto primary = childViewControllers()[0];
    auto secondary = childViewControllers()[1];
    const bool dropSecondary =
        delegate_ && delegate_->splitViewController_collapseSecondaryViewController_ontoPrimaryViewController(
                         *this, *secondary, *primary);
    secondary->removeFromParentViewController();
    if (secondary->isViewLoaded()) uikitgui::detachViewWidget(secondary->view().impl().widget);
    if (dropSecondary) return;
    showDetailViewController(secondary);
}

std::vector<std::shared_ptr<UIViewController>> UISplitViewController::childrenOnScreen() const {
    UIKIT_ASSERT_MAIN_THREAD();
    std::vector<std::shared_ptr<UIViewController>> shown;
    for (size_t i = 0; i < childViewControllers().size(); ++i) {
        if (i == 0 && primaryHidden_ && !collapsed_) continue;
        shown.push_back(childViewControllers()[i]);
    }
    return shown;
}

void UISplitViewController::setPreferredDisplayMode(UISplitViewControllerDisplayMode mode) {
    UIKIT_ASSERT_MAIN_THREAD();
    preferredDisplayMode_ = mode;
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
    if (!isViewLoaded() || collapsed_ || childViewControllers().empty()) return;
    auto* splitter = static_cast<SplitView&>(view()).widget()->splitter;
    if (auto* primary = widgetOf(childViewControllers()[0])) {
        primary->setVisible(!primaryHidden_);
        primary->setMinimumWidth(static_cast<int>(preferredPrimaryColumnWidth * 0.75));
    }
    const int primaryWidth = static_cast<int>(preferredPrimaryColumnWidth);
    auto* widget = static_cast<SplitView&>(view()).widget();
    if (splitter->isVisible() && splitter->width() > primaryWidth)
        splitter->setSizes({primaryWidth, splitter->width() - primaryWidth});
    else
        widget->pendingPrimaryWidth = primaryWidth;
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
}

std::shared_ptr<UIBarButtonItem> UISplitViewController::displayModeButtonItem() {
    UIKIT_ASSERT_MAIN_THREAD();
    if (!displayModeButton_) {
        displayModeButton_ = std::make_shared<UIBarButtonItem>("☰", [this] {
            const bool hidden = !primaryHidden_;
            auto primary = childViewControllers().empty() ? nullptr : childViewControllers()[0];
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
    if (collapsed_) {
        auto* primaryNav = dynamic_cast<UINavigationController*>(primary.get());
        if (!primaryNav) return;
        // A detail stack of its own joins the primary's stack: its controllers are pushed one by one.
        if (auto* detailNav = dynamic_cast<UINavigationController*>(controller.get())) {
            auto moved = detailNav->viewControllers();
            detailNav->setViewControllers_animated({}, false);
            for (const auto& each : moved) primaryNav->pushViewController_animated(each, true);
        } else {
            primaryNav->pushViewController_animated(controller, true);
        }
        return;
    }
    std::shared_ptr<UIViewController> old = childViewControllers().size() > 1 ? childViewControllers()[1] : nullptr;
    transitionChildren(old, controller, [&] {
        QList<int> sizes;
        if (isViewLoaded()) sizes = static_cast<SplitView&>(view()).widget()->splitter->sizes();
        if (old) {
            old->removeFromParentViewController();
            if (old->isViewLoaded()) uikitgui::detachViewWidget(old->view().impl().widget);
        }
        addChildViewController(controller);
        if (isViewLoaded()) {
            auto* splitter = static_cast<SplitView&>(view()).widget()->splitter;
            if (auto* widget = widgetOf(controller)) {
                splitter->insertWidget(1, widget);
                widget->show();
            }
            if (sizes.size() >= 2) splitter->setSizes(sizes);
        }
        controller->didMoveToParentViewController(this);
    });
}
