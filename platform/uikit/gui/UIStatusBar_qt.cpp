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
#include <QTimer>
#include <QWindow>

namespace {

// What the window was before it went full screen.
struct StatusBarState {
    bool hidden = false;
    QPointer<QWidget> window;
    Qt::WindowStates previousStates;
    QRect previousGeometry;
    QMetaObject::Connection overridden; // watching for the compositor's late answer to an earlier request
};

StatusBarState& statusBar() {
    static StatusBarState state;
    return state;
}

void restoreWindow(StatusBarState& state) {
    QObject::disconnect(state.overridden);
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
    if (state.previousStates.testFlag(Qt::WindowFullScreen)) return;
    window->showFullScreen();
    // A Wayland compositor answers a state request later. One that still has to answer the last "back to normal"
    // (a test chosen right after the last one ended) overrides this request when it does: ask once more then.
    if (QWindow* handle = window->windowHandle()) {
        state.overridden = QObject::connect(handle, &QWindow::windowStateChanged, window, [](Qt::WindowState now) {
            auto& current = statusBar();
            QObject::disconnect(current.overridden);
            if (!current.hidden || !current.window || now == Qt::WindowFullScreen) return;
            // After the compositor's answer is fully taken in, so that the request is measured against it.
            QTimer::singleShot(0, current.window, [] {
                auto& later = statusBar();
                if (later.hidden && later.window && !later.window->isFullScreen()) later.window->showFullScreen();
            });
        });
    }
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
