// The overview list and the preparation of the pages it opens.
#include "MasterViewController.h"

#include "DetailTableViewController.h"
#include "InfoCatalogue.h"
#include "WindowText.h"

#include "foundation/NSBundle.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSString.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/Settings.h"
#include "storekit/SKStoreReviewController.h"
#include "uikit/UIApplication.h"
#include "uikit/UIDevice.h"
#include "uikit/UISplitViewController.h"

// Shows the home list in four fixed sections: the catalogue's overview rows, two diagnostics rows,
// one report row and one About row. When the application delegate is an InfoCatalogue, it supplies
// the overview items and the detail pages. They are fetched again on each appearance and on each
// "reload_data" notification, which is observed only between viewWillAppear and viewWillDisappear.
// Each overview cell carries its row number as its tag, and prepareInformationPage reads that tag
// from the selected cell to choose which page of detailPages it groups into the
// DetailTableViewController. In a two-column layout, the first page opens beside the list while
// the detail column holds an unprepared page.
UIKIT_REGISTER_VIEW_CONTROLLER(MasterViewController)

namespace {

// The values are the table's section indexes, so their order is the order on screen.
enum Section : long { kOverview = 0, kDiagnostics = 1, kReport = 2, kSupport = 3, kSectionCount = 4 };

// The colour of the report row's detail text.
const UIColor kReportDetailColor = UIColor::colorWithRed_green_blue_alpha(0.19607843, 0.43137255, 0.74117649, 1);

// Indexed by page number, which is the overview row's tag; a page number outside this list gets an
// empty title.
constexpr const char* kPageTitles[] = {"Device", "Processor", "Memory",  "Display",
                                       "Camera", "Network",   "Battery", "Operating System"};
// The index of "Battery" in kPageTitles; the two must change together.
constexpr long kBatteryPage = 6;

// Null when the delegate is not an InfoCatalogue; callers then keep the containers they already
// hold.
InfoCatalogue* catalogue() { return dynamic_cast<InfoCatalogue*>(UIApplication::sharedApplication().delegate()); }

bool isPad() { return UIDevice::currentDevice().userInterfaceIdiom() == UIUserInterfaceIdiom::Pad; }

std::string infoText(std::string_view key) {
    // A key missing from the bundle's information yields an empty string, so the About row would
    // read "Version " with nothing after it.
    return NSBundle::mainBundle().objectForInfoDictionaryKey(key).value_or("");
}

// In the split view the detail page sits inside a navigation controller, so its top view
// controller is the candidate. The result is null when that is not a DetailTableViewController,
// and prepareForSegue_sender then prepares nothing.
DetailTableViewController* detailDestination(const UIStoryboardSegue& segue) {
    UIViewController* destination = segue.destinationViewController().get();
    if (auto* nav = dynamic_cast<UINavigationController*>(destination)) destination = nav->topViewController();
    return dynamic_cast<DetailTableViewController*>(destination);
}

} // namespace

MasterViewController::MasterViewController() = default;

// The observer is also removed here, since viewWillDisappear is the only other place that removes
// it.
MasterViewController::~MasterViewController() { NSNotificationCenter::defaultCenter().removeObserver(this); }

void MasterViewController::awakeFromNib() {
    UITableViewController::awakeFromNib();
    // On iPad the selection is kept, so the row of the page beside the list stays highlighted; the
    // list asks for 320 by 600 points.
    if (isPad()) {
        clearsSelectionOnViewWillAppear = false;
        setPreferredContentSize(CGSizeMake(320, 600));
    }
}

void MasterViewController::viewDidLoad() {
    UITableViewController::viewDidLoad();
    // AllVisible keeps the list and the page side by side whenever the split view is not
    // collapsed.
    if (auto* split = splitViewController())
        split->setPreferredDisplayMode(UISplitViewControllerDisplayMode::AllVisible);
}

void MasterViewController::viewWillAppear(bool animated) {
    // 1. the catalogue's own containers
    if (auto* source = catalogue()) {
        overviewItems = source->overviewItems();
        detailPages = source->detailPages();
    }
    // 2. a fresh report row
    auto report = std::make_shared<SysInfoData>();
    report->infoLabel = NSLocalizedString("Send Report");
    report->infoValue = "";
    report->icon = "report.png";
    // Replaced on each appearance, so the report section always has exactly one row.
    reportItems = {report};
    // 3. redraw on every refresh while on screen
    NSNotificationCenter::defaultCenter().addObserver(this, "reload_data", nullptr,
                                                      [this](const NSNotification&) { reload_data(); });
    // The selection shows the row whose screen stands beside the list; in one column it goes when the list is back.
    clearsSelectionOnViewWillAppear = !showsPagesBeside();
    // UITableViewController clears the selection inside its own viewWillAppear, so the flag must
    // be set before this call to take effect on this appearance.
    UITableViewController::viewWillAppear(animated);
    // 4. with two columns, the first page beside the list while nothing else stands there
    if (showsPagesBeside() && besideIsEmpty()) openFirstPage();
    // 5.
    reload_data();
}

// With a split view, two columns show whenever it is not collapsed; without one, only an iPad
// counts as two columns.
bool MasterViewController::showsPagesBeside() const {
    const auto* split = splitViewController();
    return split ? !split->isCollapsed() : isPad();
}

// True when there is no split view or it has fewer than two children. With a second child, it is
// true only when that child is a navigation controller topped by a DetailTableViewController whose
// detailSectionData is still absent. It is false for any other screen, including a prepared page.
bool MasterViewController::besideIsEmpty() const {
    const auto* split = splitViewController();
    if (!split) return true;
    if (split->viewControllers().size() < 2) return true;
    // The layout's own detail page, which nothing has prepared, stands for an empty column.
    const auto* nav = dynamic_cast<const UINavigationController*>(split->viewControllers()[1].get());
    const auto* page = nav ? dynamic_cast<const DetailTableViewController*>(nav->topViewController()) : nullptr;
    return page && !page->detailSectionData;
}

void MasterViewController::openFirstPage() {
    // The row must be selected before the segue, because prepareInformationPage takes the page
    // from the selected row's cell; with no overview rows no cell is found, and the page opens
    // untitled and empty.
    tableView().selectRowAtIndexPath_animated_scrollPosition(NSIndexPath{kOverview, 0}, false,
                                                             UITableViewScrollPosition::None);
    performSegueWithIdentifier_sender("showDetail", this);
}

void MasterViewController::showSelectedRowBeside() {
    // cellForRowAtIndexPath returns null for a row scrolled off screen, so an off-screen selection
    // also falls back to the first page.
    if (const auto selected = tableView().indexPathForSelectedRow();
        selected && tableView().cellForRowAtIndexPath(*selected))
        tableView().userSelectedRow(*selected);
    else
        openFirstPage();
}

void MasterViewController::viewDidAppear(bool animated) {
    UITableViewController::viewDidAppear(animated);
    // The fifth launch of the installed build.
    if (NSUserDefaults::standardUserDefaults().integerForKey("launchCount") == 4)
        SKStoreReviewController::requestReview();
}

void MasterViewController::viewWillDisappear(bool animated) {
    // Removing the observer here stops reloads while the list is off screen; viewWillAppear adds
    // it again.
    NSNotificationCenter::defaultCenter().removeObserver(this);
    UITableViewController::viewWillDisappear(animated);
}

// Run by the "reload_data" notification as well as at the end of viewWillAppear; without a
// catalogue it only redraws the existing rows.
void MasterViewController::reload_data() {
    if (auto* source = catalogue()) {
        overviewItems = source->overviewItems();
        detailPages = source->detailPages();
    }
    tableView().reloadData();
}

long MasterViewController::numberOfSectionsInTableView(UITableView&) { return kSectionCount; }

long MasterViewController::tableView_numberOfRowsInSection(UITableView&, long section) {
    switch (section) {
    // Zero rows until a catalogue has supplied the overview items.
    case kOverview: return overviewItems ? static_cast<long>(overviewItems->size()) : 0;
    case kDiagnostics: return 2;
    case kReport: return static_cast<long>(reportItems.size());
    case kSupport: return 1;
    default: return 0;
    }
}

std::optional<std::string> MasterViewController::tableView_titleForHeaderInSection(UITableView&, long section) {
    switch (section) {
    case kOverview: return NSLocalizedString("Overview");
    case kDiagnostics: return NSLocalizedString("Diagnostics");
    case kReport: return NSLocalizedString("Report");
    case kSupport: return NSLocalizedString("Support & About");
    default: return "";
    }
}

// Each section dequeues its own cell identifier, which the storyboard must provide; every row ends
// with a disclosure indicator.
std::shared_ptr<UITableViewCell> MasterViewController::tableView_cellForRowAtIndexPath(UITableView& table,
                                                                                       const NSIndexPath& indexPath) {
    const long r = indexPath.row;
    std::shared_ptr<UITableViewCell> cell;
    switch (indexPath.section) {
    case kOverview: {
        const auto& item = *overviewItems->at(static_cast<size_t>(r));
        cell = table.dequeueReusableCellWithIdentifier_forIndexPath("InfoCell", indexPath);
        cell->textLabel().setText(item.infoLabel.value_or(""));
        // The value in the user's language; a row without one says so, dimmed.
        const auto value = windowValue(item.infoValue);
        cell->detailTextLabel().setText(value ? *value : notReportedText());
        cell->detailTextLabel().setTextColor(value ? UIColor::systemBlueColor() : UIColor::secondaryLabelColor());
        cell->imageView().setImage(UIImage::imageNamed(item.icon.value_or("")));
        // The tag is the row number, which prepareInformationPage uses as the page index, so
        // overview row 2 opens page 2 of detailPages with the title "Memory".
        cell->setTag(r);
        break;
    }
    case kDiagnostics:
        // Row 0 is the sensor information and any other row is the screen tests, matching the two
        // rows counted for this section.
        if (r == 0) {
            cell = table.dequeueReusableCellWithIdentifier_forIndexPath("InfoLocCell", indexPath);
            cell->textLabel().setText(NSLocalizedString("Sensor Information"));
            cell->imageView().setImage(UIImage::imageNamed("sensors.png"));
        } else {
            cell = table.dequeueReusableCellWithIdentifier_forIndexPath("ScreenDiagCell", indexPath);
            cell->textLabel().setText(NSLocalizedString("Screen Tests"));
            cell->imageView().setImage(UIImage::imageNamed("screendiag.png"));
        }
        break;
    case kReport: {
        const auto& item = *reportItems.at(static_cast<size_t>(r));
        cell = table.dequeueReusableCellWithIdentifier_forIndexPath("ReportCell", indexPath);
        cell->textLabel().setText(item.infoLabel.value_or(""));
        cell->detailTextLabel().setText(item.infoValue.value_or(""));
        cell->detailTextLabel().setTextColor(kReportDetailColor);
        cell->imageView().setImage(UIImage::imageNamed("report.png"));
        cell->setTag(r);
        break;
    }
    // Reached only for the support section, the last of the four.
    default:
        cell = table.dequeueReusableCellWithIdentifier_forIndexPath("AboutCell", indexPath);
        cell->textLabel().setText("Tavrin for iOS");
        cell->detailTextLabel().setText(
            NSString::stringWithFormat("Version %@", infoText("CFBundleShortVersionString")));
        cell->imageView().setImage(UIImage::imageNamed("tavrin_logo_icon"));
        break;
    }
    cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

void MasterViewController::prepareForSegue_sender(UIStoryboardSegue& segue, const void*) {
    // Any other segue leaves the destination untouched.
    if (segue.identifier() != "showDetail" && segue.identifier() != "showAbout") return;
    auto* destination = detailDestination(segue);
    if (!destination) return;
    if (segue.identifier() == "showDetail")
        prepareInformationPage(*destination);
    else
        prepareAboutPage(*destination);
}

void MasterViewController::prepareInformationPage(DetailTableViewController& destination) {
    // 1. the page of the selected overview row
    long page = -1;
    // The page number comes from the selected cell's tag; with no selection, or with the selected
    // cell off screen, it stays -1 and the page shows no title and no rows.
    if (const auto selected = tableView().indexPathForSelectedRow()) {
        if (const auto cell = tableView().cellForRowAtIndexPath(*selected)) page = cell->tag();
    }
    // 2.
    destination.detailSectionData.emplace();
    destination.detailSectionNames.emplace();
    // 3. the title; the Battery page is grouped from fresh battery values
    const bool known = page >= 0 && page < static_cast<long>(std::size(kPageTitles));
    destination.setTitle(known ? NSLocalizedString(kPageTitles[page]) : "");
    if (page == kBatteryPage) NSNotificationCenter::defaultCenter().postNotificationName("checkBatteryStatus", this);
    // Every other page gets a null session, which removes a chart left from an earlier Battery
    // page; the session is also null without a catalogue.
    destination.setPowerSession(page == kBatteryPage && catalogue() ? catalogue()->powerSession : nullptr);
    // 4. group the displayed items by section, in the order of each section's first item
    if (detailPages && page >= 0 && page < static_cast<long>(detailPages->size())) {
        auto& names = *destination.detailSectionNames;
        auto& data = *destination.detailSectionData;
        for (const auto& item : (*detailPages)[static_cast<size_t>(page)]) {
            if (!item->displayInfo) continue;
            const std::string section = item->section.value_or("");
            const auto found = std::find(names.begin(), names.end(), section);
            if (found != names.end()) {
                data[static_cast<size_t>(found - names.begin())].push_back(item);
            } else {
                names.push_back(section);
                data.push_back({item});
            }
        }
    }
    // 5.
    destination.navigationItem().setLeftItemsSupplementBackButton(true);
    // 6.
    destination.tableView().reloadData();
}

void MasterViewController::prepareAboutPage(DetailTableViewController& destination) {
    destination.detailSectionData.emplace();
    destination.detailSectionNames.emplace();
    destination.setTitle(NSLocalizedString("Support & About"));
    // A fixed height of 60 points for every About row; prepareInformationPage leaves rowHeight as
    // it finds it.
    destination.rowHeight = 60;
    auto& settings = Settings::shared();
    const ItemList rows = {
        SysInfoData::initWithLabel_ItemValue_ItemLink("Tavrin for iOS",
                                                      NSString::stringWithFormat("Version %@ (%@)",
                                                                                 infoText("CFBundleShortVersionString"),
                                                                                 infoText("CFBundleVersion")),
                                                      settings.text("webAddress")),
        SysInfoData::initWithLabel_ItemValue_ItemLink("Technical support", "Join the Tavrin community.",
                                                      settings.text("forumAddress")),
        SysInfoData::initWithLabel_ItemValue_ItemLink("Try Tavrin for Windows PC",
                                                      "Hardware monitoring, benchmarks, stress tests, and more.",
                                                      settings.text("downloadsAddress")),
        SysInfoData::initWithLabel_ItemValue_ItemLink(
            "Submit report", "Send us your report to help us fix bugs and further improve Tavrin.", "reportsubmit"),
        SysInfoData::initWithLabel_ItemValue_ItemLink("Copyright", settings.text("copyright"), ""),
    };
    // Data and names are pushed in step, so index 0 of each describes the single section.
    destination.detailSectionData->push_back(rows);
    destination.detailSectionNames->push_back("About Tavrin");
}
