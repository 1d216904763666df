// The window under a finger, with touch events as a touch screen sends them: a tap opens a row, a drag scrolls a
// list and a fling carries it on, a long press opens the copy menu, a swipe from the left edge goes back at the phone
// idiom, every button is big enough for a fingertip, and nothing is reachable only by hovering.
#include "ScreensTestSupport.h"

#include "uikit/UIPasteboard.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMenu>
#include <QPointingDevice>
#include <QScroller>
#include <QStackedWidget>

using namespace screenstest;

namespace {

QPointingDevice* touchScreen() {
    static QPointingDevice* device = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
    return device;
}

// A finger on the widget: down at from, along the way in steps (a few milliseconds apart, as a screen reports
// them), up at the end. The touches go to the window, which hands them to what is under the finger, so the drag
// goes on when what it started on goes away (a page that a swipe took off the screen).
void drag(QWidget* widget, QPoint from, QPoint to, int steps = 10, int millisecondsPerStep = 8) {
    QWidget* top = widget->window();
    const QPoint start = widget->mapTo(top, from);
    const QPoint end = widget->mapTo(top, to);
    QTest::touchEvent(top, touchScreen()).press(0, start, top);
    for (int i = 1; i <= steps; ++i) {
        QTest::qWait(millisecondsPerStep);
        QTest::touchEvent(top, touchScreen()).move(0, start + (end - start) * i / steps, top);
    }
    QTest::touchEvent(top, touchScreen()).release(0, end, top);
    processEvents();
}

void tap(QWidget* widget, QPoint at) {
    QTest::touchEvent(widget, touchScreen()).press(0, at, widget);
    QTest::qWait(30);
    QTest::touchEvent(widget, touchScreen()).release(0, at, widget);
    // The scroller holds a press back for a moment to see whether it becomes a drag.
    QTest::qWait(400);
    processEvents();
}

// A catalogue whose Processor page is long enough to scroll.
void fillLongProcessorPage(TestCatalogue& catalogue) {
    fillStandardCatalogue(catalogue);
    ItemList page;
    for (int i = 0; i < 60; ++i)
        page.push_back(pageRow("row" + std::to_string(i), "Row " + std::to_string(i), std::to_string(i), "Basic"));
    (*catalogue.detailPages())[1] = page;
}

QWidget* stackOf(UINavigationController& navigation) {
    return navigation.view().impl().widget->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

class Touch : public ::testing::Test {
protected:
    void SetUp() override { fillLongProcessorPage(catalogue); }
    TestCatalogue catalogue;
};

TEST_F(Touch, ATapOpensARowAndALongPressOpensTheCopyMenuSelectingNothing) {
    MainWindow main(catalogue, UIUserInterfaceIdiom::Phone);
    auto& overview = treeOf(main.master().tableView());
    tap(overview.viewport(), overview.visualRect(modelIndex(main.master().tableView(), {0, 1})).center());
    ASSERT_NE(main.detail(), nullptr) << "the tap opened the row";
    EXPECT_EQ(main.detail()->title(), "Processor");

    auto& table = main.detail()->tableView();
    auto& tree = treeOf(table);
    const bool clipboard = QGuiApplication::platformName() != "wayland";
    if (clipboard) UIPasteboard::generalPasteboard().setString("");
    const QPoint where = tree.visualRect(modelIndex(table, {0, 2})).center();
    QTest::touchEvent(tree.viewport(), touchScreen()).press(0, where, tree.viewport());
    QTest::qWait(1100);
    QTest::touchEvent(tree.viewport(), touchScreen()).release(0, where, tree.viewport());
    processEvents();
    QMenu* menu = nullptr;
    for (auto* candidate : tree.findChildren<QMenu*>("rowMenu"))
        if (candidate->isVisible()) menu = candidate;
    ASSERT_NE(menu, nullptr) << "the long press opened the copy menu";
    EXPECT_EQ(table.indexPathForSelectedRow(), std::nullopt) << "and selected nothing";
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->objectName().toStdString(), "copyAction");
    // A headless compositor has no seat, and a Wayland client without a seat has no clipboard to copy to.
    if (clipboard) {
        menu->actions().front()->trigger();
        EXPECT_EQ(UIPasteboard::generalPasteboard().string(), "Row 2: 2");
    }
    menu->close();
}

TEST_F(Touch, ADragScrollsTheListAndAFlingCarriesItOn) {
    MainWindow main(catalogue, UIUserInterfaceIdiom::Phone);
    clickRow(main.master().tableView(), {0, 1});
    ASSERT_NE(main.detail(), nullptr);
    auto& tree = treeOf(main.detail()->tableView());
    auto* bar = tree.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the page is longer than the window";
    ASSERT_EQ(bar->value(), 0);

    // A quick flick upwards: the list follows the finger and goes on moving after it has left.
    const QPoint bottom(tree.viewport()->width() / 2, tree.viewport()->height() - 40);
    drag(tree.viewport(), bottom, bottom - QPoint(0, 250), 6, 5);
    const int atRelease = bar->value();
    EXPECT_GT(atRelease, 0) << "the list followed the finger";
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() > atRelease + 50; }, 2000)) << "the fling carried it on";
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return QScroller::scroller(tree.viewport())->state() == QScroller::Inactive; }, 5000))
        << "and it comes to rest";
    EXPECT_EQ(main.detail()->tableView().indexPathForSelectedRow(), std::nullopt) << "a drag selects nothing";
    EXPECT_EQ(main.primaryNav().viewControllers().size(), 2u) << "nor opens anything";

    // A mouse drag on a desktop selects, as before; only a finger scrolls.
    const int before = bar->value();
    QTest::mousePress(tree.viewport(), Qt::LeftButton, {}, bottom);
    QTest::mouseMove(tree.viewport(), bottom - QPoint(0, 200));
    QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, bottom - QPoint(0, 200));
    processEvents();
    EXPECT_EQ(bar->value(), before);
}

TEST_F(Touch, ASwipeFromTheLeftEdgeGoesBackAtThePhoneIdiom) {
    MainWindow main(catalogue, UIUserInterfaceIdiom::Phone);
    ASSERT_TRUE(main.split().isCollapsed());
    clickRow(main.master().tableView(), {0, 1});
    ASSERT_EQ(main.primaryNav().viewControllers().size(), 2u);
    QWidget* stack = stackOf(main.primaryNav());
    ASSERT_NE(stack, nullptr);
    QWidget* page = main.detail()->tableView().impl().widget.data();
    auto* viewport = static_cast<QTreeView*>(page)->viewport();
    const auto inViewport = [&](QPoint inStack) { return viewport->mapFrom(stack, inStack); };
    const int y = stack->height() / 2;

    struct Case {
        const char* name;
        QPoint from, to;
        bool goesBack;
    } cases[] = {
        {"starting away from the edge", {120, y}, {340, y}, false},
        {"too short", {4, y}, {40, y}, false},
        {"turning into a scroll", {4, y}, {60, y - 200}, false},
        {"from the edge to the right", {4, y}, {200, y + 10}, true},
    };
    for (const auto& c : cases) {
        drag(viewport, inViewport(c.from), inViewport(c.to));
        EXPECT_EQ(main.primaryNav().viewControllers().size(), c.goesBack ? 1u : 2u) << c.name;
        if (c.goesBack) break;
        // Let a scroll that a case started come to rest before the next.
        QTest::qWaitFor([&] { return QScroller::scroller(viewport)->state() == QScroller::Inactive; }, 5000);
    }

    // With nothing to go back to, the swipe does nothing.
    auto& overview = treeOf(main.master().tableView());
    drag(overview.viewport(), overview.viewport()->mapFrom(stack, QPoint(4, y)),
         overview.viewport()->mapFrom(stack, QPoint(200, y)));
    EXPECT_EQ(main.primaryNav().viewControllers().size(), 1u);
}

TEST_F(Touch, EveryButtonAndRowIsAFingertipWideAndNothingNeedsHovering) {
    MainWindow main(catalogue, UIUserInterfaceIdiom::Phone);
    clickRow(main.master().tableView(), {0, 1});
    main.window->showInformationBar("Do you like Tavrin?", "Rate Tavrin", [] {});
    processEvents();
    QWidget* top = uikitgui::widgetOfWindow(*main.window);

    int buttons = 0;
    for (auto* button : top->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(top)) continue;
        ++buttons;
        const std::string name = button->objectName().toStdString() + " \"" + button->text().toStdString() + "\"";
        EXPECT_GE(button->width(), 44) << name;
        EXPECT_GE(button->height(), 44) << name;
        // What a button does shows without a pointer over it: its own text or icon, not a tooltip.
        EXPECT_TRUE(!button->text().isEmpty() || !button->icon().isNull()) << name;
    }
    EXPECT_GE(buttons, 3) << "the back button and the information bar's two";

    for (UITableView* table : {&main.master().tableView(), &main.detail()->tableView()}) {
        auto& tree = treeOf(*table);
        // The lists show nothing on hover that a finger could not reach: they do not even follow the pointer.
        EXPECT_FALSE(tree.viewport()->hasMouseTracking());
        for (long s = 0; s < table->numberOfSections(); ++s)
            for (long r = 0; r < table->numberOfRowsInSection(s); ++r)
                EXPECT_GE(tree.visualRect(modelIndex(*table, {s, r})).height(), 44) << s << "/" << r;
    }
}

} // namespace
