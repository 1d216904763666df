// The detail page in the real main window: grouping of a page's rows into sections, the Battery page's refresh,
// the About page, copying (Ctrl+C, right-click menu, long press), links through the desktop and the alert for one
// it cannot open, the report submission's alerts, long values that wrap, and rows without a value.
#include "ScreensTestSupport.h"
#include "TestSupport.h"

#include "foundation/NSBundle.h"
#include "foundation/NSLog.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/Settings.h"

#include <nlohmann/json.hpp>
#include "host/utsname.h"
#include "ReportFormats.h"
#include "messageui/MFMailComposeViewController.h"
#include "uikit/UIAlertController.h"
#include "uikit/UIPasteboard.h"

#include <QMenu>
#include <QPushButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace screenstest;
using ::testing::HasSubstr;

// Counts "checkBatteryStatus" posts and remembers their senders while it lives.
struct BatteryRefreshes {
    // Registers this object as the observer of "checkBatteryStatus" and stores each notification's
    // object, in order of posting.
    BatteryRefreshes() {
        NSNotificationCenter::defaultCenter().addObserver(
            this, "checkBatteryStatus", nullptr, [this](const NSNotification& n) { senders.push_back(n.object); });
    }
    // The block captures this, so the observer is removed before the object goes away.
    ~BatteryRefreshes() { NSNotificationCenter::defaultCenter().removeObserver(this); }
    std::vector<const void*> senders;
};

// URLs handed to the desktop while it lives.
struct OpenedURLs {
    OpenedURLs() {
        // Replaces the application's URL opener with one that records each URL and reports
        // success. The destructor puts back an empty opener.
        UIApplication::sharedApplication().setURLOpener([this](const std::string& url) {
            urls.push_back(url);
            return true;
        });
    }
    ~OpenedURLs() { UIApplication::sharedApplication().setURLOpener({}); }
    std::vector<std::string> urls;
};

QPushButton* alertButton(UIAlertController& alert, const std::string& title) {
    // Finds the alert's button by its object name, "alertAction:" followed by the action title. It
    // returns null when the alert has no such action.
    return alert.view().impl().widget->findChild<QPushButton*>(QString::fromStdString("alertAction:" + title));
}

class DetailPage : public ::testing::Test {
protected:
    TestCatalogue catalogue;
    // Every test starts from a fresh standard catalogue, so pages changed by one test do not carry
    // into another.
    void SetUp() override { fillStandardCatalogue(catalogue); }
};

TEST_F(DetailPage, GroupsDisplayedRowsBySectionInTheOrderOfEachSectionsFirstRow) {
    const struct {
        const char* name;
        ItemList page;
        std::vector<Row> expected;
    } cases[] = {
        {"sections apart join the first",
         {pageRow("a", "A", "1", "Basic"), pageRow("b", "B", "2", "Extra"), pageRow("c", "C", "3", "Basic")},
         {{"Basic", "A", "1"}, {"Basic", "C", "3"}, {"Extra", "B", "2"}}},
        {"letter case makes another section",
         {pageRow("a", "A", "1", "Basic"), pageRow("b", "B", "2", "basic")},
         {{"Basic", "A", "1"}, {"basic", "B", "2"}}},
        {"hidden rows are left out",
         {pageRow("a", "A", "1", "Basic", false), pageRow("b", "B", "2", "Extra")},
         {{"Extra", "B", "2"}}},
        {"all hidden: no sections", {pageRow("a", "A", "1", "Basic", false)}, {}},
    };
    for (const auto& c : cases) {
        (*catalogue.detailPages())[2] = c.page;
        MainWindow main(catalogue, UIUserInterfaceIdiom::Pad);
        clickRow(main.master().tableView(), {0, 2});
        ASSERT_NE(main.detail(), nullptr) << c.name;
        EXPECT_EQ(main.detail()->title(), "Memory") << c.name;
        // Sections follow the order of their first rows. In the first case, Basic's first row A
        // comes before Extra's B, so C joins Basic ahead of Extra. Names are compared
        // case-sensitively, and rows passed false as their fifth argument are hidden.
        EXPECT_EQ(rowsOf(main.detail()->tableView()), c.expected) << c.name;
        EXPECT_TRUE(main.detail()->navigationItem().leftItemsSupplementBackButton) << c.name;
    }
}

TEST_F(DetailPage, OnlyTheBatteryPageRefreshesTheBatteryOnceBeforeGrouping) {
    MainWindow main(catalogue, UIUserInterfaceIdiom::Phone);
    for (long page = 0; page < 8; ++page) {
        // A new counter for each page keeps the posts of one page apart from the next. On the
        // Phone idiom each page is pushed and then popped, so the overview list is on top again
        // for the next click.
        BatteryRefreshes refreshes;
        clickRow(main.master().tableView(), {0, page});
        ASSERT_NE(main.detail(), nullptr);
        // Of the eight pages, only page 6 (the Battery page) posts, exactly once, with the
        // overview list as sender.
        if (page == 6) {
            ASSERT_EQ(refreshes.senders.size(), 1u);
            EXPECT_EQ(refreshes.senders[0], &main.master()) << "sent by the overview list";
        } else {
            EXPECT_TRUE(refreshes.senders.empty()) << "page " << page;
        }
        main.primaryNav().popViewControllerAnimated(false);
    }
}

TEST_F(DetailPage, AboutPageHasFiveLinkRowsSixtyPointsHigh) {
    Settings::shared().set("webAddress", "https://www.tavrin.example/");
    Settings::shared().set("copyright", "Copyright © 2026 Quillmere.");
    MainWindow main(catalogue, UIUserInterfaceIdiom::Pad);
    clickRow(main.master().tableView(), {3, 0});
    auto* about = main.detail();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->title(), "Support & About");
    const auto& bundle = NSBundle::mainBundle();
    // The version reads as short version, a space, then the build in brackets, for example "1.0
    // (1)".
    const std::string version = *bundle.objectForInfoDictionaryKey("CFBundleShortVersionString") + " (" +
                                *bundle.objectForInfoDictionaryKey("CFBundleVersion") + ")";
    const std::vector<Row> expected = {
        {"About Tavrin", "Tavrin for iOS", "Version " + version},
        {"About Tavrin", "Technical support", "Join the Tavrin community."},
        {"About Tavrin", "Try Tavrin for Windows PC", "Hardware monitoring, benchmarks, stress tests, and more."},
        {"About Tavrin", "Submit report", "Send us your report to help us fix bugs and further improve Tavrin."},
        {"About Tavrin", "Copyright", "Copyright © 2026 Quillmere."},
    };
    EXPECT_EQ(rowsOf(about->tableView()), expected);
    auto& tree = treeOf(about->tableView());
    for (long r = 0; r < 5; ++r) {
        // Each of the five rows must be 60 points high and use the DetailSubCell identifier.
        EXPECT_EQ(tree.visualRect(modelIndex(about->tableView(), {0, r})).height(), 60) << r;
        EXPECT_EQ(about->tableView().cellForRowAtIndexPath({0, r})->reuseIdentifier(), "DetailSubCell");
    }
}

TEST_F(DetailPage, CopiesLabelAndValueByKeyboardMenuAndLongPress) {
    MainWindow main(catalogue, UIUserInterfaceIdiom::Pad);
    auto& table = main.detail()->tableView();
    auto& tree = treeOf(table);
    const QModelIndex first = modelIndex(table, {0, 0});
    const QModelIndex second = modelIndex(table, {1, 0});

    // The pasteboard is emptied first, so the expected text can only have come from the copy.
    UIPasteboard::generalPasteboard().setString("");
    clickRow(table, {0, 0});
    QTest::keyClick(&tree, Qt::Key_C, Qt::ControlModifier);
    // Ctrl+C copies the selected row as label, colon, space, value.
    EXPECT_EQ(UIPasteboard::generalPasteboard().string(), "Device row: PinePhone");

    // Right-click: the menu offers only Copy.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, tree.visualRect(second).center(),
                                 tree.viewport()->mapToGlobal(tree.visualRect(second).center()));
    QApplication::sendEvent(tree.viewport(), &rightClick);
    auto* menu = tree.findChild<QMenu*>("rowMenu");
    ASSERT_NE(menu, nullptr);
    // The menu must hold exactly one action, and triggering it copies the right-clicked row: the
    // first row of section 1, not the selected one.
    ASSERT_EQ(menu->actions().size(), 1);
    menu->actions().front()->trigger();
    EXPECT_EQ(UIPasteboard::generalPasteboard().string(), "Other row: x");
    // The closed menu stays a child of the tree. That is why openMenu below looks for a visible
    // rowMenu instead of taking the first one found.
    menu->close();

    // A long press opens the same menu and selects nothing.
    UIPasteboard::generalPasteboard().setString("");
    const QPoint where = tree.visualRect(first).center();
    auto openMenu = [&]() -> QMenu* {
        for (auto* candidate : tree.findChildren<QMenu*>("rowMenu")) {
            if (candidate->isVisible()) return candidate;
        }
        return nullptr;
    };
    // The press alone opens nothing. The menu must appear while the button is held, within 10
    // seconds, and before the release.
    QTest::mousePress(tree.viewport(), Qt::LeftButton, {}, where);
    EXPECT_EQ(openMenu(), nullptr) << "a press alone is not yet a long press";
    ASSERT_TRUE(QTest::qWaitFor([&] { return openMenu() != nullptr; }, 10000));
    QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, where);
    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    menu->actions().front()->trigger();
    // The long press on row {0, 0} copies that row, the same text as Ctrl+C did.
    EXPECT_EQ(UIPasteboard::generalPasteboard().string(), "Device row: PinePhone");
}

TEST_F(DetailPage, LinkRowsOpenThroughTheDesktopAndRowsWithoutLinkDoNothing) {
    Settings::shared().set("webAddress", "https://www.tavrin.example/");
    Settings::shared().set("forumAddress", "https://forum.tavrin.example/");
    OpenedURLs opened;
    MainWindow main(catalogue, UIUserInterfaceIdiom::Pad);
    clickRow(main.master().tableView(), {3, 0});
    auto& table = main.detail()->tableView();
    clickRow(table, {0, 0});
    clickRow(table, {0, 1});
    clickRow(table, {0, 4}); // Copyright: no link
    // Rows 0 and 1 open the web and forum addresses in that order, and row 4 adds nothing.
    EXPECT_EQ(opened.urls, (std::vector<std::string>{"https://www.tavrin.example/", "https://forum.tavrin.example/"}));
    EXPECT_EQ(table.indexPathForSelectedRow(), (NSIndexPath{0, 4})) << "the row stays selected";

    // Information rows have no link either.
    clickRow(main.master().tableView(), {0, 0});
    clickRow(main.detail()->tableView(), {0, 0});
    // An information row of page 0 is clicked, and still only the two earlier URLs were opened.
    EXPECT_EQ(opened.urls.size(), 2u);
}

TEST_F(DetailPage, WithoutAMailAccountSubmittingShowsOnlyTheNotice) {
    // The mail answer is forced to false and reset to nullopt at the end, so later tests get the
    // default answer.
    MFMailComposeViewController::setCanSendMailAnswer(false);
    BatteryRefreshes refreshes;
    MainWindow main(catalogue, UIUserInterfaceIdiom::Pad);
    clickRow(main.master().tableView(), {3, 0});
    auto* about = main.detail();
    clickRow(about->tableView(), {0, 3});
    auto* alert = dynamic_cast<UIAlertController*>(about->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Cannot Submit Report");
    EXPECT_EQ(alert->message(),
              "There must be at least one mail account configured on your device to send reports to us.");
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0]->title(), "OK");
    auto* ok = alertButton(*alert, "OK");
    ASSERT_NE(ok, nullptr);
    ok->click();
    processEvents();
    EXPECT_EQ(about->presentedViewController(), nullptr);
    // Building a report posts "checkBatteryStatus", so no post shows that the notice alone was
    // shown.
    EXPECT_TRUE(refreshes.senders.empty()) << "no report is built";
    MFMailComposeViewController::setCanSendMailAnswer(std::nullopt);
}

TEST_F(DetailPage, ConfirmationCancelBuildsNothingAndSubmitComposesTheReport) {
    MFMailComposeViewController::setCanSendMailAnswer(true);
    Settings::shared().set("reportEmail", "reports@tavrin.example");
    MainWindow main(catalogue, UIUserInterfaceIdiom::Pad);
    clickRow(main.master().tableView(), {3, 0});
    auto* about = main.detail();

    BatteryRefreshes refreshes;
    clickRow(about->tableView(), {0, 3});
    auto* alert = dynamic_cast<UIAlertController*>(about->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Submit Report");
    EXPECT_EQ(alert->message(),
              "You are about to submit a report of your device to Quillmere Ltd. There are no personal "
              "details included in the report.");
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0]->title(), "Cancel");
    EXPECT_EQ(alert->actions()[1]->title(), "Submit Report");
    // Submit Report is both the preferred action and the default button, so Return would pick it.
    EXPECT_EQ(alert->preferredAction(), alert->actions()[1].get());
    EXPECT_TRUE(alertButton(*alert, "Submit Report")->isDefault());
    alertButton(*alert, "Cancel")->click();
    processEvents();
    EXPECT_EQ(about->presentedViewController(), nullptr);
    EXPECT_TRUE(refreshes.senders.empty()) << "Cancel builds nothing";

    clickRow(about->tableView(), {0, 3});
    alert = dynamic_cast<UIAlertController*>(about->presentedViewController());
    ASSERT_NE(alert, nullptr);
    alertButton(*alert, "Submit Report")->click();
    processEvents();
    // Only the second try, confirmed with Submit Report, posts the refresh, once, with the About
    // page as sender.
    ASSERT_EQ(refreshes.senders.size(), 1u);
    EXPECT_EQ(refreshes.senders[0], about) << "the report is built with the detail page as sender";
    auto* composer = dynamic_cast<MFMailComposeViewController*>(about->presentedViewController());
    ASSERT_NE(composer, nullptr);
    host::utsname system{};
    host::uname(&system);
    // The subject is "Tavrin for iOS v", the short version, " Report (", the machine name from
    // uname, and ")".
    EXPECT_EQ(composer->subject(),
              "Tavrin for iOS v" + *NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString") +
                  " Report (" + system.machine + ")");
    EXPECT_EQ(composer->toRecipients(), std::vector<std::string>{"reports@tavrin.example"});
    EXPECT_TRUE(composer->messageBodyIsHTML());
    EXPECT_THAT(composer->messageBody(), HasSubstr("<html"));
    // The page shares the catalogue's own detail pages pointer rather than another list.
    EXPECT_EQ(about->detailPages, catalogue.detailPages());

    LogCapture log;
    // The delegate is told the mail was cancelled. It logs "Mail cancelled" and dismisses the
    // composer.
    composer->mailComposeDelegate()->mailComposeController_didFinishWithResult_error(
        *composer, MFMailComposeResult::Cancelled, nullptr);
    EXPECT_TRUE(log.contains("Mail cancelled"));
    EXPECT_EQ(about->presentedViewController(), nullptr);
    MFMailComposeViewController::setCanSendMailAnswer(std::nullopt);
}

TEST_F(DetailPage, ALongValueWrapsOverSeveralLinesAndARefreshShowsOnTheOpenPage) {
    std::string longValue;
    // Forty copies of a 15-character phrase give a 600-character value, far wider than one line.
    for (int i = 0; i < 40; ++i) longValue += "wrapping words ";
    (*catalogue.detailPages())[0] = {pageRow("short", "Short", "one line", "Basic"),
                                     pageRow("long", "Long", longValue, "Basic")};
    MainWindow main(catalogue, UIUserInterfaceIdiom::Pad);
    auto& table = main.detail()->tableView();
    auto& tree = treeOf(table);
    const int shortHeight = tree.visualRect(modelIndex(table, {0, 0})).height();
    const int longHeight = tree.visualRect(modelIndex(table, {0, 1})).height();
    // The long row must be more than 20 points taller than the one-line row, which shows it
    // wrapped.
    EXPECT_GT(longHeight, shortHeight + 20) << "the long value takes several lines";

    // The "short" row's value is changed in place. Posting "reload_data" with the catalogue as
    // sender must refresh the page already open, without reopening it.
    catalogue.modifyValue_keyToSearch_newValueForKey_DisplayThisInfo_ReportThisInfo(*catalogue.detailPages(), "short",
                                                                                    "refreshed", true, true);
    NSNotificationCenter::defaultCenter().postNotificationName("reload_data", &catalogue);
    processEvents();
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 0})->detailTextLabel().text, "refreshed");
}

TEST_F(DetailPage, ARowWithoutAValueSaysNotReportedDimmedAndEveryRowOfThePageIsAsHigh) {
    auto empty = pageRow("voltage", "Voltage", "", "Battery");
    // The value is removed entirely, while the "  " row below has a value made only of spaces.
    // Both must read "Not reported".
    empty->infoValue.reset();
    (*catalogue.detailPages())[0] = {pageRow("status", "Status", "Discharging", "Battery"), empty,
                                     pageRow("blank", "Capacity", "  ", "Battery"),
                                     pageRow("measured", "Measured Voltage", "12.229 V", "Battery")};
    MainWindow main(catalogue, UIUserInterfaceIdiom::Pad);
    auto& table = main.detail()->tableView();
    EXPECT_EQ(rowsOf(table), (std::vector<Row>{{"Battery", "Status", "Discharging"},
                                               {"Battery", "Voltage", "Not reported"},
                                               {"Battery", "Capacity", "Not reported"},
                                               {"Battery", "Measured Voltage", "12.229 V"}}));
    auto& tree = treeOf(table);
    const int height = tree.visualRect(modelIndex(table, {0, 0})).height();
    for (long r = 0; r < 4; ++r) {
        const QModelIndex index = modelIndex(table, {0, r});
        // Every row is as high as the first, so the placeholder rows take no extra or less room.
        EXPECT_EQ(tree.visualRect(index).height(), height) << "row " << r;
        const auto colour = index.data(uikitgui::SectionedTableModel::DetailColorRole).value<UIColor>();
        const bool absent = r == 1 || r == 2;
        // Only rows 1 and 2 carry the secondary label colour, and rows with real values keep the
        // default.
        EXPECT_EQ(colour == UIColor::secondaryLabelColor(), absent) << "row " << r << ": only the absence is dimmed";
    }
    // The reports keep the empty cell.
    const std::string text = reportText({"1.0 (1)", {}, *catalogue.detailPages(), {}});
    EXPECT_THAT(text, Not(HasSubstr("Not reported")));
    EXPECT_THAT(text, HasSubstr("Measured Voltage"));
}

// Alerts for an address the desktop could not open, while the test lives: the page shows them.
class UnopenedLinks : public DetailPage {
protected:
    void SetUp() override {
        DetailPage::SetUp();
        // Every test in this fixture opens the same web address, so it is set once here after the
        // base catalogue.
        Settings::shared().set("webAddress", "https://www.tavrin.example/");
    }
    static UIAlertController* alertOn(UIViewController& page) {
        // Returns null when nothing is presented, or when what is presented is not an alert.
        return dynamic_cast<UIAlertController*>(page.presentedViewController());
    }
    // Opens the About page's first link, and returns the page.
    DetailTableViewController& openWebAddress(MainWindow& main) {
        // Row {3, 0} of the overview opens the About page, and its row 0 is the web address link.
        clickRow(main.master().tableView(), {3, 0});
        auto* about = main.detail();
        clickRow(about->tableView(), {0, 0});
        return *about;
    }
};

TEST_F(UnopenedLinks, AnAddressThatCannotBeHandedOverShowsInAnAlertToCopy) {
    // The opener refuses every URL, so the page must show the address in an alert instead.
    UIApplication::sharedApplication().setURLOpener([](const std::string&) { return false; });
    MainWindow main(catalogue, UIUserInterfaceIdiom::Pad);
    auto& about = openWebAddress(main);
    auto* alert = alertOn(about);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Cannot Open Link");
    EXPECT_EQ(alert->message(), "https://www.tavrin.example/");
    ASSERT_EQ(alert->actions().size(), 2u);
    UIPasteboard::generalPasteboard().setString("");
    alertButton(*alert, "Copy Address")->click();
    processEvents();
    // Copy Address puts the exact URL on the pasteboard and dismisses the alert.
    EXPECT_EQ(UIPasteboard::generalPasteboard().string(), "https://www.tavrin.example/");
    EXPECT_EQ(about.presentedViewController(), nullptr);
    UIApplication::sharedApplication().setURLOpener({});
}

TEST_F(UnopenedLinks, TheDesktopWithoutXdgOpenOrWithOneThatFailsGivesTheAlertAndOneThatWorksDoesNot) {
    testsupport::TempDir bin;
    struct Case {
        const char* name;
        const char* opener; // the xdg-open script, or none
        bool alert;
    } cases[] = {
        {"no xdg-open", nullptr, true},
        {"xdg-open fails", "#!/bin/sh\necho \"$1\" > \"${0%/*}/seen\"\nexit 4\n", true},
        {"xdg-open opens", "#!/bin/sh\necho \"$1\" > \"${0%/*}/seen\"\nexit 0\n", false},
    };
    for (const auto& c : cases) {
        // The script and its "seen" file are removed before each case, so nothing from the
        // previous case is found.
        std::filesystem::remove(bin.path() / "xdg-open");
        std::filesystem::remove(bin.path() / "seen");
        if (c.opener) bin.writeProgram("xdg-open", c.opener);
        // PATH holds only the temporary folder, so the only xdg-open that can be found is the
        // script written here, or none at all.
        testsupport::ScopedEnvironment path("PATH", bin.path().c_str());
        MainWindow main(catalogue, UIUserInterfaceIdiom::Pad);
        auto& about = openWebAddress(main);
        if (c.opener) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(bin.path() / "seen"); }, 5000)) << c.name;
            EXPECT_EQ(testsupport::readFile(bin.path() / "seen"), "https://www.tavrin.example/\n") << c.name;
        }
        if (c.alert) {
            // A missing xdg-open and one that exits with 4 both lead to the alert, waited for up
            // to 5 seconds.
            ASSERT_TRUE(QTest::qWaitFor([&] { return alertOn(about) != nullptr; }, 5000)) << c.name;
            EXPECT_EQ(alertOn(about)->message(), "https://www.tavrin.example/") << c.name;
            alertButton(*alertOn(about), "OK")->click();
            processEvents();
        } else {
            // After a successful exit, waiting 300 ms gives a late alert time to appear before
            // checking that none did.
            QTest::qWait(300);
            EXPECT_EQ(alertOn(about), nullptr) << c.name;
        }
    }
}

} // namespace
