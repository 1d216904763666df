// The UIKit layer's own behaviour where the screens do not show it: a broken or missing layout, image or string
// table gives a message and a usable window; the table model keeps Qt's model rules; the window remembers its
// place; the review bar comes once per build; only URLs reach the desktop.
#include "ScreensTestSupport.h"
#include "TestSupport.h"

#include "foundation/NSBundle.h"
#include "foundation/NSLog.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/Settings.h"
#include "AppDelegate.h"
#include "storekit/SKStoreReviewController.h"
#include "uikit/UIImage.h"
#include "uikit/UIScreen.h"
#include "uikit/gui/SectionedTableModel.h"

#include "TableModelTesting.h"

#include <QAbstractItemModelTester>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QToolButton>

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <fstream>

namespace {

using namespace screenstest;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// A copy of the build's bundle that a test may damage; the main bundle while it lives.
class ScopedBundleCopy {
public:
    // Reads the build's bundle path before copying and only then switches the main bundle to the
    // copy, so a copy that throws leaves the main bundle untouched and nothing needs restoring.
    ScopedBundleCopy() {
        original_ = NSBundle::mainBundle().bundlePath();
        fs::copy(original_, dir_.path() / "resources", fs::copy_options::recursive);
        NSBundle::setMainBundlePath(path());
    }
    // Runs before the members are destroyed, so the main bundle points back at the build's bundle
    // before dir_ goes away.
    ~ScopedBundleCopy() { NSBundle::setMainBundlePath(original_); }
    // Worked out from dir_ on each call; the constructor and every test that damages the copy
    // agree on the same resources folder inside it.
    fs::path path() const { return dir_.path() / "resources"; }

private:
    // Declared before original_, so it is constructed before the constructor body copies into it.
    testsupport::TempDir dir_;
    fs::path original_;
};

// Two runs: a layout file holding text that is not a layout, and (nullptr) no layout file at all.
// Each run has its own bundle copy, so the second starts from an undamaged one.
TEST(UIKitLayer, ABrokenOrMissingLayoutFallsBackToTheBuiltInOneWithAMessage) {
    for (const char* content : std::initializer_list<const char*>{"{ this is not a layout", nullptr}) {
        ScopedBundleCopy bundle;
        // The ofstream truncates the copied layout before writing, so nothing of the real layout
        // remains.
        if (content)
            std::ofstream(bundle.path() / "Main.storyboard") << content;
        else
            fs::remove(bundle.path() / "Main.storyboard");
        // Created after the damage and before loading, so only messages from this load are
        // counted; each of the two messages must appear exactly once.
        LogCapture log;
        auto storyboard = UIStoryboard::storyboardWithName("Main");
        ASSERT_TRUE(storyboard);
        EXPECT_EQ(log.countContaining("Layout Main cannot be used"), 1u) << ::testing::PrintToString(log.lines());
        EXPECT_EQ(log.countContaining("built into the program"), 1u);
        // The fallback is a working storyboard: its initial controller is the scene its own
        // document names as initial.
        auto root = storyboard->instantiateInitialViewController();
        ASSERT_TRUE(root);
        EXPECT_EQ(root->storyboardIdentifier(), storyboard->document().initialScene);
    }
}

// Scene a names a class that does not exist; b's root is c and c embeds b, a circle b, c, b, and
// so on.
TEST(UIKitLayer, UnknownClassesAndCirclesOfScenesGiveAMessageNotACrash) {
    auto parsed = parseStoryboard(R"({"initialScene": "a", "scenes": [
        {"id": "a", "class": "NoSuchViewController"},
        {"id": "b", "class": "UINavigationController", "root": "c"},
        {"id": "c", "class": "UIViewController", "embed": ["b"]}]})");
    // Parsing accepts both problems; they only show when scenes are instantiated.
    ASSERT_TRUE(std::holds_alternative<UIStoryboardDocument>(parsed));
    auto storyboard = UIStoryboard::storyboardWithDocument(std::get<UIStoryboardDocument>(parsed), "Test");
    LogCapture log;
    auto placeholder = storyboard->instantiateInitialViewController();
    ASSERT_TRUE(placeholder) << "a plain screen stands in";
    EXPECT_EQ(log.countContaining("NoSuchViewController, which this program does not have"), 1u);
    // b still gives a controller while the circle is reported; at least one message, since the
    // nesting may be reported more than once.
    EXPECT_TRUE(storyboard->instantiateViewControllerWithIdentifier("b"));
    EXPECT_GE(log.countContaining("nest deeper than"), 1u);
    // An unknown identifier gives no controller and exactly one message naming it.
    EXPECT_FALSE(storyboard->instantiateViewControllerWithIdentifier("nowhere"));
    EXPECT_EQ(log.countContaining("has no scene \"nowhere\""), 1u);
}

// A 24 by 24 icon drawn at a device pixel ratio of 2.0 comes out 48 by 48 pixels, which only holds
// when the SVG plugin renders the drawing at that scale.
TEST(UIKitLayer, ImagesAreVectorsAtEveryScaleAndAMissingOrBrokenOneIsNothing) {
    EXPECT_TRUE(QImageReader::supportedImageFormats().contains("svg")) << "the SVG image plugin is installed";
    const auto image = UIImage::imageNamed("battery_icon");
    ASSERT_TRUE(image);
    EXPECT_EQ(
        QIcon(QString::fromStdString((NSBundle::mainBundle().bundlePath() / "images" / "battery_icon.svg").string()))
            .pixmap(QSize(24, 24), 2.0)
            .size(),
        QSize(48, 48));
    EXPECT_EQ(UIImage::imageNamed("sensors.png")->name(), "sensors.png") << "the .png name finds the SVG drawing";

    // The broken drawing is written into the copy, so the build's own images folder is never
    // damaged.
    ScopedBundleCopy bundle;
    std::ofstream(bundle.path() / "images" / "broken_icon.svg") << "<svg this is not";
    LogCapture log;
    // A Qt warning otherwise fails the test, so the reader's warning about this file is expected
    // before loading it, and must be seen exactly once.
    testsupport::ExpectedQtWarning unreadable("broken_icon.svg");
    EXPECT_FALSE(UIImage::imageNamed("broken_icon"));
    EXPECT_EQ(unreadable.seen(), 1) << "the image reader says why";
    EXPECT_FALSE(UIImage::imageNamed("no_such_icon"));
    // A name that climbs out of the images folder finds nothing, even though Info.json exists one
    // folder up.
    EXPECT_FALSE(UIImage::imageNamed("../Info.json")) << "names stay inside the images folder";
    // The broken image and the missing one are each logged once; the climbing name adds nothing
    // that contains either name.
    EXPECT_EQ(log.countContaining("broken_icon"), 1u);
    EXPECT_EQ(log.countContaining("no_such_icon is not in the bundle"), 1u);
}

// Takes away the images folder and every .lproj folder from the copy, so the window runs with no
// images and no string tables.
TEST(UIKitLayer, WithoutImagesAndStringTablesTheWindowStillShowsKeysAndRows) {
    ScopedBundleCopy bundle;
    fs::remove_all(bundle.path() / "images");
    for (const auto& entry : fs::directory_iterator(bundle.path())) {
        if (entry.path().extension() == ".lproj") fs::remove_all(entry.path());
    }
    TestCatalogue catalogue;
    fillStandardCatalogue(catalogue);
    (*catalogue.overviewItems())[0]->icon = "icon_nobody_drew";
    // At the Pad idiom the split view is not collapsed, so a detail screen is shown from the
    // start.
    MainWindow main(catalogue, UIUserInterfaceIdiom::Pad);
    auto& table = main.master().tableView();
    EXPECT_EQ(table.headerTitleForSection(0), "Overview") << "an untranslated key shows as itself";
    EXPECT_EQ(table.headerTitleForSection(3), "Support & About");
    EXPECT_EQ(table.cellForRowAtIndexPath({2, 0})->textLabel().text, "Send Report");
    // The row whose icon is missing shows no image rather than failing.
    EXPECT_FALSE(table.cellForRowAtIndexPath({0, 0})->imageView().image);
    ASSERT_NE(main.detail(), nullptr);
    EXPECT_EQ(main.detail()->title(), "Device");
}

// All cells share the reuse identifier C; the detail text is empty unless given.
std::shared_ptr<UITableViewCell> makeCell(UITableViewCellStyle style, std::string text, std::string detail = "") {
    auto c = std::make_shared<UITableViewCell>(style, "C");
    c->textLabel().setText(std::move(text));
    c->detailTextLabel().setText(std::move(detail));
    return c;
}

// The tester reports broken model rules as Qt warnings, which fail the test, so each setSections
// below is also checked against Qt's model rules.
TEST(UIKitLayer, TheTableModelKeepsQtsModelRulesThroughReloads) {
    using tabletest::FlatRow;
    using Style = UITableViewCellStyle;
    // One model takes every case in turn, so each case is compared with what the one before left.
    uikitgui::SectionedTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    auto custom = std::make_shared<UITableViewCell>(Style::Default, "card");
    custom->setContent({});
    const struct {
        const char* name;
        std::vector<uikitgui::SectionedTableModel::Section> sections;
        std::vector<FlatRow> rows;
        bool reset;
        std::vector<NSIndexPath> changed;
    } cases[] = {
        {"first load",
         {{"One", {makeCell(Style::Subtitle, "a", "1"), makeCell(Style::Value1, "b", "2")}, {-1, -1}}, {"", {}, {}}},
         {{"One", "", "header"}, {"a", "1", "subtitle"}, {"b", "2", "value1"}, {"", "", "header"}},
         true,
         {}},
        {"one detail changes",
         {{"One", {makeCell(Style::Subtitle, "a", "1"), makeCell(Style::Value1, "b", "3")}, {-1, -1}}, {"", {}, {}}},
         {{"One", "", "header"}, {"a", "1", "subtitle"}, {"b", "3", "value1"}, {"", "", "header"}},
         false,
         {{0, 1}}},
        {"a style changes",
         {{"One", {makeCell(Style::Default, "a", "1"), makeCell(Style::Value1, "b", "3")}, {-1, -1}}, {"", {}, {}}},
         {{"One", "", "header"}, {"a", "1", "default"}, {"b", "3", "value1"}, {"", "", "header"}},
         false,
         {{0, 0}}},
        {"a row more",
         {{"One", {makeCell(Style::Default, "a", "1"), makeCell(Style::Value1, "b", "3")}, {-1, -1}},
          {"Two", {custom}, {120}}},
         {{"One", "", "header"},
          {"a", "1", "default"},
          {"b", "3", "value1"},
          {"Two", "", "header"},
          {"", "", "custom"}},
         true,
         {}},
        {"nothing", {}, {}, true, {}},
    };
    for (const auto& c : cases) {
        // Cleared per case so the counts belong to this setSections alone.
        changed.clear();
        reset.clear();
        // setSections returns whether it reset the model; that must match the spy, exactly one
        // reset or none.
        EXPECT_EQ(model.setSections(c.sections), c.reset) << c.name;
        EXPECT_EQ(tabletest::flatten(model), c.rows) << c.name;
        EXPECT_EQ(reset.count(), c.reset ? 1 : 0) << c.name;
        std::vector<NSIndexPath> rows;
        // Maps each dataChanged's first index back to its index path, so the changed rows read as
        // {section, row}.
        for (const auto& signal : changed) rows.push_back(*model.indexPathFor(signal.at(0).value<QModelIndex>()));
        EXPECT_EQ(rows, c.changed) << c.name;
    }
    // After the last case there are no sections, so even the first row has no valid index.
    EXPECT_FALSE(model.indexForRow({0, 0}).isValid());
}

TEST(UIKitLayer, ACellThatChangesOnScreenRepaintsItsRowAlone) {
    // Counts how often the table asks for a cell, so a repaint can be told apart from a reload.
    struct Source : UITableViewDataSource {
        std::vector<std::shared_ptr<UITableViewCell>> cells{makeCell(UITableViewCellStyle::Value1, "CPU", "1 GHz"),
                                                            makeCell(UITableViewCellStyle::Value1, "GPU", "")};
        int asked = 0;
        long tableView_numberOfRowsInSection(UITableView&, long) override { return 2; }
        std::shared_ptr<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView&, const NSIndexPath& p) override {
            ++asked;
            return cells.at(static_cast<size_t>(p.row));
        }
    } source;
    UITableView table;
    table.setDataSource(&source);
    auto& tree = treeOf(table);
    QAbstractItemModelTester tester(tree.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    table.reloadData();
    table.selectRowAtIndexPath_animated_scrollPosition(NSIndexPath{0, 0}, false, UITableViewScrollPosition::None);
    QSignalSpy changed(tree.model(), &QAbstractItemModel::dataChanged);
    // Taken after the reload and the selection, so only asks caused by the change below count.
    const int asked = source.asked;

    source.cells[1]->detailTextLabel().setText("1.1 GHz");
    // Exactly one dataChanged for row {0, 1}, no new ask, the new text painted and row {0, 0}
    // still selected.
    source.cells[1]->setNeedsDisplay();
    EXPECT_EQ(source.asked, asked) << "no reload";
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>(), modelIndex(table, {0, 1}));
    EXPECT_THAT(tabletest::paintedTexts(tree, modelIndex(table, {0, 1})), ::testing::ElementsAre("GPU", "1.1 GHz"));
    EXPECT_EQ(table.indexPathForSelectedRow(), (NSIndexPath{0, 0}));

    // A cell the table no longer shows changes nothing there.
    auto gone = source.cells[1];
    // The table reloads with a new cell in that row; the old cell is no longer shown.
    source.cells[1] = makeCell(UITableViewCellStyle::Value1, "GPU", "");
    table.reloadData();
    // Cleared after the reload so only the old cell's repaint request is counted.
    changed.clear();
    gone->setNeedsDisplay();
    EXPECT_EQ(changed.count(), 0);
}

TEST(UIKitLayer, TheWindowRemembersItsSizeAndAReviewBarComesOncePerBuild) {
    {
        UIWindow window;
        window.setRootViewController(std::make_shared<UIViewController>());
        window.makeKeyAndVisible();
        window.setSize(CGSizeMake(640, 480));
        processEvents();
    }
    ASSERT_TRUE(fs::exists(Settings::userConfigDirectory() / "Window.json"));
    {
        UIWindow window;
        window.setRootViewController(std::make_shared<UIViewController>());
        window.makeKeyAndVisible();
        processEvents();
        const auto* widget = window.rootViewController()->view().impl().widget->window();
        EXPECT_EQ(widget->size(), QSize(640, 480));

        // Forgets any build the review was already offered for, so the bar comes in this run.
        NSUserDefaults::standardUserDefaults().removeObjectForKey("reviewOfferedForBuild");
        AppDelegate::installReviewRequestBar(uikitgui::moduleTable());
        std::vector<std::string> opened;
        // Records URLs instead of handing them to the desktop.
        UIApplication::sharedApplication().setURLOpener([&](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        // The first request shows the bar; its action hides the bar and opens the appstream:
        // address of the bundle identifier; a second request in the same build shows nothing.
        SKStoreReviewController::requestReview();
        EXPECT_TRUE(window.isInformationBarVisible());
        widget->findChild<QToolButton*>("informationBarAction")->click();
        EXPECT_FALSE(window.isInformationBarVisible());
        EXPECT_EQ(opened, std::vector<std::string>{
                              "appstream:" + *NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleIdentifier")});
        SKStoreReviewController::requestReview();
        EXPECT_FALSE(window.isInformationBarVisible()) << "once per build";
        // The handler and the URL opener belong to the whole program, so they are cleared before
        // later tests run.
        SKStoreReviewController::setRequestHandler({});
        UIApplication::sharedApplication().setURLOpener({});
    }
    // Removed so later windows do not start at 640 by 480.
    fs::remove(Settings::userConfigDirectory() / "Window.json");
}

TEST(UIKitLayer, OnlyAbsoluteURLsReachTheDesktop) {
    std::vector<std::string> opened;
    UIApplication::sharedApplication().setURLOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    const struct {
        const char* text;
        bool opens;
    } cases[] = {{"https://www.tavrin.example/", true},
                 {"", false},
                 {"not a url", false},
                 {"-oProxyCommand=x", false},
                 {"reportsubmit", false}};
    for (const auto& c : cases) {
        // Starts at the opposite of the expected result, so a completion handler that is never
        // called fails the check.
        bool result = !c.opens;
        UIApplication::sharedApplication().openURL_options_completionHandler(c.text, [&](bool ok) { result = ok; });
        EXPECT_EQ(result, c.opens) << c.text;
    }
    // Only the https address of the five reaches the opener.
    EXPECT_EQ(opened.size(), 1u);
    UIApplication::sharedApplication().setURLOpener({});
}

// A table of custom cells, as a screen with cards of its own builds it.
class CardList : public UITableViewController {
public:
    // Two rows, each a card cell from the card prototype with one title text spanning the full
    // width (widthShare 1) and 120 points tall.
    long tableView_numberOfRowsInSection(UITableView&, long) override { return 2; }
    std::shared_ptr<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView& table,
                                                                     const NSIndexPath& path) override {
        auto cell = table.dequeueReusableCellWithIdentifier_forIndexPath("card", path);
        UITableViewCellContent content;
        UITableViewCellContent::Text label;
        label.identifier = "title";
        label.text = "card " + std::to_string(path.row);
        label.placement.widthShare = 1;
        content.texts.push_back(label);
        cell->setContent(content);
        cell->contentHeight = 120;
        return cell;
    }
};

TEST(UIKitLayer, CustomCellsShowTheirOwnContentAndBarButtonsAct) {
    auto list = std::make_shared<CardList>();
    UITableViewCellPrototype card;
    card.identifier = "card";
    card.custom = true;
    // The prototype is registered before the table is shown, so dequeueing card finds it.
    list->tableView().registerPrototype(card);
    int taps = 0;
    list->navigationItem().setRightBarButtonItem(std::make_shared<UIBarButtonItem>("Share", [&] { ++taps; }));
    auto nav = std::make_shared<UINavigationController>(list);
    UIWindow window;
    // Geometry neither restored from nor saved to Window.json, so the window is exactly 400 by
    // 600.
    window.setRemembersGeometry(false);
    window.setSize(CGSizeMake(400, 600));
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    processEvents();
    auto& tree = treeOf(list->tableView());
    const QModelIndex second = modelIndex(list->tableView(), {0, 1});
    ASSERT_TRUE(second.isValid());
    EXPECT_TRUE(tree.isVisible());
    EXPECT_TRUE(tree.viewport()->rect().intersects(tree.visualRect(second))) << "the row is on screen";
    EXPECT_EQ(tree.visualRect(second).height(), 120);
    EXPECT_THAT(tabletest::paintedTexts(tree, second), ::testing::ElementsAre("card 1"));
    // Rows are painted by the table, so no QLabel lives inside the tree.
    EXPECT_TRUE(tree.findChildren<QLabel*>().isEmpty()) << "rows are painted, not widgets placed in them";
    // The bar button's tool button carries its title as object name.
    auto* share = nav->view().impl().widget->findChild<QToolButton*>("Share");
    ASSERT_NE(share, nullptr);
    share->click();
    EXPECT_EQ(taps, 1);
}

TEST(UIKitLayer, TheScreenGivesPointsAndScale) {
    EXPECT_GT(UIScreen::mainScreen().bounds().size.width, 0);
    EXPECT_GE(UIScreen::mainScreen().scale(), 1.0);
    // The scale may sit at most 0.01 below the native scale.
    EXPECT_GE(UIScreen::mainScreen().scale(), UIScreen::mainScreen().nativeScale() - 0.01);
}

TEST(UIKitLayer, AQtWarningOrACallOffTheMainThreadFailsTheTest) {
    // Any qWarning becomes a nonfatal failure with the prefix Qt warning:.
    EXPECT_NONFATAL_FAILURE(qWarning("a planted warning"), "Qt warning: a planted warning");
#ifdef NDEBUG // a debug build stops at the call instead
    // The failure is raised on the spawned thread, so only the ON_ALL_THREADS form sees it; the
    // join makes it happen before the check ends.
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(std::thread([] { UIScreen::mainScreen(); }).join(),
                                           "called off the main thread");
#endif
}

// A presenter whose view holds subviews, and a dialog open over it: destroying the presenter and its view leaves
// every view that lives on with its widget, and deletes nothing twice (the sanitizer build reports otherwise).
TEST(UIKitLayer, DestroyingAParentWithSubviewsAndAnOpenDialogLeavesLivingViewsTheirWidgets) {
    // These three are made outside the block below, so they outlive the presenter, its view and
    // the window.
    auto presented = std::make_shared<UIViewController>();
    auto keptSubview = std::make_shared<UILabel>();
    keptSubview->setText("kept");
    auto grandchild = std::make_shared<UIView>();
    keptSubview->addSubview(grandchild);
    {
        auto presenter = std::make_shared<UIViewController>();
        UIWindow window;
        window.setRemembersGeometry(false);
        window.setRootViewController(presenter);
        window.makeKeyAndVisible();
        presenter->view().addSubview(keptSubview);
        // A subview that nothing else keeps; it goes with the presenter's view.
        presenter->view().addSubview(std::make_shared<UIButton>());
        presenter->presentViewController_animated_completion(presented, false);
        processEvents();
        ASSERT_EQ(presenter->presentedViewController(), presented.get());
        ASSERT_TRUE(presented->view().impl().widget->isVisible()) << "the dialog is open";
    } // window, presenter and its view go, the dialog still open
    // Lets events from the teardown run before anything is checked.
    processEvents();
    // The dialog no longer points at its destroyed presenter.
    EXPECT_EQ(presented->presentingViewController(), nullptr);
    ASSERT_TRUE(presented->view().impl().widget) << "the presented view keeps its widget";
    EXPECT_FALSE(presented->view().impl().widget->isVisible());
    // The kept label is detached from the view that died.
    EXPECT_EQ(keptSubview->superview(), nullptr);
    ASSERT_TRUE(keptSubview->impl().widget) << "a subview that lives on keeps its widget";
    EXPECT_EQ(keptSubview->text(), "kept");
    ASSERT_TRUE(grandchild->impl().widget);
    // The grandchild's widget keeps its place under the kept label's widget.
    EXPECT_EQ(grandchild->impl().widget->parentWidget(), keptSubview->impl().widget.data()) << "and its own subviews";
    // No widget named presentation remains anywhere in the application.
    for (const QWidget* widget : QApplication::allWidgets())
        EXPECT_NE(widget->objectName(), "presentation") << "the dialog is gone";
    // Shown again elsewhere, both draw.
    auto again = std::make_shared<UIViewController>();
    // Adding the kept label to a new view makes that view's widget the parent of its widget.
    again->view().addSubview(keptSubview);
    EXPECT_EQ(keptSubview->impl().widget->parentWidget(), again->view().impl().widget.data());
}

} // namespace
