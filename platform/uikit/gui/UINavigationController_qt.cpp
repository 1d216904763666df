// The navigation stack: a bar (back button, left items, title, right items) over a stack of the controllers'
// views, of which the top one shows.
#include "UIKitPrivate.h"

#include "uikit/UINavigationController.h"

#include "foundation/NSBundle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The bar sits on top and the stack below it, taking all the remaining height. The back and left
// buttons always exist and are hidden when unused, while right-hand buttons live in rightBox.
class NavigationWidget : public uikitgui::ViewWidget {
public:
    explicit NavigationWidget(UIView* view) : ViewWidget(view) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        bar = new QWidget(this);
        bar->setObjectName("navigationBar");
        bar->setAutoFillBackground(true);
        bar->setBackgroundRole(QPalette::Window);
        auto* barLayout = new QHBoxLayout(bar);
        barLayout->setContentsMargins(6, 4, 6, 4);
        back = new QToolButton(bar);
        back->setObjectName("backButton");
        back->setAutoRaise(true);
        left = new QToolButton(bar);
        left->setObjectName("leftBarButton");
        left->setAutoRaise(true);
        title = new QLabel(bar);
        title->setObjectName("navigationTitle");
        title->setAlignment(Qt::AlignCenter);
        QFont font = title->font();
        font.setBold(true);
        title->setFont(font);
        rightBox = new QWidget(bar);
        rightBox->setObjectName("rightBarButtons");
        auto* rightLayout = new QHBoxLayout(rightBox);
        rightLayout->setContentsMargins(0, 0, 0, 0);
        barLayout->addWidget(back);
        barLayout->addWidget(left);
        barLayout->addStretch(1);
        barLayout->addWidget(rightBox);
        // The title is centred on the bar, whatever the buttons beside it take; placed on every resize.
        bar->installEventFilter(this);
        bar->setMinimumHeight(44);
        stack = new QStackedWidget(this);
        layout->addWidget(bar);
        layout->addWidget(stack, 1);
    }
    // The filter only places the title and then passes every event on unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == bar && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) placeTitle();
        return ViewWidget::eventFilter(watched, event);
    }
    // The title gets equal margins on both sides, the larger of the two needs. For example, a bar
    // 400 wide with back ending at 80 gives a left edge of 86; right buttons starting at 340 give
    // a right edge of 334, a margin of 66. side is then 86, so the title spans 86 to 314, and the
    // text is elided to that width.
    void placeTitle() {
        int leftEdge = 6;
        for (QWidget* w : {static_cast<QWidget*>(back), static_cast<QWidget*>(left)}) {
            if (!w->isHidden()) leftEdge = std::max(leftEdge, w->geometry().right() + 6);
        }
        const int rightEdge =
            rightBox->isHidden() || rightBox->width() == 0 ? bar->width() - 6 : rightBox->geometry().left() - 6;
        const int side = std::max(leftEdge, bar->width() - rightEdge);
        title->setGeometry(side, 0, std::max(0, bar->width() - 2 * side), bar->height());
        title->setText(title->fontMetrics().elidedText(fullTitle, Qt::ElideRight, title->width()));
    }
    // The unshortened title; the label shows it elided by placeTitle.
    QString fullTitle;
    QWidget* bar;
    QToolButton* back;
    QToolButton* left;
    QLabel* title;
    QWidget* rightBox;
    QStackedWidget* stack;
};

// The Impl starts without a widget because NavigationWidget needs the view's address, which exists
// only once construction has begun.
class NavigationView : public UIView {
public:
    NavigationView() : UIView(std::make_unique<Impl>(nullptr)) { impl().setWidget(new NavigationWidget(this)); }
    NavigationWidget* widget() const { return static_cast<NavigationWidget*>(impl().widget.data()); }
};

// Named by the item's identifier, else its title. The item is held weakly, so the button does not
// keep it alive.
QToolButton* barButton(QWidget* parent, const std::shared_ptr<UIBarButtonItem>& item) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setText(QString::fromStdString(item->title()));
    button->setObjectName(QString::fromStdString(item->identifier.empty() ? item->title() : item->identifier));
    QObject::connect(button, &QToolButton::clicked, button, [weak = std::weak_ptr<UIBarButtonItem>(item)] {
        if (auto item = weak.lock()) item->trigger();
    });
    return button;
}

} // namespace

UINavigationController::UINavigationController() = default;

// A null root leaves the stack empty.
UINavigationController::UINavigationController(std::shared_ptr<UIViewController> root) {
    UIKIT_ASSERT_MAIN_THREAD();
    if (root) setViewControllers_animated({std::move(root)}, false);
}

// The back button and a finger swipe from the stack's left edge both pop. The swipe works only
// while there is more than one screen and the top one does not hide its back button. showTop then
// shows any stack set before the view loaded.
void UINavigationController::loadView() {
    UIKIT_ASSERT_MAIN_THREAD();
    auto view = std::make_shared<NavigationView>();
    auto* widget = view->widget();
    QObject::connect(widget->back, &QToolButton::clicked, widget, [this] { popViewControllerAnimated(true); });
    uikitgui::installEdgeSwipeBack(
        widget->stack,
        [this] { return childViewControllers().size() > 1 && !topViewController()->navigationItem().hidesBackButton; },
        [this] { popViewControllerAnimated(true); });
    setView(view);
    showTop();
}

UIViewController* UINavigationController::topViewController() const {
    UIKIT_ASSERT_MAIN_THREAD();
    return childViewControllers().empty() ? nullptr : childViewControllers().back().get();
}

// Only the top controller is on screen; the ones below are off screen.
std::vector<std::shared_ptr<UIViewController>> UINavigationController::childrenOnScreen() const {
    UIKIT_ASSERT_MAIN_THREAD();
    if (childViewControllers().empty()) return {};
    return {childViewControllers().back()};
}

// Rebuilds the bar from the top controller's navigationItem and brings its view to the front of
// the stack. It runs after every push, pop, replacement and bar hiding, and whenever the item
// reports a change. It does nothing before the view is loaded.
void UINavigationController::showTop() {
    UIKIT_ASSERT_MAIN_THREAD();
    if (!isViewLoaded()) return;
    auto* widget = static_cast<NavigationView&>(view()).widget();
    if (!widget) return;
    auto* top = topViewController();
    // A screen whose viewDidLoad sets bar buttons has its view loaded before the bar is rebuilt, so that its
    // buttons are added once.
    if (top) top->view();
    widget->bar->setVisible(!barHidden_);
    // Right-hand buttons are rebuilt on each call, so the old ones go first or repeated calls
    // would pile them up.
    for (auto* old : widget->rightBox->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) delete old;
    if (!top) {
        widget->fullTitle.clear();
        widget->title->clear();
        widget->back->hide();
        widget->left->hide();
        return;
    }
    auto& item = top->navigationItem();
    // A change to the top item rebuilds the bar. Controllers leaving the stack have this callback
    // cleared.
    item.changed = [this] { showTop(); };
    if (auto* topWidget = top->view().impl().widget.data()) {
        // A view's widget is added to the stack only once; pops and replacements detach the ones
        // that leave.
        if (widget->stack->indexOf(topWidget) < 0) widget->stack->addWidget(topWidget);
        widget->stack->setCurrentWidget(topWidget);
    }
    widget->fullTitle = QString::fromStdString(item.title);
    widget->title->setText(widget->fullTitle);
    const auto& stack = childViewControllers();
    const bool canGoBack = stack.size() > 1 && !item.hidesBackButton;
    // A left item takes the back button's place unless leftItemsSupplementBackButton asks for
    // both.
    const bool leftReplacesBack = item.leftBarButtonItem && !item.leftItemsSupplementBackButton;
    if (canGoBack && !leftReplacesBack) {
        // The back button names the screen below, or says "Back" when that screen has no title.
        const std::string previous = stack[stack.size() - 2]->title();
        widget->back->setText(QString::fromStdString("‹ " + (previous.empty() ? NSLocalizedString("Back") : previous)));
        widget->back->show();
    } else {
        widget->back->hide();
    }
    if (item.leftBarButtonItem) {
        widget->left->setText(QString::fromStdString(item.leftBarButtonItem->title()));
        // Old connections are dropped first, so a click triggers only the current left item.
        QObject::disconnect(widget->left, &QToolButton::clicked, nullptr, nullptr);
        QObject::connect(widget->left, &QToolButton::clicked, widget->left,
                         [weak = std::weak_ptr<UIBarButtonItem>(item.leftBarButtonItem)] {
                             if (auto button = weak.lock()) button->trigger();
                         });
        widget->left->show();
    } else {
        widget->left->hide();
    }
    for (const auto& right : item.rightBarButtonItems)
        widget->rightBox->layout()->addWidget(barButton(widget->rightBox, right));
    // The layout is activated so the button geometries that placeTitle reads are current.
    widget->bar->layout()->activate();
    widget->placeTitle();
}

// animated is ignored. A null controller does nothing, and otherwise the new controller becomes
// the top inside a transition from the previous one.
void UINavigationController::pushViewController_animated(const std::shared_ptr<UIViewController>& controller, bool) {
    UIKIT_ASSERT_MAIN_THREAD();
    if (!controller) return;
    std::shared_ptr<UIViewController> previous =
        childViewControllers().empty() ? nullptr : childViewControllers().back();
    transitionChildren(previous, controller, [&] {
        addChildViewController(controller);
        controller->didMoveToParentViewController(this);
        showTop();
    });
}

// The root is never popped: with fewer than two screens this returns null and changes nothing.
std::shared_ptr<UIViewController> UINavigationController::popViewControllerAnimated(bool) {
    UIKIT_ASSERT_MAIN_THREAD();
    if (childViewControllers().size() < 2) return nullptr;
    auto popped = childViewControllers().back();
    auto revealed = childViewControllers()[childViewControllers().size() - 2];
    transitionChildren(popped, revealed, [&] {
        popped->navigationItem().changed = nullptr;
        popped->removeFromParentViewController();
        if (popped->isViewLoaded()) {
            uikitgui::detachViewWidget(popped->view().impl().widget);
        }
        showTop();
    });
    return popped;
}

// Screens are popped one at a time, each with its own transition and bar rebuild.
void UINavigationController::popToRootViewControllerAnimated(bool animated) {
    UIKIT_ASSERT_MAIN_THREAD();
    while (childViewControllers().size() > 1) popViewControllerAnimated(animated);
}

// The transition runs only when the top changes; keeping the same top passes null for both sides.
// Controllers not in the new list leave, with their widgets detached, before the new list is
// added.
void UINavigationController::setViewControllers_animated(std::vector<std::shared_ptr<UIViewController>> controllers,
                                                         bool) {
    UIKIT_ASSERT_MAIN_THREAD();
    std::shared_ptr<UIViewController> previous =
        childViewControllers().empty() ? nullptr : childViewControllers().back();
    std::shared_ptr<UIViewController> next = controllers.empty() ? nullptr : controllers.back();
    transitionChildren(previous == next ? nullptr : previous, previous == next ? nullptr : next, [&] {
        for (auto old : std::vector(childViewControllers())) {
            if (std::find(controllers.begin(), controllers.end(), old) != controllers.end()) continue;
            old->navigationItem().changed = nullptr;
            old->removeFromParentViewController();
            if (old->isViewLoaded()) uikitgui::detachViewWidget(old->view().impl().widget);
        }
        for (const auto& controller : controllers) addChildViewController(controller);
        showTop();
    });
}

// The flag takes effect through showTop, which also rebuilds the bar.
void UINavigationController::setNavigationBarHidden_animated(bool hidden, bool) {
    UIKIT_ASSERT_MAIN_THREAD();
    barHidden_ = hidden;
    showTop();
}
