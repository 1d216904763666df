// The status bar on a desktop: hiding it means covering the whole screen, so the key window goes full screen on the
// screen it is on (its information bar out of sight), and showing it again puts the window back as it was. The
// orientation is the screen's.
#include "UIKitPrivate.h"

#include "uikit/UIApplication.h"
#include "uikit/UIViewController.h"
#include "uikit/UIWindow.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

namespace {

// What the window was before it went full screen.
struct StatusBarState {
    bool hidden = false;
    QPointer<QWidget> window;
    Qt::WindowStates previousStates;
    QRect previousGeometry;
};

StatusBarState& statusBar() {
    static StatusBarState state;
    return state;
}

void restoreWindow(StatusBarState& state) {
    QWidget* window = state.window.data();
    state.window = nullptr;
    if (window) uikitgui::windowCoversScreen(window, false);
    // A window closed during the test stays closed.
    if (!window || !window->isVisible() || state.previousStates.testFlag(Qt::WindowFullScreen)) return;
    if (state.previousStates.testFlag(Qt::WindowMaximized)) {
        window->showMaximized();
        return;
    }
    window->showNormal();
    if (state.previousGeometry.isValid()) window->setGeometry(state.previousGeometry);
}

} // namespace

void UIApplication::setStatusBarHidden_withAnimation(bool hidden, UIStatusBarAnimation) {
    UIKIT_ASSERT_MAIN_THREAD();
    auto& state = statusBar();
    if (hidden == state.hidden) return;
    state.hidden = hidden;
    if (!hidden) {
        restoreWindow(state);
        return;
    }
    UIWindow* key = UIWindow::keyWindow();
    QWidget* window = key ? uikitgui::widgetOfWindow(*key) : nullptr;
    if (!window) return;
    state.window = window;
    state.previousStates = window->windowState();
    state.previousGeometry = window->geometry();
    uikitgui::windowCoversScreen(window, true);
    if (!state.previousStates.testFlag(Qt::WindowFullScreen)) window->showFullScreen();
}

bool UIApplication::isStatusBarHidden() const {
    UIKIT_ASSERT_MAIN_THREAD();
    return statusBar().hidden;
}

UIInterfaceOrientation UIApplication::statusBarOrientation() const {
    UIKIT_ASSERT_MAIN_THREAD();
    const QScreen* screen = uikitgui::screenOfKeyWindow();
    if (!screen) return UIInterfaceOrientation::Unknown;
    switch (screen->orientation()) {
    case Qt::PortraitOrientation: return UIInterfaceOrientation::Portrait;
    case Qt::InvertedPortraitOrientation: return UIInterfaceOrientation::PortraitUpsideDown;
    case Qt::LandscapeOrientation: return UIInterfaceOrientation::LandscapeRight;
    case Qt::InvertedLandscapeOrientation: return UIInterfaceOrientation::LandscapeLeft;
    case Qt::PrimaryOrientation: break;
    }
    return UIInterfaceOrientation::Unknown;
}
