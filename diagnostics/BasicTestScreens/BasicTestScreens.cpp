// The screen-test menu and its test views. A test covers the container that holds the navigation stacks, so it lies
// above everything the application shows; hiding the status bar takes the window full screen.
#include "BasicTestScreens.h"

#include "HardwareTests/HardwareTestScreens.h"
#include "ResolutionPattern.h"

#include "foundation/NSBundle.h"
#include "foundation/NSObjCRuntime.h"
#include "foundation/NSUserDefaults.h"
#include "uikit/UIApplication.h"
#include "uikit/UIGraphics.h"
#include "uikit/UINavigationController.h"
#include "uikit/UIScreen.h"

UIKIT_REGISTER_VIEW_CONTROLLER(ScreenTestsTableViewController)

namespace {

std::shared_ptr<UIView> makeTestView(ScreenTest test, const CGRect& frame) {
    switch (test) {
    case ScreenTest::Resolution: return std::make_shared<ResolutionScreen>(frame);
    case ScreenTest::Red: return std::make_shared<RedFillColor>(frame);
    case ScreenTest::Green: return std::make_shared<GreenFillColor>(frame);
    case ScreenTest::Blue: return std::make_shared<BlueFillColor>(frame);
    case ScreenTest::Gray: return std::make_shared<GrayFillColor>(frame);
    case ScreenTest::White: return std::make_shared<WhiteFillColor>(frame);
    case ScreenTest::Black: return std::make_shared<BlackFillColor>(frame);
    default: break;
    }
    if (auto screen = makeHardwareTestScreen(test, frame)) return screen;
    return std::make_shared<UIView>(frame);
}

} // namespace

// ---- test views ----

ResolutionScreen::ResolutionScreen(const CGRect& frame) : UIView(frame) { setBackgroundColor(UIColor::whiteColor()); }

void ResolutionScreen::drawRect(const CGRect&) {
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context) return;
    // The pattern belongs to the whole view: a redraw of part of it clips the same pattern rather than fitting a
    // new one into the part.
    const CGRect area = bounds();
    ResolutionPatternDraw(
        ResolutionPatternMake(CGRectGetWidth(area), CGRectGetHeight(area), UIScreen::mainScreen().nativeScale()),
        context);
}

RedFillColor::RedFillColor(const CGRect& frame) : UIView(frame) { setBackgroundColor(UIColor::redColor()); }
GreenFillColor::GreenFillColor(const CGRect& frame) : UIView(frame) { setBackgroundColor(UIColor::greenColor()); }
BlueFillColor::BlueFillColor(const CGRect& frame) : UIView(frame) { setBackgroundColor(UIColor::blueColor()); }
GrayFillColor::GrayFillColor(const CGRect& frame) : UIView(frame) { setBackgroundColor(UIColor::grayColor()); }
WhiteFillColor::WhiteFillColor(const CGRect& frame) : UIView(frame) { setBackgroundColor(UIColor::whiteColor()); }
BlackFillColor::BlackFillColor(const CGRect& frame) : UIView(frame) { setBackgroundColor(UIColor::blackColor()); }

// ---- the menu ----

ScreenTestsTableViewController::ScreenTestsTableViewController()
    : ScreenTestsTableViewController(UITableViewStyle::Grouped) {}

ScreenTestsTableViewController::ScreenTestsTableViewController(UITableViewStyle style)
    : UITableViewController(style), TestScreen(std::make_shared<UIView>()) {}

void ScreenTestsTableViewController::viewDidLoad() {
    UITableViewController::viewDidLoad();
    tableView().setDelegate(this);
    tableView().setDataSource(this);
}

long ScreenTestsTableViewController::numberOfSectionsInTableView(UITableView&) {
    return static_cast<long>(ScreenTestsMenuSections().size());
}

long ScreenTestsTableViewController::tableView_numberOfRowsInSection(UITableView&, long section) {
    const auto sections = ScreenTestsMenuSections();
    if (section < 0 || static_cast<size_t>(section) >= sections.size()) return 0;
    return static_cast<long>(sections[section].rows.size());
}

std::optional<std::string> ScreenTestsTableViewController::tableView_titleForHeaderInSection(UITableView&,
                                                                                             long section) {
    const auto sections = ScreenTestsMenuSections();
    if (section < 0 || static_cast<size_t>(section) >= sections.size()) return std::string();
    return NSLocalizedString(sections[section].header);
}

std::shared_ptr<UITableViewCell>
ScreenTestsTableViewController::tableView_cellForRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier_forIndexPath("TestCell", indexPath);
    const ScreenTestsMenuRow* row = ScreenTestsMenuRowAt(indexPath.section, indexPath.row);
    if (row && row->test == ScreenTest::MailResults) {
        cell->textLabel().setText(NSLocalizedString(row->title));
        cell->detailTextLabel().setText(NSLocalizedString(row->detail));
        cell->setAccessoryType(NSUserDefaults::standardUserDefaults().integerForKey("mailHardwareTests") == 1
                                   ? UITableViewCellAccessoryType::Checkmark
                                   : UITableViewCellAccessoryType::None);
    } else if (row && !ScreenTestIsHardwareRow(row->test)) {
        cell->textLabel().setText(NSLocalizedString(row->title));
        cell->detailTextLabel().setText(NSLocalizedString(row->detail));
    } else if (row) {
        // A hardware test says how it last ended, until it runs again.
        std::string detail = NSLocalizedString(row->detail);
        for (const auto& result : loadHardwareTestResults()) {
            if (result.test == row->resultKey)
                detail = NSLocalizedString("Last result:") + " " +
                         NSLocalizedString(hardwareTestOutcomeTitle(result.result));
        }
        cell->textLabel().setText(NSLocalizedString(row->title));
        cell->detailTextLabel().setText(detail);
    }
    return cell;
}

void ScreenTestsTableViewController::tableView_didSelectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) {
    const ScreenTestsMenuRow* row = ScreenTestsMenuRowAt(indexPath.section, indexPath.row);
    if (!row) return;
    if (row->test == ScreenTest::MailResults) {
        auto& defaults = NSUserDefaults::standardUserDefaults();
        defaults.setInteger(defaults.integerForKey("mailHardwareTests") == 1 ? 0 : 1, "mailHardwareTests");
        tableView().reloadData();
        return;
    }
    TestScreen = makeTestView(row->test, UIScreen::mainScreen().bounds());

    // The test covers the container of the navigation stacks. Without one there is nothing to cover the window
    // with, and then no bar is hidden either, so the menu stays usable.
    UINavigationController* navigation = navigationController();
    UIViewController* container = navigation ? navigation->parentViewController() : nullptr;
    if (!container) return;

    navigation->setNavigationBarHidden_animated(true, true);
    container->view().addSubview(TestScreen);
    const auto self = std::static_pointer_cast<ScreenTestsTableViewController>(shared_from_this());
    if (auto* hardware = dynamic_cast<HardwareTestScreen*>(TestScreen.get())) {
        // A hardware test takes touches itself: it ends with its own "Done", or with Escape.
        hardware->setOnClose([weak = std::weak_ptr(self)] {
            if (auto menu = weak.lock()) menu->dismissTest();
        });
        UIApplication::sharedApplication().setStatusBarHidden_withAnimation(true, UIStatusBarAnimation::Slide);
        TestScreen->addKeyCommand(std::make_shared<UIKeyCommand>(UIKeyInputEscape, [weak = std::weak_ptr(self)] {
            if (auto menu = weak.lock()) menu->dismissTest();
        }));
        hardware->appeared();
        return;
    }
    auto tap = std::make_shared<UITapGestureRecognizer>(self, &ScreenTestsTableViewController::someAction);
    UIApplication::sharedApplication().setStatusBarHidden_withAnimation(true, UIStatusBarAnimation::Slide);
    TestScreen->addGestureRecognizer(tap);
    // Escape leaves the test as a tap does, as a desktop user expects.
    TestScreen->addKeyCommand(std::make_shared<UIKeyCommand>(UIKeyInputEscape, [weak = std::weak_ptr(self)] {
        if (auto menu = weak.lock()) menu->dismissTest();
    }));
}

void ScreenTestsTableViewController::someAction(UIGestureRecognizer&) { dismissTest(); }

void ScreenTestsTableViewController::dismissTest() {
    UIApplication::sharedApplication().setStatusBarHidden_withAnimation(false, UIStatusBarAnimation::Slide);
    if (UINavigationController* navigation = navigationController())
        navigation->setNavigationBarHidden_animated(false, true);
    TestScreen->removeFromSuperview();
    // A hardware test stops whatever it runs; one that ended shows its result on its row.
    if (auto* hardware = dynamic_cast<HardwareTestScreen*>(TestScreen.get())) {
        hardware->leave();
        tableView().reloadData();
    }
}

void ScreenTestsTableViewController::viewWillDisappear(bool animated) {
    UITableViewController::viewWillDisappear(animated);
    // The desktop's back keys can leave the menu while a test covers the window; the test goes with it.
    if (TestScreen->superview()) dismissTest();
}

void ScreenTestsTableViewController::viewDidLayoutSubviews() {
    UITableViewController::viewDidLayoutSubviews();
    TestScreen->setFrame(ScreenTestsTestScreenFrame(UIScreen::mainScreen().bounds(), NSFoundationVersionNumber,
                                                    UIApplication::sharedApplication().statusBarOrientation()));
}
