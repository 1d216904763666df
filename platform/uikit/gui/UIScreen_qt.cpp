// The primary screen through Qt: points are device-independent pixels, the scale the device pixel ratio.
#include "uikit/UIScreen.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace {
const QScreen* primary() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
}
} // namespace

UIScreen& UIScreen::mainScreen() {
    static UIScreen screen;
    return screen;
}

CGRect UIScreen::bounds() const {
    const QScreen* screen = primary();
    if (!screen) return {};
    return CGRectMake(0, 0, screen->size().width(), screen->size().height());
}

CGFloat UIScreen::nativeScale() const {
    const QScreen* screen = primary();
    return screen ? screen->devicePixelRatio() : 1.0;
}

CGFloat UIScreen::scale() const { return std::max(1.0, std::ceil(nativeScale() - 0.01)); }
