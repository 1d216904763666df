// The overview list in the real main window: its four sections, the review request by launch count, the pad's
// Device page beside it at first and the open row's selection after, the phone's one stack with push and back, and
// the keyboard.
#include "ScreensTestSupport.h"

#include "foundation/NSBundle.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSUserDefaults.h"
#include "storekit/SKStoreReviewController.h"
#include "uikit/UIPasteboard.h"

#include <gtest/gtest.h>

namespace {

using namespace screenstest;

// The app's short version string from the bundle, or an empty string when the key is absent; the
// About row's expected detail is built from it.
const std::string kVersion =
    NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString").value_or("");

TEST(OverviewList, FourSectionsWithTheirRowsHeadersImagesAndTags) {
    TestCatalogue catalogue;
    fillStandardCatalogue(catalogue);
    MainWindow main(catalogue, UIUserInterfaceIdiom::Phone);
    auto& table = main.master().tableView();
    // Each row is section title, row title, detail text. The overview rows come from
    // fillStandardCatalogue. The two Diagnostics rows and the Report row have no detail. Only the
    // About row's detail depends on the running bundle.
    const std::vector<Row> expected = {
        {"Overview", "Device", "PinePhone"},
        {"Overview", "Processor", "Allwinner A64"},
        {"Overview", "Memory", "2 GB"},
        {"Overview", "Display", "5.95 inches"},
        {"Overview", "Camera", "5 MP"},
        {"Overview", "Network", "Wi-Fi"},
        {"Overview", "Battery", "87 %"},
        {"Overview", "Operating System", "Debian 12"},
        {"Diagnostics", "Sensor Information", ""},
        {"Diagnostics", "Screen Tests", ""},
        {"Report", "Send Report", ""},
        {"Support & About", "Tavrin for iOS", "Version " + kVersion},
    };
    // rowsOf reads every row of all four sections in order, so an extra, missing or reordered row
    // fails here.
    EXPECT_EQ(rowsOf(table), expected);

    // Sample cells: a path, the reuse identifier it must dequeue, the bundle image it shows, and
    // its tag. The two overview rows carry their row number as tag (0 and 7); the fixed rows carry
    // 0.
    const struct {
        NSIndexPath path;
        const char* identifier;
        const char* image;
        long tag;
    } cells[] = {
        {{0, 0}, "InfoCell", "device_icon", 0},    {{0, 7}, "InfoCell", "opsystem_icon", 7},
        {{1, 0}, "InfoLocCell", "sensors.png", 0}, {{1, 1}, "ScreenDiagCell", "screendiag.png", 0},
        {{2, 0}, "ReportCell", "report.png", 0},   {{3, 0}, "AboutCell", "tavrin_logo_icon", 0},
    };
    for (const auto& c : cells) {
        const auto cell = table.cellForRowAtIndexPath(c.path);
        // Stops this test before the null cell is dereferenced below; the identifier names the
        // failing row.
        ASSERT_TRUE(cell) << c.identifier;
        EXPECT_EQ(cell->reuseIdentifier(), c.identifier);
        ASSERT_TRUE(cell->imageView().image) << c.image << " is drawn from the bundle";
        EXPECT_EQ(cell->imageView().image->name(), c.image);
        EXPECT_EQ(cell->tag(), c.tag) << c.identifier;
        // Every sampled cell, fixed or overview, shows the disclosure chevron.
        EXPECT_EQ(cell->accessoryType(), UITableViewCellAccessoryType::DisclosureIndicator);
    }
    // Only these two detail colours are checked: the Display row in system blue, and the Send
    // Report row in a fixed RGB colour.
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 3})->detailTextLabel().textColor, UIColor::systemBlueColor());
    EXPECT_EQ(table.cellForRowAtIndexPath({2, 0})->detailTextLabel().textColor,
              UIColor::colorWithRed_green_blue_alpha(0.19607843, 0.43137255, 0.74117649, 1));
}

// With no overview items and no detail pages, the table still builds its sections around the empty
// list.
TEST(OverviewList, AnEmptyOverviewKeepsTheThreeFixedSections) {
    TestCatalogue catalogue;
    catalogue.setOverviewItems(std::make_shared<ItemList>());
    catalogue.setDetailPages(std::make_shared<PageList>());
    MainWindow main(catalogue, UIUserInterfaceIdiom::Pad);
    auto& table = main.master().tableView();
    EXPECT_EQ(table.numberOfSections(), 4);
    EXPECT_EQ(table.numberOfRowsInSection(0), 0);
    // The four rows left are the fixed ones: Sensor Information, Screen Tests, Send Report and
    // About.
    EXPECT_EQ(rowsOf(table).size(), 4u);
    ASSERT_NE(main.detail(), nullptr) << "the pad still opens a page, an empty one";
    EXPECT_EQ(main.detail()->tableView().numberOfSections(), 0);
}

// The stored count and the requests expected over two appearances: only a stored 4 yields
// requests, one per appearance; 3, 5 and 0 yield none.
TEST(OverviewList, ReviewIsRequestedOnEveryAppearanceAtTheFifthLaunchOnly) {
    for (const auto& [launchCount, expectedRequests] :
         {std::pair{3, 0}, std::pair{4, 2}, std::pair{5, 0}, std::pair{0, 0}}) {
        NSUserDefaults::standardUserDefaults().setInteger(launchCount, "launchCount");
        int requests = 0;
        // setRequestHandler returns the handler it replaces, which is restored after the window is
        // gone so later tests see no counting.
        auto previous = SKStoreReviewController::setRequestHandler([&] { ++requests; });
        {
            TestCatalogue catalogue;
            fillStandardCatalogue(catalogue);
            MainWindow main(catalogue, UIUserInterfaceIdiom::Phone);
            // Away to the screen tests and back: a second appearance.
            clickRow(main.master().tableView(), {1, 1});
            // The screen-test menu is pushed on the phone's single stack; going back makes the
            // overview appear a second time.
            EXPECT_EQ(main.primaryNav().viewControllers().size(), 2u);
            EXPECT_TRUE(main.window->goBack());
            processEvents();
        }
        SKStoreReviewController::setRequestHandler(previous);
        // Checked after the window's scope has closed, so any request made while tearing it down
        // is counted too.
        EXPECT_EQ(requests, expectedRequests) << "launch count " << launchCount;
    }
}

TEST(OverviewList, PadOpensTheDevicePageFirstAndThenKeepsTheOpenRowSelected) {
    TestCatalogue catalogue;
    fillStandardCatalogue(catalogue);
    MainWindow main(catalogue, UIUserInterfaceIdiom::Pad);
    auto& table = main.master().tableView();
    ASSERT_NE(main.detail(), nullptr);
    EXPECT_EQ(main.detail()->title(), "Device");
    // On the pad the Device page opens at start-up and its row is selected.
    EXPECT_EQ(table.indexPathForSelectedRow(), (NSIndexPath{0, 0}));

    clickRow(table, {0, 3});
    EXPECT_EQ(main.detail()->title(), "Display");
    EXPECT_EQ(table.indexPathForSelectedRow(), (NSIndexPath{0, 3}));

    // The screen tests open beside the overview too: it stays on screen, alone in its column, and shows their row
    // instead of going back to the Device page.
    clickRow(table, {1, 1});
    // The screen-test menu goes to the detail column, so the primary stack keeps the overview
    // alone.
    EXPECT_EQ(main.primaryNav().viewControllers().size(), 1u);
    EXPECT_EQ(main.detail(), nullptr) << "the detail column shows the screen-test menu, not a page";
    EXPECT_EQ(table.indexPathForSelectedRow(), (NSIndexPath{1, 1}));
    // Checked again after pending events, so a deferred reselection of the Device row would fail
    // here.
    processEvents();
    EXPECT_EQ(table.indexPathForSelectedRow(), (NSIndexPath{1, 1}));
}

TEST(OverviewList, PhoneShowsOneColumnAndNavigatesByPushAndBack) {
    TestCatalogue catalogue;
    fillStandardCatalogue(catalogue);
    MainWindow main(catalogue, UIUserInterfaceIdiom::Phone);
    EXPECT_TRUE(main.split().isCollapsed());
    // In the collapsed split the empty detail page is not left on the stack, and nothing is
    // selected.
    EXPECT_EQ(main.primaryNav().viewControllers().size(), 1u) << "the empty detail page is dropped";
    EXPECT_EQ(main.master().tableView().indexPathForSelectedRow(), std::nullopt);

    clickRow(main.master().tableView(), {0, 1});
    ASSERT_NE(main.detail(), nullptr);
    EXPECT_EQ(main.detail()->title(), "Processor");
    EXPECT_EQ(main.primaryNav().viewControllers().size(), 2u);

    // Backspace goes back.
    QTest::keyClick(main.detail()->view().impl().widget->window(), Qt::Key_Backspace);
    processEvents();
    EXPECT_EQ(main.primaryNav().viewControllers().size(), 1u);

    // The three fixed rows open the screens of their classes.
    const struct {
        NSIndexPath path;
        const char* className;
    } rows[] = {{{1, 0}, "SensorTableViewController"},
                {{1, 1}, "ScreenTestsTableViewController"},
                {{2, 0}, "ReportViewController"}};
    // Each fixed row must push a controller whose storyboard scene has the expected class.
    for (const auto& row : rows) {
        clickRow(main.master().tableView(), row.path);
        auto* top = main.primaryNav().topViewController();
        ASSERT_NE(top, main.primaryNav().viewControllers().front().get()) << row.className;
        // The identifier must name a scene that exists in the storyboard document.
        EXPECT_EQ(top->storyboardIdentifier(),
                  main.storyboard->document().scene(top->storyboardIdentifier())->identifier);
        EXPECT_EQ(main.storyboard->document().scene(top->storyboardIdentifier())->className, row.className);
        // Pops back to the overview so the next row is clicked from the same state.
        main.primaryNav().popViewControllerAnimated(true);
    }
}

TEST(OverviewList, ArrowsAndEnterOpenARow) {
    TestCatalogue catalogue;
    fillStandardCatalogue(catalogue);
    MainWindow main(catalogue, UIUserInterfaceIdiom::Phone);
    auto& tree = treeOf(main.master().tableView());
    tree.setFocus();
    // Starting on Device (row 0), two Down presses land on Memory (row 2), which Return opens.
    tree.setCurrentIndex(modelIndex(main.master().tableView(), {0, 0}));
    QTest::keyClick(&tree, Qt::Key_Down);
    QTest::keyClick(&tree, Qt::Key_Down);
    QTest::keyClick(&tree, Qt::Key_Return);
    processEvents();
    ASSERT_NE(main.detail(), nullptr);
    EXPECT_EQ(main.detail()->title(), "Memory");
    // Alt+Left goes back as well.
    QTest::keyClick(tree.window(), Qt::Key_Left, Qt::AltModifier);
    processEvents();
    EXPECT_EQ(main.primaryNav().viewControllers().size(), 1u);
}

TEST(OverviewList, TheRootContainerKeepsItsSplitViewFillingItThroughSizeChanges) {
    TestCatalogue catalogue;
    fillStandardCatalogue(catalogue);
    MainWindow main(catalogue, UIUserInterfaceIdiom::Pad);
    // Two sizes, one wider and shorter than the other, so both the width and the height must
    // follow the window.
    for (const auto& size : {CGSizeMake(900, 600), CGSizeMake(1300, 500)}) {
        main.window->setSize(size);
        processEvents();
        const CGRect bounds = main.root->view().bounds();
        EXPECT_EQ(main.split().view().frame(), CGRectMake(0, 0, bounds.size.width, bounds.size.height));
        // Without this, a zero-sized root would trivially match a zero frame.
        EXPECT_GT(bounds.size.width, 0);
    }
}

TEST(OverviewList, ARefreshChangesTheValueInPlaceKeepingSelectionAndScroll) {
    TestCatalogue catalogue;
    fillStandardCatalogue(catalogue);
    MainWindow main(catalogue, UIUserInterfaceIdiom::Pad);
    auto& table = main.master().tableView();
    auto& tree = treeOf(table);
    // Scrolling to the bottom makes the Battery row visible. The value is taken after setValue
    // because the bar clamps it to its range.
    tree.verticalScrollBar()->setValue(tree.verticalScrollBar()->maximum());
    const int scrolled = tree.verticalScrollBar()->value();
    clickRow(table, {0, 6});
    // The click may scroll the row into view; the earlier position is restored so the check at the
    // end is meaningful.
    tree.verticalScrollBar()->setValue(scrolled);
    QSignalSpy changed(tree.model(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(tree.model(), &QAbstractItemModel::modelReset);

    // Changes Battery to "88 %" in the catalogue's overview items. The notification then tells the
    // list to refresh from the catalogue.
    catalogue.modifyValue_keyToSearch_newValueForKey_DisplayThisInfo_ReportThisInfo(*catalogue.overviewItems(),
                                                                                    "Battery", "88 %", true, true);
    NSNotificationCenter::defaultCenter().postNotificationName("reload_data", &catalogue);
    processEvents();

    EXPECT_EQ(table.cellForRowAtIndexPath({0, 6})->detailTextLabel().text, "88 %");
    // The refresh must not reset the model, since a reset would clear the selection and scroll
    // position. It must emit exactly one dataChanged, for row {0, 6}.
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(changed.count(), 1) << "only the battery row is redrawn";
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>(), modelIndex(table, {0, 6}));
    EXPECT_EQ(table.indexPathForSelectedRow(), (NSIndexPath{0, 6}));
    EXPECT_EQ(tree.verticalScrollBar()->value(), scrolled);
}

} // namespace
