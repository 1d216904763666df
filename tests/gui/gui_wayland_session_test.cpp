// The main window on the display server it runs under: it maps, its scale is the compositor's output scale times
// QT_SCALE_FACTOR, the idiom follows the screen's width in points, and the screen's facts reach the layer. Run
// offscreen like every window test, and again inside a headless Wayland compositor of its own
// (tests/support/under_weston.py, which says the output's scale in TAVRIN_TEST_COMPOSITOR_SCALE); there the
// platform must be Wayland, not a fallback.
#include "ScreensTestSupport.h"

#include "uikit/UIKitGui.h"
#include "uikit/UIScreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <cmath>
#include <cstdlib>

using namespace screenstest;

namespace {

double environmentNumber(const char* name, double fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::atof(text) : fallback;
}

bool underCompositor() { return std::getenv("TAVRIN_TEST_COMPOSITOR_SCALE") != nullptr; }

// Device pixels per point as the session is set up: the output's scale, then Qt's own factor on top.
double expectedScale() {
    return environmentNumber("TAVRIN_TEST_COMPOSITOR_SCALE", 1) * environmentNumber("QT_SCALE_FACTOR", 1);
}

// The main window without a simulated width: the idiom is the screen's.
struct LiveMainWindow {
    TestCatalogue catalogue;
    std::shared_ptr<UIStoryboard> storyboard;
    std::shared_ptr<UIViewController> root;
    std::unique_ptr<UIWindow> window;

    LiveMainWindow() {
        fillStandardCatalogue(catalogue);
        // The core asks the windowed code for the screen as the program asks its module.
        UIKitGuiModuleUseLinked(&uikitgui::moduleTable());
        UIDevice::setSimulatedScreenWidth(std::nullopt);
        UIApplication::sharedApplication().setDelegate(&catalogue);
        storyboard = UIStoryboard::storyboardWithName("Main");
        root = storyboard->instantiateInitialViewController();
        window = std::make_unique<UIWindow>();
        window->setRemembersGeometry(false);
        // A window that fits the screen: as wide as a phone on a phone, wide enough for two columns on a pad.
        const bool pad = UIDevice::currentDevice().userInterfaceIdiom() == UIUserInterfaceIdiom::Pad;
        window->setSize(pad ? CGSizeMake(1000, 640) : CGSizeMake(360, 640));
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    ~LiveMainWindow() {
        window.reset();
        UIApplication::sharedApplication().setDelegate(nullptr);
    }
    QWidget* top() const { return uikitgui::widgetOfWindow(*window); }
    UISplitViewController& split() const {
        return dynamic_cast<UISplitViewController&>(*root->childViewControllers().at(0));
    }
};

TEST(WaylandSession, TheWindowMapsAtTheSessionsScale) {
    if (underCompositor()) {
        ASSERT_EQ(QGuiApplication::platformName().toStdString(), "wayland") << "the compositor's session, no fallback";
    }
    LiveMainWindow w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.top(), 10000)) << "the compositor shows the window";
    const double scale = expectedScale();
    EXPECT_DOUBLE_EQ(w.top()->devicePixelRatioF(), scale);
    EXPECT_DOUBLE_EQ(w.top()->screen()->devicePixelRatio(), scale);
    EXPECT_DOUBLE_EQ(UIScreen::mainScreen().nativeScale(), scale);
    EXPECT_DOUBLE_EQ(UIScreen::mainScreen().scale(), std::ceil(scale - 0.01));
    // The points of the layer are the screen's device pixels over the scale.
    const QSize pixels = w.top()->screen()->geometry().size() * w.top()->screen()->devicePixelRatio();
    EXPECT_NEAR(UIScreen::mainScreen().bounds().size.width, pixels.width() / scale, 1.0);
    EXPECT_NEAR(UIScreen::mainScreen().bounds().size.height, pixels.height() / scale, 1.0);

    // A frame drawn by the window has the window's size in device pixels.
    const QImage frame = w.top()->grab().toImage();
    EXPECT_EQ(frame.size(), w.top()->size() * scale);
}

TEST(WaylandSession, TheIdiomFollowsTheScreensWidthInPoints) {
    LiveMainWindow w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.top(), 10000));
    const double width = UIScreen::mainScreen().bounds().size.width;
    const bool pad = width >= 768;
    EXPECT_EQ(UIDevice::currentDevice().userInterfaceIdiom(),
              pad ? UIUserInterfaceIdiom::Pad : UIUserInterfaceIdiom::Phone)
        << width << " points";
    EXPECT_EQ(w.split().isCollapsed(), !pad) << "one column with push and back on a phone, two on a pad";
}

TEST(WaylandSession, TheScreenFactsComeFromTheScreenTheWindowIsOn) {
    LiveMainWindow w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.top(), 10000));
    const QScreen* screen = w.top()->screen();
    const auto facts = UIScreen::mainScreen().facts();
    ASSERT_TRUE(facts.has_value());
    const double scale = expectedScale();
    EXPECT_EQ(facts->nativeBounds.size.width, std::round(screen->geometry().width() * screen->devicePixelRatio()));
    EXPECT_EQ(facts->nativeBounds.size.height, std::round(screen->geometry().height() * screen->devicePixelRatio()));
    EXPECT_DOUBLE_EQ(facts->nativeScale, scale);
    EXPECT_GT(facts->refreshRate, 0.0);
}

TEST(WaylandSession, TheFirstFrameIsAnnouncedWhateverTheWindowsHeight) {
    // A tall window is covered whole by its children and never paints itself; its first frame counts all the same.
    for (const double height : {600.0, 1000.0}) {
        TestCatalogue catalogue;
        fillStandardCatalogue(catalogue);
        UIKitGuiModuleUseLinked(&uikitgui::moduleTable());
        UIDevice::setSimulatedScreenWidth(360);
        UIApplication::sharedApplication().setDelegate(&catalogue);
        auto storyboard = UIStoryboard::storyboardWithName("Main");
        UIWindow window;
        window.setRemembersGeometry(false);
        window.setSize(CGSizeMake(480, height));
        window.setRootViewController(storyboard->instantiateInitialViewController());
        int frames = 0;
        window.setFirstFrameHandler([&] { ++frames; });
        window.makeKeyAndVisible();
        EXPECT_TRUE(QTest::qWaitFor([&] { return frames > 0; }, 5000)) << height << " points high";
        uikitgui::widgetOfWindow(window)->update();
        processEvents();
        EXPECT_EQ(frames, 1) << "once";
        UIApplication::sharedApplication().setDelegate(nullptr);
        UIDevice::setSimulatedScreenWidth(std::nullopt);
    }
}

} // namespace
