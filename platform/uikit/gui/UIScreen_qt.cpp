// The screen the window is on, through Qt: points are device-independent pixels, the scale the device pixel ratio.
#include "UIKitPrivate.h"

#include "uikit/UIScreen.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace {
// The screen the application's window is on (the primary one before there is a window).
const QScreen* primary() { return uikitgui::screenOfKeyWindow(); }
} // namespace

UIScreen& UIScreen::mainScreen() {
    UIKIT_ASSERT_MAIN_THREAD();
    static UIScreen screen;
    return screen;
}

CGRect UIScreen::bounds() const {
    UIKIT_ASSERT_MAIN_THREAD();
    const QScreen* screen = primary();
    if (!screen) return {};
    return CGRectMake(0, 0, screen->size().width(), screen->size().height());
}

CGFloat UIScreen::nativeScale() const {
    UIKIT_ASSERT_MAIN_THREAD();
    const QScreen* screen = primary();
    return screen ? screen->devicePixelRatio() : 1.0;
}

CGFloat UIScreen::scale() const {
    UIKIT_ASSERT_MAIN_THREAD();
    return std::max(1.0, std::ceil(nativeScale() - 0.01));
}
