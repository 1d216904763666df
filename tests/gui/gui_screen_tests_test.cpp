// The screen-test menu in a window: its headers, rows and cells; each test covering the whole window in its colour
// (or the pattern) with the bars hidden and the window full screen; a tap or Escape bringing everything back; and
// a menu without a container, which hides nothing.
#include "BasicTestScreens.h"
#include "ResolutionPattern.h"

#include "uikit/UIApplication.h"
#include "uikit/UINavigationController.h"
#include "uikit/UIStoryboard.h"
#include "uikit/UIWindow.h"
#include "uikit/gui/UIKitPrivate.h"

#include <QGuiApplication>
#include <QImage>
#include <QWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <typeinfo>

namespace {

// Loads the "Main" storyboard and instantiates its "screenTests" scene. The result is null when
// the storyboard is missing, because a null pointer is passed to the cast. It is also null when
// the scene is not a ScreenTestsTableViewController, which is why every test asserts it first.
std::shared_ptr<ScreenTestsTableViewController> menuFromLayout() {
    auto storyboard = UIStoryboard::storyboardWithName("Main");
    return std::dynamic_pointer_cast<ScreenTestsTableViewController>(
        storyboard ? storyboard->instantiateViewControllerWithIdentifier("screenTests") : nullptr);
}

// Returns the raw widget behind a view's implementation. Tests click on it and check its
// visibility to see whether a test screen is still shown anywhere.
QWidget* widgetOf(const UIView& view) { return view.impl().widget.data(); }

// A window as the application arranges it: a container holding a navigation stack whose top is the menu.
struct MenuWindow {
    // Members are initialised in declaration order, so the menu exists before the constructor
    // pushes it and the container exists before it embeds the navigation stack.
    std::shared_ptr<ScreenTestsTableViewController> menu = menuFromLayout();
    std::shared_ptr<UINavigationController> navigation;
    std::shared_ptr<UIViewController> container = std::make_shared<UIViewController>();
    UIWindow window;

    // Builds an overview page beneath the menu, so the stack has a page to pop back to. The menu
    // is pushed without animation so it is the top at once. The stack is embedded in a container,
    // and the container's view is where a test screen must appear.
    MenuWindow() {
        auto overview = std::make_shared<UIViewController>();
        overview->setTitle("Tavrin");
        navigation = std::make_shared<UINavigationController>(overview);
        navigation->pushViewController_animated(menu, false);
        container->embedChildViewController(navigation);
        // Geometry is not remembered, so every run opens at the fixed 480x640 size and at position
        // 40,30 instead of a stored one.
        window.setRemembersGeometry(false);
        window.setSize({480, 640});
        window.setRootViewController(container);
        window.makeKeyAndVisible();
        QWidget* top = uikitgui::widgetOfWindow(window);
        top->move(40, 30);
        // The window must be exposed before normalGeometry is recorded, because backWhereItWas
        // compares against this value after each test ends.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(top));
        normalGeometry = top->geometry();
    }
    ~MenuWindow() {
        // The status bar flag belongs to the shared application and outlives this window, so it is
        // shown again here and the next test starts with it visible.
        UIApplication::sharedApplication().setStatusBarHidden_withAnimation(false, UIStatusBarAnimation::None);
    }

    QWidget* top() const { return uikitgui::widgetOfWindow(window); }
    QRect normalGeometry;

    void choose(long section, long row) {
        // Note the order swap: choose takes (section, row), but indexPathForRow_inSection takes
        // the row first. choose(1, 2) therefore selects row 2 of section 1.
        menu->tableView().userSelectedRow(NSIndexPath::indexPathForRow_inSection(row, section));
    }
    // The window's place as the display server has it. A Wayland client neither chooses nor learns where its
    // window is: the widget keeps the position it asked for, the window the one the compositor configured.
    QRect placed() const { return top()->windowHandle()->geometry(); }
    // Polls with QTest::qWaitFor until two things agree with full: whether the placed geometry
    // equals the screen's, and the widget's own full-screen flag. For full == false, the window
    // must both differ from the screen rectangle and not be full screen. It returns false if that
    // never happens before the timeout.
    bool waitForFullScreen(bool full) const {
        return QTest::qWaitFor([&] {
            const QRect screen = top()->screen()->geometry();
            return (placed() == screen) == full && top()->isFullScreen() == full;
        });
    }
    // Where the window is and what state it is in, for a failure's message.
    std::string describe() const {
        // The window state is printed as the integer value of its Qt::WindowStates flags.
        const QRect p = placed(), screen = top()->screen()->geometry();
        return "placed " + std::to_string(p.x()) + "," + std::to_string(p.y()) + " " + std::to_string(p.width()) +
               "x" + std::to_string(p.height()) + " on a screen of " + std::to_string(screen.width()) + "x" +
               std::to_string(screen.height()) + ", states " + std::to_string(int(top()->windowState()));
    }
    bool backWhereItWas() const {
        // On Wayland the position cannot be compared, as explained at placed(), so only the
        // 480x640 size counts. Elsewhere the whole rectangle, position included, must match.
        if (QGuiApplication::platformName() == "wayland") return top()->size() == normalGeometry.size();
        return top()->geometry() == normalGeometry;
    }
    QImage grab() const {
        // Pending events are processed first so the grab shows the latest paint. The conversion
        // gives the same pixel format that expectedPattern draws in, so the two images can be
        // compared with ==.
        QCoreApplication::processEvents();
        return top()->grab().toImage().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    }
};

TEST(ScreenTestsMenuTest, HeadersRowsTitlesAndDetailLines) {
    MenuWindow w;
    ASSERT_NE(w.menu, nullptr) << "the layout's scene screenTests makes the menu";
    UITableView& table = w.menu->tableView();
    // The table must already have its data when it comes from the storyboard, before any scrolling
    // or layout asks for it.
    ASSERT_TRUE(table.hasLoadedData());

    struct Row {
        std::string header, title, detail;
        // The defaulted equality compares all three strings, so one EXPECT_EQ per row reports any
        // field that differs.
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> rows;
    for (long section = 0; section < table.numberOfSections(); ++section) {
        for (long row = 0; row < table.numberOfRowsInSection(section); ++row) {
            const auto cell = table.cellForRowAtIndexPath({section, row});
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->reuseIdentifier(), "TestCell");
            EXPECT_EQ(cell->style(), UITableViewCellStyle::Subtitle);
            // A section without a header title is recorded as "(none)", so a missing header can be
            // told apart from an empty one.
            rows.push_back({table.headerTitleForSection(section).value_or("(none)"), cell->textLabel().text,
                            cell->detailTextLabel().text});
        }
    }
    const std::vector<Row> expected{
        {"Resolution", "Resolution Test", "View grid to show maximum resolution of the screen"},
        {"Color", "Red Color Test", "View full screen solid red color"},
        {"Color", "Green Color Test", "View full screen solid green color"},
        {"Color", "Blue Color Test", "View full screen solid blue color"},
        {"Color", "Gray Color Test", "View full screen solid 50% gray color"},
        {"Color", "White Color Test", "View full screen solid white color"},
        {"Color", "Black Color Test", "View full screen solid black color"},
        {"Hardware Tests", "Touch Grid Test", "Touch every cell of a grid over the whole screen"},
        {"Hardware Tests", "Multitouch Test", "Count the points the screen reports at once"},
        {"Hardware Tests", "Buttons Test", "Press volume up, volume down and power"},
        {"Hardware Tests", "Vibration Test", "Feel the vibrator buzz"},
        {"Hardware Tests", "Speaker and Microphone Test", "Play a tone and hear it back"},
        {"Hardware Tests", "Proximity Sensor Test", "Cover the proximity sensor"},
        {"Hardware Tests", "Ambient Light Sensor Test", "Cover the ambient light sensor"},
        {"Hardware Tests", "Position Fix Test", "Time to the first position fix"},
        {"Hardware Tests", "Send Results with Mailed Reports", "The maker receives the results only when checked"},
    };
    // The size is checked on its own and the loop stops at the shorter list. A missing or extra
    // row is then reported without indexing past either vector.
    EXPECT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < std::min(rows.size(), expected.size()); ++i) {
        EXPECT_EQ(rows[i], expected[i]) << "row " << i << ": " << rows[i].header << " / " << rows[i].title << " / "
                                        << rows[i].detail;
    }

    // Outside the table: no rows, an empty header, and a cell as it was dequeued.
    EXPECT_EQ(w.menu->tableView_numberOfRowsInSection(table, 3), 0);
    EXPECT_EQ(w.menu->tableView_numberOfRowsInSection(table, -1), 0);
    EXPECT_EQ(w.menu->tableView_titleForHeaderInSection(table, 3), std::optional<std::string>(""));
    // Section 1 has six rows, numbered 0 to 5 (Red to Black), so {1, 6} lies just past its end.
    const auto outside = w.menu->tableView_cellForRowAtIndexPath(table, {1, 6});
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(outside->textLabel().text, "");
    EXPECT_EQ(outside->detailTextLabel().text, "");

    // The rendered menu is saved only when TAVRIN_RENDER_DIR names a folder. Otherwise nothing is
    // written.
    if (const char* folder = std::getenv("TAVRIN_RENDER_DIR"))
        w.grab().save(QString(folder) + "/screen-tests-menu.png");
}

// Draws what the resolution test should show on a view of the window's size, through the bitmap context.
QImage expectedPattern(QSize points, qreal scale) {
    // QSize times a real factor rounds each side. For example, 480x640 points at scale 2 gives
    // 960x1280 pixels.
    const QSize pixels = points * scale;
    QImage image(pixels, QImage::Format_RGBA8888_Premultiplied);
    // The bitmap context draws straight into the QImage's buffer, using its bytes per line as the
    // stride. Premultiplied alpha last matches the RGBA8888 premultiplied byte order, so no
    // conversion is needed afterwards.
    auto context = CGBitmapContextCreate(image.bits(), pixels.width(), pixels.height(), 8, image.bytesPerLine(),
                                         CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedLast);
    // The CTM is scaled so the white fill and the pattern are given in points and land on device
    // pixels.
    CGContextScaleCTM(context.get(), scale, scale);
    const CGFloat white[] = {1, 1, 1, 1};
    CGContextSetFillColorWithColor(context.get(), CGColorCreate(CGColorSpaceCreateDeviceRGB(), white));
    // The view is filled white first, so pixels the pattern leaves alone are white in the expected
    // image.
    CGContextFillRect(context.get(), CGRectMake(0, 0, points.width(), points.height()));
    ResolutionPatternDraw(ResolutionPatternMake(points.width(), points.height(), scale), context.get());
    return image;
}

TEST(ScreenTestsMenuTest, EachTestCoversTheWholeWindowAndATapRestoresEverything) {
    struct Case {
        long section, row;
        const std::type_info& view;
        QColor color; // invalid: the resolution pattern
    } cases[] = {
        {0, 0, typeid(ResolutionScreen), QColor()},
        {1, 0, typeid(RedFillColor), QColor(255, 0, 0)},
        {1, 1, typeid(GreenFillColor), QColor(0, 255, 0)},
        {1, 2, typeid(BlueFillColor), QColor(0, 0, 255)},
        {1, 3, typeid(GrayFillColor), QColor(128, 128, 128)},
        {1, 4, typeid(WhiteFillColor), QColor(255, 255, 255)},
        {1, 5, typeid(BlackFillColor), QColor(0, 0, 0)},
        {1, 0, typeid(RedFillColor), QColor(255, 0, 0)}, // the same test again
    };
    MenuWindow w;
    ASSERT_NE(w.menu, nullptr);
    // The menu holds a test screen even before any choice: a plain, empty view that is in no view
    // hierarchy.
    const auto first = w.menu->TestScreen;
    EXPECT_EQ(typeid(*first), typeid(UIView)) << "an empty plain view before any test";
    EXPECT_EQ(first->superview(), nullptr);

    for (const auto& c : cases) {
        const std::string name = c.view.name();
        const auto previous = w.menu->TestScreen;
        w.choose(c.section, c.row);
        const auto shown = w.menu->TestScreen;
        // Comparing with the previous view shows that every choice creates a new view. This
        // includes the last case, which repeats the red test.
        ASSERT_NE(shown, previous) << name << ": each choice makes a new view";
        EXPECT_EQ(typeid(*shown), c.view);
        // The test view's superview is the container's view, not the menu's, so it lies above the
        // navigation stack and its bar.
        EXPECT_EQ(shown->superview(), &w.container->view()) << name << ": above the navigation stack";
        EXPECT_TRUE(w.navigation->isNavigationBarHidden()) << name;
        EXPECT_TRUE(UIApplication::sharedApplication().isStatusBarHidden()) << name;
        // This is an assertion, not an expectation, because the pixel checks below only make sense
        // once the window covers its screen.
        ASSERT_TRUE(w.waitForFullScreen(true)) << name << ": the window covers its screen; " << w.describe();
        EXPECT_EQ(w.menu->tableView().indexPathForSelectedRow(),
                  std::optional(NSIndexPath::indexPathForRow_inSection(c.row, c.section)))
            << name << ": the row stays selected";

        // Only when QT_SCALE_FACTOR is set is the device pixel ratio checked against it, for
        // example 2 for "2".
        if (const char* factor = std::getenv("QT_SCALE_FACTOR")) {
            EXPECT_EQ(w.top()->devicePixelRatioF(), std::atof(factor)) << name << ": drawn at the chosen scale";
        }
        const QImage image = w.grab();
        // The grab is in device pixels, so its size is the widget's size times the ratio. For
        // example, 480x640 at 1.5 gives 720x960.
        ASSERT_EQ(image.size(), w.top()->size() * w.top()->devicePixelRatioF());
        if (c.color.isValid()) {
            const QRgb expected = c.color.rgba();
            // Every pixel is counted rather than stopping at the first wrong one, so the message
            // tells how much of the window is off.
            long wrong = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) wrong += image.pixel(x, y) != expected;
            EXPECT_EQ(wrong, 0) << name << ": pixels of another colour in the window";
        } else {
            // The pattern is drawn at the window's own point size and ratio, then compared whole,
            // size, format and every pixel included.
            const QImage expected = expectedPattern(w.top()->size(), w.top()->devicePixelRatioF());
            EXPECT_TRUE(image == expected) << name << ": the window shows the pattern, pixel for pixel";
            if (const char* folder = std::getenv("TAVRIN_RENDER_DIR"))
                image.save(QString(folder) + "/resolution-test.png");
        }

        // A left click at 200,300 in the test view's widget stands for the user's tap that ends
        // the test.
        QTest::mouseClick(widgetOf(*shown), Qt::LeftButton, {}, QPoint(200, 300));
        EXPECT_EQ(shown->superview(), nullptr) << name << ": the tap removes the test";
        EXPECT_FALSE(widgetOf(*shown)->isVisible()) << name << ": and it shows nowhere else";
        // The menu still refers to the removed view until the next choice. That is what the next
        // iteration's comparison against previous relies on.
        EXPECT_EQ(w.menu->TestScreen, shown) << name << ": and keeps it until the next";
        EXPECT_FALSE(w.navigation->isNavigationBarHidden()) << name;
        EXPECT_FALSE(UIApplication::sharedApplication().isStatusBarHidden()) << name;
        ASSERT_TRUE(w.waitForFullScreen(false)) << name;
        // The window leaves full screen asynchronously, so its return to normalGeometry is polled
        // rather than checked once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.backWhereItWas(); })) << name << ": the window is back where it was";
    }
}

TEST(ScreenTestsMenuTest, EscapeAndLeavingTheMenuEndTheTest) {
    MenuWindow w;
    ASSERT_NE(w.menu, nullptr);
    // The window is activated so the key clicks below reach it.
    w.top()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.top()));

    w.choose(1, 2);
    ASSERT_NE(w.menu->TestScreen->superview(), nullptr);
    QTest::keyClick(w.top(), Qt::Key_Escape);
    EXPECT_EQ(w.menu->TestScreen->superview(), nullptr) << "Escape brings the menu back";
    EXPECT_FALSE(w.navigation->isNavigationBarHidden());
    EXPECT_FALSE(UIApplication::sharedApplication().isStatusBarHidden());

    QTest::keyClick(w.top(), Qt::Key_Escape);
    // With no test showing, Escape must neither pop the menu nor change the stack.
    EXPECT_EQ(w.navigation->topViewController(), w.menu.get()) << "Escape on the menu itself does nothing";

    // The window's back keys can pop the menu while a test shows; the test goes with it.
    w.choose(0, 0);
    const auto shown = w.menu->TestScreen;
    ASSERT_NE(shown->superview(), nullptr);
    // goBack pops the menu while the resolution test is showing. The test view must leave the
    // container along with it, and the bars and window must come back.
    EXPECT_TRUE(w.window.goBack());
    EXPECT_NE(w.navigation->topViewController(), w.menu.get());
    EXPECT_EQ(shown->superview(), nullptr);
    EXPECT_FALSE(w.navigation->isNavigationBarHidden());
    EXPECT_FALSE(UIApplication::sharedApplication().isStatusBarHidden());
    EXPECT_TRUE(w.waitForFullScreen(false));
}

TEST(ScreenTestsMenuTest, WithoutAContainerNothingIsHidden) {
    // The menu alone in the window, then inside a navigation stack that nothing holds.
    for (const bool inNavigation : {false, true}) {
        // Each pass builds a fresh menu and window, so the state of the first pass cannot affect
        // the second.
        auto menu = menuFromLayout();
        ASSERT_NE(menu, nullptr);
        std::shared_ptr<UINavigationController> navigation;
        UIWindow window;
        window.setRemembersGeometry(false);
        window.setSize({400, 500});
        if (inNavigation) {
            navigation = std::make_shared<UINavigationController>(menu);
            window.setRootViewController(navigation);
        } else {
            window.setRootViewController(menu);
        }
        window.makeKeyAndVisible();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(uikitgui::widgetOfWindow(window)));

        // Row 2 of section 1 is the blue test. With no container above the menu, the view is
        // created but placed nowhere, and the status bar, full screen and navigation bar stay as
        // they were.
        menu->tableView().userSelectedRow(NSIndexPath::indexPathForRow_inSection(2, 1));
        EXPECT_EQ(typeid(*menu->TestScreen), typeid(BlueFillColor)) << inNavigation;
        EXPECT_EQ(menu->TestScreen->superview(), nullptr) << inNavigation;
        EXPECT_FALSE(UIApplication::sharedApplication().isStatusBarHidden()) << inNavigation;
        EXPECT_FALSE(uikitgui::widgetOfWindow(window)->isFullScreen()) << inNavigation;
        if (navigation) {
            EXPECT_FALSE(navigation->isNavigationBarHidden());
        }
    }
}

} // namespace
