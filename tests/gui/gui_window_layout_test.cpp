// The main window's layout as a desktop or phone user meets it: where each screen of the overview opens at either
// idiom, the columns folding and unfolding while the window is resized, the smallest window, the overview keeping
// its place, the focused list's accent, the keyboard (Enter, Ctrl+W, Ctrl+Q), the information bar under a screen
// test, the remembered geometry, and the names the desktop groups the window by.
#include "ScreensTestSupport.h"

#include "BasicTestScreens.h"
#include "TestSupport.h"

#include "foundation/NSBundle.h"
#include "foundation/Settings.h"
#include "uikit/UIApplication.h"
#include "uikit/gui/TableWidget.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSplitter>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace {

using namespace screenstest;

// The top-level Qt widget behind the main window; sizes, positions and activation are checked
// against it.
QWidget* windowWidget(const MainWindow& main) { return uikitgui::widgetOfWindow(*main.window); }
// May be null, so callers assert on it before use.
QWidget* widgetOf(UIViewController& controller) { return controller.view().impl().widget.data(); }

// The screen the user looks at beside the overview (two columns) or instead of it (one column).
UIViewController* shownScreen(const MainWindow& main) {
    // Folded, the screen on top of the overview's stack is the one shown, which is the overview
    // itself when nothing is pushed.
    if (main.split().isCollapsed()) return main.primaryNav().topViewController();
    // Unfolded with no second controller, nothing stands beside the overview.
    if (main.split().viewControllers().size() < 2) return nullptr;
    // The second column is expected to be a navigation controller; anything else counts as nothing
    // shown.
    auto* nav = dynamic_cast<UINavigationController*>(main.split().viewControllers()[1].get());
    return nav ? nav->topViewController() : nullptr;
}

// Names a screen by the class its storyboard scene declares, so failures read as class names.
// "(nothing)" means no screen, and "(made in code)" means its identifier matches no scene.
std::string classOf(const MainWindow& main, const UIViewController* screen) {
    if (!screen) return "(nothing)";
    const auto* scene = main.storyboard->document().scene(screen->storyboardIdentifier());
    return scene ? scene->className : "(made in code)";
}

// Two rounds of events: work posted while the first round handles the resize, such as folding or
// unfolding the columns, is delivered by the second.
void resizeWindow(MainWindow& main, double width, double height) {
    main.window->setSize(CGSizeMake(width, height));
    processEvents();
    processEvents();
}

// Returns false if the window does not become active in time; the tests assert on it because focus
// and keyboard input need an active window.
bool activate(QWidget* window) {
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// The colour a list draws a row's background in, away from its texts and image.
QColor rowBackground(UITableView& table, NSIndexPath path) {
    auto& tree = treeOf(table);
    const QRect row = tree.visualRect(modelIndex(table, path));
    const QImage image = tree.viewport()->grab().toImage();
    const QPoint spot(row.left() + 4, row.top() + 3);
    const double ratio = image.devicePixelRatio();
    return image.pixelColor(QPoint(static_cast<int>(spot.x() * ratio), static_cast<int>(spot.y() * ratio)));
}

// One overview row: a name for the trace, its section and row, the storyboard class it opens and
// that screen's title, which can differ from the row's name.
struct OpenRow {
    const char* name;
    NSIndexPath path;
    const char* className;
    const char* title;
};

const OpenRow kOpenRows[] = {
    {"Device", {0, 0}, "DetailTableViewController", "Device"},
    {"Display", {0, 3}, "DetailTableViewController", "Display"},
    {"Sensor Information", {1, 0}, "SensorTableViewController", "Sensor Information"},
    {"Screen Tests", {1, 1}, "ScreenTestsTableViewController", "Screen Tests"},
    {"Send Report", {2, 0}, "ReportViewController", "Report"},
    {"About", {3, 0}, "DetailTableViewController", "Support & About"},
};

// The pad window never goes back, because each click replaces the page beside the overview. The
// phone window goes back after each row so the next click comes from the overview.
TEST(WindowLayout, EachRowOpensItsScreenBesideTheOverviewAtThePadIdiomAndInsteadOfItAtThePhoneIdiom) {
    for (const auto idiom : {UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone}) {
        const bool pad = idiom == UIUserInterfaceIdiom::Pad;
        TestCatalogue catalogue;
        fillStandardCatalogue(catalogue);
        MainWindow main(catalogue, idiom);
        // A pad-idiom window starts with two columns and a phone-idiom one folded.
        EXPECT_EQ(main.split().isCollapsed(), !pad);
        for (const auto& row : kOpenRows) {
            SCOPED_TRACE(std::string(pad ? "pad, " : "phone, ") + row.name);
            clickRow(main.master().tableView(), row.path);
            UIViewController* screen = shownScreen(main);
            ASSERT_NE(screen, nullptr);
            EXPECT_EQ(classOf(main, screen), row.className);
            EXPECT_EQ(screen->title(), row.title);
            QWidget* widget = widgetOf(*screen);
            ASSERT_NE(widget, nullptr);
            EXPECT_TRUE(widget->isVisible());
            if (pad) {
                // Beside the overview, which stays alone in its column and shows which row is open.
                EXPECT_EQ(main.primaryNav().viewControllers().size(), 1u);
                EXPECT_EQ(main.master().tableView().indexPathForSelectedRow(), row.path);
                EXPECT_TRUE(widgetOf(main.master())->isVisible());
                // 1024 − 330 = 694 points: wider than the overview's column could ever be.
                EXPECT_GE(widget->width(), 1024 - 330) << "the wide column, not the overview's";
                // The page starts at least 300 points into the window, to the right of the
                // overview.
                EXPECT_GE(widget->mapTo(windowWidget(main), QPoint(0, 0)).x(), 300);
            } else {
                // Folded, the page is pushed over the overview: exactly two controllers on the
                // stack.
                ASSERT_EQ(main.primaryNav().viewControllers().size(), 2u);
                EXPECT_EQ(widget->width(), windowWidget(main)->width());
                EXPECT_FALSE(widgetOf(main.master())->isVisible());
                // True means there was a page to pop; the events that follow finish the pop before
                // the next click.
                EXPECT_TRUE(main.window->goBack());
                processEvents();
            }
        }
    }
}

TEST(WindowLayout, TheColumnsFoldBelow768PointsAndUnfoldAboveWhileTheWindowIsResized) {
    TestCatalogue catalogue;
    fillStandardCatalogue(catalogue);
    MainWindow main(catalogue, UIUserInterfaceIdiom::Pad);
    // Opens Display, section 0, row 3, beside the overview.
    clickRow(main.master().tableView(), {0, 3});
    ASSERT_EQ(shownScreen(main)->title(), "Display");

    // Narrower: one column, the open page on the overview's stack with a way back.
    resizeWindow(main, 700, 700);
    // 700 points is under the 768-point limit, so the window folds.
    ASSERT_TRUE(main.split().isCollapsed());
    // Folding moves the open page onto the overview's stack.
    ASSERT_EQ(main.primaryNav().viewControllers().size(), 2u);
    EXPECT_EQ(main.primaryNav().topViewController()->title(), "Display");
    EXPECT_EQ(widgetOf(*main.primaryNav().topViewController())->width(), windowWidget(main)->width());

    // Wider again: two columns, the page beside the overview, its row still selected.
    resizeWindow(main, 1000, 700);
    ASSERT_FALSE(main.split().isCollapsed());
    EXPECT_EQ(main.primaryNav().viewControllers().size(), 1u);
    ASSERT_NE(shownScreen(main), nullptr);
    EXPECT_EQ(shownScreen(main)->title(), "Display");
    EXPECT_EQ(main.master().tableView().indexPathForSelectedRow(), (NSIndexPath{0, 3}));
    EXPECT_TRUE(widgetOf(main.master())->isVisible());
    // At 1000 points, the page gets at least 600 of them.
    EXPECT_GE(widgetOf(*shownScreen(main))->width(), 600);

    // Back to the overview in one column, then wide: the first page fills the empty column.
    resizeWindow(main, 500, 700);
    ASSERT_TRUE(main.split().isCollapsed());
    // Pops Display, leaving the overview alone, so the detail column is empty on unfolding.
    EXPECT_TRUE(main.window->goBack());
    processEvents();
    EXPECT_EQ(main.primaryNav().viewControllers().size(), 1u);
    resizeWindow(main, 900, 700);
    ASSERT_FALSE(main.split().isCollapsed());
    ASSERT_NE(shownScreen(main), nullptr);
    // Unfolding with nothing open fills the column with the first row's page.
    EXPECT_EQ(shownScreen(main)->title(), "Device");

    // The limit itself: 767 folds, 768 unfolds; a screen opened meanwhile comes along.
    resizeWindow(main, 767, 700);
    EXPECT_TRUE(main.split().isCollapsed());
    // Folding at 767 pushed Device back over the overview; popping it makes the next click come
    // from the overview.
    EXPECT_TRUE(main.window->goBack());
    processEvents();
    clickRow(main.master().tableView(), {2, 0});
    EXPECT_EQ(classOf(main, main.primaryNav().topViewController()), "ReportViewController");
    // 768 is the first width with two columns; the Report page pushed while folded moves beside
    // the overview.
    resizeWindow(main, 768, 700);
    EXPECT_FALSE(main.split().isCollapsed());
    EXPECT_EQ(classOf(main, shownScreen(main)), "ReportViewController");
    EXPECT_EQ(main.primaryNav().viewControllers().size(), 1u);
}

TEST(WindowLayout, APhoneIdiomWindowStartsInOneColumnAndAPadWindowNarrowerThan768Too) {
    for (const auto& [idiom, width] :
         {std::pair{UIUserInterfaceIdiom::Phone, 360.0}, std::pair{UIUserInterfaceIdiom::Pad, 600.0}}) {
        // The idiom follows the simulated screen width: 1024 points gives a pad and 360 a phone.
        UIDevice::setSimulatedScreenWidth(idiom == UIUserInterfaceIdiom::Pad ? 1024 : 360);
        TestCatalogue catalogue;
        fillStandardCatalogue(catalogue);
        UIApplication::sharedApplication().setDelegate(&catalogue);
        auto storyboard = UIStoryboard::storyboardWithName("Main");
        auto root = storyboard->instantiateInitialViewController();
        UIWindow window;
        window.setRemembersGeometry(false);
        window.setSize(CGSizeMake(width, 600));
        window.setRootViewController(root);
        window.makeKeyAndVisible();
        processEvents();
        // The split view is the root's first child, and its first controller is the overview's
        // navigation controller.
        auto& split = dynamic_cast<UISplitViewController&>(*root->childViewControllers().at(0));
        auto& nav = dynamic_cast<UINavigationController&>(*split.viewControllers().at(0));
        EXPECT_TRUE(split.isCollapsed()) << width;
        // Unlike unfolding, a folded start pushes no first page.
        EXPECT_EQ(nav.viewControllers().size(), 1u) << "the overview, with no page pushed over it, at " << width;
        // Because the checks above are EXPECTs, a failing check still reaches these resets, which
        // keep the delegate and simulated width from leaking into later tests.
        UIApplication::sharedApplication().setDelegate(nullptr);
        UIDevice::setSimulatedScreenWidth(std::nullopt);
    }
}

TEST(WindowLayout, TheWindowKeepsAUsableMinimumSizeAndTheDetailColumnItsWidth) {
    TestCatalogue catalogue;
    fillStandardCatalogue(catalogue);
    MainWindow main(catalogue, UIUserInterfaceIdiom::Pad);
    QWidget* top = windowWidget(main);
    // 320 by 320 points is the smallest the window allows.
    EXPECT_EQ(top->minimumSize(), QSize(320, 320));

    // Asking for 300 by 300 is clamped to the minimum, which is also narrow enough to fold.
    resizeWindow(main, 300, 300);
    EXPECT_GE(top->width(), 320);
    EXPECT_GE(top->height(), 320);
    EXPECT_TRUE(main.split().isCollapsed());
    // Whatever shows fills the window's width: no column squeezed beside another.
    UIViewController* screen = shownScreen(main);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(widgetOf(*screen)->width(), top->width());

    // Two columns: the divider dragged all the way right leaves the detail column its minimum.
    resizeWindow(main, 800, 600);
    ASSERT_FALSE(main.split().isCollapsed());
    // The splitter named "splitView" holds the overview and the detail column.
    auto* splitter = top->findChild<QSplitter*>("splitView");
    ASSERT_NE(splitter, nullptr);
    ASSERT_EQ(splitter->count(), 2);
    // 780 + 20 = 800 asks for a 20-point detail column; the splitter must hold it at 320 and the
    // overview at 240.
    splitter->setSizes({780, 20});
    processEvents();
    EXPECT_GE(splitter->sizes().at(1), 320);
    EXPECT_GE(splitter->sizes().at(0), 240);
}

TEST(WindowLayout, TheOverviewKeepsItsScrollPositionWhenScreensOpenAndClose) {
    const struct {
        const char* name;
        UIUserInterfaceIdiom idiom;
        double width;
    } windows[] = {
        {"pad, two columns", UIUserInterfaceIdiom::Pad, 1024},
        {"pad, one column", UIUserInterfaceIdiom::Pad, 700},
        {"phone", UIUserInterfaceIdiom::Phone, 360},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        TestCatalogue catalogue;
        fillStandardCatalogue(catalogue);
        MainWindow main(catalogue, w.idiom);
        // Only 400 points high, so the overview has to scroll.
        resizeWindow(main, w.width, 400);
        // Folded, the first page that stood beside the overview is on top of it.
        if (main.split().isCollapsed() && main.primaryNav().viewControllers().size() > 1) {
            EXPECT_TRUE(main.window->goBack());
            processEvents();
        }
        auto& table = main.master().tableView();
        auto& tree = treeOf(table);
        auto* bar = tree.verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0) << "the overview scrolls in a window this low";
        // Each row is opened from the bottom of the overview's range, where a jump to the top
        // would show.
        for (const NSIndexPath path : {NSIndexPath{1, 1}, NSIndexPath{2, 0}, NSIndexPath{3, 0}}) {
            bar->setValue(bar->maximum());
            // The value read back is the one actually reached after scrolling to the maximum.
            const int scrolled = bar->value();
            clickRow(table, path);
            // Kept, unless the list's own range shrank below it meanwhile (a bar or a row changing height).
            EXPECT_EQ(bar->value(), std::min(scrolled, bar->maximum())) << path.section << "/" << path.row << " opened";
            // Folded, the page covers the overview and is popped. Unfolded, the overview stays and
            // marks the row.
            if (main.split().isCollapsed()) {
                EXPECT_TRUE(main.window->goBack());
                processEvents();
                EXPECT_EQ(main.primaryNav().viewControllers().size(), 1u) << "back shows the overview, no page";
            } else {
                EXPECT_EQ(table.indexPathForSelectedRow(), path);
            }
            EXPECT_EQ(bar->value(), std::min(scrolled, bar->maximum()))
                << path.section << "/" << path.row << " and back";
        }
        // Only the pad window at 700 points is still folded here.
        if (w.idiom == UIUserInterfaceIdiom::Pad && main.split().isCollapsed()) {
            // Unfolding puts the first page beside the overview without scrolling the overview to its row.
            bar->setValue(bar->maximum());
            const int scrolled = bar->value();
            // Unfolding to 1024 brings Device beside the overview, and the scroll position must
            // not move at all.
            resizeWindow(main, 1024, 400);
            ASSERT_FALSE(main.split().isCollapsed());
            ASSERT_NE(main.detail(), nullptr);
            EXPECT_EQ(main.detail()->title(), "Device");
            EXPECT_EQ(bar->value(), scrolled) << "unfolded";
        }
    }
}

TEST(WindowLayout, TheFocusedListDrawsItsSelectionInTheAccentColourTheOtherInAMutedOne) {
    TestCatalogue catalogue;
    fillStandardCatalogue(catalogue);
    MainWindow main(catalogue, UIUserInterfaceIdiom::Pad);
    // Focus only moves within the active window; without activation, setFocus would not make the
    // list the focus widget.
    ASSERT_TRUE(activate(windowWidget(main)));
    auto& overview = main.master().tableView();
    clickRow(overview, {0, 3});
    // The Display row opens a DetailTableViewController.
    auto* page = dynamic_cast<DetailTableViewController*>(shownScreen(main));
    ASSERT_NE(page, nullptr);
    // Both lists now have a selected row, so each can be drawn focused or unfocused.
    page->tableView().selectRowAtIndexPath_animated_scrollPosition(NSIndexPath{0, 0}, false,
                                                                   UITableViewScrollPosition::None);

    const QPalette palette = treeOf(overview).palette();
    const QColor accent = palette.color(QPalette::Highlight);
    // The muted colour is derived from the same palette as the accent.
    const QColor muted = uikitgui::TableWidget::mutedSelectionColor(palette);
    // If the two colours matched, or muted matched the background, the pixel checks could pass
    // without telling focused from unfocused.
    ASSERT_NE(accent.rgb(), muted.rgb());
    ASSERT_NE(muted.rgb(), palette.color(QPalette::Base).rgb()) << "a muted selection still shows";

    treeOf(overview).setFocus(Qt::MouseFocusReason);
    processEvents();
    // On failure, names the widget that has focus and whether any window is active.
    ASSERT_EQ(QApplication::focusWidget(), &treeOf(overview))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing")
        << " active: " << (QApplication::activeWindow() ? "yes" : "no");
    EXPECT_EQ(rowBackground(overview, {0, 3}).rgb(), accent.rgb());
    EXPECT_EQ(rowBackground(page->tableView(), {0, 0}).rgb(), muted.rgb());

    // Moving focus to the page swaps the two colours.
    treeOf(page->tableView()).setFocus(Qt::TabFocusReason);
    processEvents();
    EXPECT_EQ(rowBackground(overview, {0, 3}).rgb(), muted.rgb());
    EXPECT_EQ(rowBackground(page->tableView(), {0, 0}).rgb(), accent.rgb());
}

TEST(WindowLayout, EnterOpensTheCurrentRowAlsoRightAfterAScreenWasOpenedFromTheKeyboard) {
    for (const auto idiom : {UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone}) {
        SCOPED_TRACE(idiom == UIUserInterfaceIdiom::Pad ? "pad" : "phone");
        TestCatalogue catalogue;
        fillStandardCatalogue(catalogue);
        MainWindow main(catalogue, idiom);
        QWidget* top = windowWidget(main);
        ASSERT_TRUE(activate(top));
        auto& overview = treeOf(main.master().tableView());
        overview.setFocus(Qt::TabFocusReason);
        // Sensor Information is the current row; Down moves to Screen Tests and Enter opens it.
        overview.setCurrentIndex(modelIndex(main.master().tableView(), {1, 0}));
        // Keys go to the focus widget, as they would from the keyboard.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        processEvents();
        auto* menu = dynamic_cast<ScreenTestsTableViewController*>(shownScreen(main));
        ASSERT_NE(menu, nullptr) << classOf(main, shownScreen(main));
        // The menu has the keyboard, its first test under the cursor: Enter starts it without another key.
        EXPECT_EQ(QApplication::focusWidget(), &treeOf(menu->tableView()));
        // The first test under the cursor starts and hides the status bar while it runs.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        processEvents();
        EXPECT_NE(menu->TestScreen->superview(), nullptr) << "the resolution test runs";
        EXPECT_TRUE(UIApplication::sharedApplication().isStatusBarHidden());
        // Escape sent to the window ends the test and brings the status bar back.
        QTest::keyClick(top, Qt::Key_Escape);
        processEvents();
        EXPECT_EQ(menu->TestScreen->superview(), nullptr);
        EXPECT_FALSE(UIApplication::sharedApplication().isStatusBarHidden());
        // Arrows and Enter go on working in the menu.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        processEvents();
        EXPECT_NE(menu->TestScreen->superview(), nullptr) << "the red test runs";
        QTest::keyClick(top, Qt::Key_Escape);
        processEvents();
    }
}

TEST(WindowLayout, CtrlWClosesTheWindow) {
    TestCatalogue catalogue;
    fillStandardCatalogue(catalogue);
    MainWindow main(catalogue, UIUserInterfaceIdiom::Pad);
    QWidget* top = windowWidget(main);
    ASSERT_TRUE(activate(top));
    // Falls back to the window itself when no widget has focus.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : top, Qt::Key_W, Qt::ControlModifier);
    processEvents();
    EXPECT_FALSE(top->isVisible());
}

TEST(WindowLayout, CtrlQClosesEveryWindowAndEndsTheEventLoop) {
    TestCatalogue catalogue;
    fillStandardCatalogue(catalogue);
    MainWindow main(catalogue, UIUserInterfaceIdiom::Phone);
    QWidget* top = windowWidget(main);
    ASSERT_TRUE(activate(top));
    bool timedOut = false;
    // Sent from a zero-delay timer so the key arrives only after exec below is running, since
    // quitting needs a running event loop.
    QTimer::singleShot(0, top, [top] {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : top, Qt::Key_Q,
                        Qt::ControlModifier);
    });
    QTimer guard;
    guard.setSingleShot(true);
    // Ends the loop with status 3 after five seconds, so a missing quit fails the test instead of
    // hanging it.
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::exit(3);
    });
    guard.start(5000);
    const int status = QApplication::exec();
    EXPECT_FALSE(timedOut) << "Ctrl+Q did not end the event loop";
    // Quitting by Ctrl+Q ends the loop with status 0, unlike the guard's 3.
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(top->isVisible());
}

// Screen tests in the window: the information bar waits out of sight, and full screen is never remembered.
class ScreenTestWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // No geometry remembered by an earlier test reaches this one.
        std::filesystem::remove(geometryFile());
        fillStandardCatalogue(catalogue);
    }
    void TearDown() override {
        // A test that ends during a screen test could otherwise leave the status bar hidden for
        // later tests.
        UIApplication::sharedApplication().setStatusBarHidden_withAnimation(false, UIStatusBarAnimation::None);
    }
    static std::filesystem::path geometryFile() { return Settings::userConfigDirectory() / "Window.json"; }

    // Opens Screen Tests, section 1, row 1; null if another screen shows.
    ScreenTestsTableViewController* openMenu(MainWindow& main) {
        clickRow(main.master().tableView(), {1, 1});
        return dynamic_cast<ScreenTestsTableViewController*>(shownScreen(main));
    }
    // Both the full-screen flag and the geometry must agree with the expected state, so leaving
    // full screen also waits for the window to stop covering the screen.
    static bool waitForFullScreen(QWidget* top, bool full) {
        return QTest::qWaitFor(
            [&] { return top->isFullScreen() == full && (top->geometry() == top->screen()->geometry()) == full; });
    }

    TestCatalogue catalogue;
};

TEST_F(ScreenTestWindow, TheInformationBarHidesWhileATestRunsAndComesBackAfter) {
    for (const auto idiom : {UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone}) {
        MainWindow main(catalogue, idiom);
        QWidget* top = windowWidget(main);
        main.window->showInformationBar("Do you like Tavrin?", "Rate Tavrin", [] {});
        ASSERT_TRUE(main.window->isInformationBarVisible());
        auto* menu = openMenu(main);
        ASSERT_NE(menu, nullptr);
        // Choosing this menu row starts a test, which makes the window full screen.
        menu->tableView().userSelectedRow({1, 0});
        ASSERT_TRUE(waitForFullScreen(top, true));
        EXPECT_FALSE(main.window->isInformationBarVisible());
        EXPECT_FALSE(top->findChild<QWidget*>("informationBar")->isVisible());
        // Asked for again during the test, it still waits.
        main.window->showInformationBar("Do you like Tavrin?", "Rate Tavrin", [] {});
        EXPECT_FALSE(main.window->isInformationBarVisible());
        QTest::keyClick(top, Qt::Key_Escape);
        ASSERT_TRUE(waitForFullScreen(top, false));
        EXPECT_TRUE(main.window->isInformationBarVisible());
        EXPECT_TRUE(top->findChild<QWidget*>("informationBar")->isVisible());
    }
}

TEST_F(ScreenTestWindow, ClosingTheWindowDuringATestRemembersThePlaceBeforeIt) {
    QRect before;
    {
        MainWindow main(catalogue, UIUserInterfaceIdiom::Pad);
        main.window->setRemembersGeometry(true);
        QWidget* top = windowWidget(main);
        // 780 points is at least 768, so two columns, and the window is smaller than the screen.
        top->setGeometry(10, 20, 780, 520); // smaller than the screen, and two columns
        processEvents();
        before = top->geometry();
        auto* menu = openMenu(main);
        ASSERT_NE(menu, nullptr);
        menu->tableView().userSelectedRow({0, 0});
        ASSERT_TRUE(waitForFullScreen(top, true));
        ASSERT_NE(top->geometry().size(), before.size()) << "the test covers the screen";
        // Closing while full screen is what writes the geometry file here.
        top->close();
        processEvents();
    }
    ASSERT_TRUE(std::filesystem::exists(geometryFile()));
    // The interrupted test left the status bar hidden.
    UIApplication::sharedApplication().setStatusBarHidden_withAnimation(false, UIStatusBarAnimation::None);

    // The next window opens where the last one was before the test, not full screen.
    UIWindow window;
    auto root = std::make_shared<UIViewController>();
    window.setRootViewController(root);
    window.makeKeyAndVisible();
    processEvents();
    QWidget* top = uikitgui::widgetOfWindow(window);
    EXPECT_FALSE(top->isFullScreen());
    EXPECT_EQ(top->size(), before.size());
}

TEST_F(ScreenTestWindow, AFileThatRemembersFullScreenOpensTheWindowAtItsNormalPlace) {
    // A file as an earlier version wrote it while full screen.
    QByteArray fullScreenGeometry;
    {
        QWidget widget;
        widget.setGeometry(80, 70, 700, 500);
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        widget.showFullScreen();
        ASSERT_TRUE(QTest::qWaitFor([&] { return widget.isFullScreen(); }));
        // Qt's saved geometry records the normal place together with the full-screen state.
        fullScreenGeometry = widget.saveGeometry();
    }
    std::filesystem::create_directories(geometryFile().parent_path());
    QJsonObject object;
    // Stored base64-encoded under "geometry", which is where the window looks for its place.
    object["geometry"] = QString::fromLatin1(fullScreenGeometry.toBase64());
    QFile out(QString::fromStdString(geometryFile().string()));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QJsonDocument(object).toJson());
    out.close();

    UIWindow window;
    window.setRootViewController(std::make_shared<UIViewController>());
    window.makeKeyAndVisible();
    processEvents();
    QWidget* top = uikitgui::widgetOfWindow(window);
    EXPECT_FALSE(top->isFullScreen());
    // 700 by 500 is the window's size before full screen.
    EXPECT_EQ(top->size(), QSize(700, 500));
}

TEST(WindowIdentity, TheApplicationCarriesTheDesktopEntrysNameAndWindowClass) {
    const std::string id = NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleIdentifier").value_or("");
    ASSERT_FALSE(id.empty());
    // The desktop entry is named after the bundle identifier, in the build's packaging directory.
    const std::string entry =
        testsupport::readFile(std::filesystem::path(TAVRIN_BINARY_DIR) / "packaging" / (id + ".desktop"));
    std::smatch match;
    // The line must be bounded by newlines, so a class on the entry's first or last line without a
    // trailing newline is not found.
    ASSERT_TRUE(std::regex_search(entry, match, std::regex("\nStartupWMClass=([^\n]*)\n"))) << entry;
    const std::string windowClass = match[1];

    // Restored at the end so later tests keep the application's previous name.
    const QString previousName = QGuiApplication::applicationName();
    uikitgui::nameApplication();
    // On X11 the window's class is the application's name; on Wayland its app id is the desktop file's name.
    EXPECT_EQ(QGuiApplication::applicationName().toStdString(), windowClass);
    EXPECT_EQ(QGuiApplication::desktopFileName().toStdString(), id);
    QGuiApplication::setApplicationName(previousName);
}

} // namespace
