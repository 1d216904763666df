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

std::optional<UIScreenFacts> UIScreen::facts() const {
    UIKIT_ASSERT_MAIN_THREAD();
    const QScreen* screen = primary();
    if (!screen) return std::nullopt;
    UIScreenFacts facts;
    const double ratio = screen->devicePixelRatio();
    const QSize points = screen->size();
    facts.nativeBounds = CGRectMake(0, 0, std::round(points.width() * ratio), std::round(points.height() * ratio));
    facts.nativeScale = ratio;
    // A display server that does not know the size says 0, or a size made up from a nominal density; only a size
    // the output itself reported is worth a diagonal. Qt cannot tell the two apart, so a size is taken as given when
    // it is plausible for a screen (larger than a watch face, smaller than a wall).
    const QSizeF millimetres = screen->physicalSize();
    if (millimetres.width() >= 20 && millimetres.height() >= 20 && millimetres.width() < 10000 &&
        millimetres.height() < 10000)
        facts.physicalMillimetres = CGSizeMake(millimetres.width(), millimetres.height());
    if (screen->refreshRate() >= 1 && screen->refreshRate() < 1000) facts.refreshRate = screen->refreshRate();
    return facts;
}
