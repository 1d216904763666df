// The detail page: the rows of the prepared sections, copying, links and the report submission.
#include "DetailTableViewController.h"

#include "BatterySessionChart.h"

#include "InfoCatalogue.h"
#include "ReportBuilder.h"
#include "ReportMail.h"
#include "WindowText.h"

#include "foundation/NSBundle.h"
#include "foundation/NSLog.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSString.h"
#include "foundation/NSURL.h"
#include "foundation/Settings.h"
#include "host/utsname.h"
#include "uikit/UIActivityViewController.h"
#include "uikit/UIAlertController.h"
#include "uikit/UIApplication.h"
#include "uikit/UIPasteboard.h"
#include "uikit/UISplitViewController.h"

UIKIT_REGISTER_VIEW_CONTROLLER(DetailTableViewController)

DetailTableViewController::DetailTableViewController() = default;

// The observer is also removed here, because its block captures this and the controller may be
// destroyed without viewWillDisappear running.
DetailTableViewController::~DetailTableViewController() { NSNotificationCenter::defaultCenter().removeObserver(this); }

void DetailTableViewController::viewDidLoad() {
    UITableViewController::viewDidLoad();
    // Asks the split view to show the overview column beside this page.
    if (auto* split = splitViewController())
        split->setPreferredDisplayMode(UISplitViewControllerDisplayMode::AllVisible);
}

void DetailTableViewController::viewDidAppear(bool animated) {
    UITableViewController::viewDidAppear(animated);
    // Registered on each appearance and removed on disappearance, so a "reload_data" post reloads
    // the table only while the page is on screen.
    NSNotificationCenter::defaultCenter().addObserver(this, "reload_data", nullptr,
                                                      [this](const NSNotification&) { reload_data(); });
}

void DetailTableViewController::viewWillDisappear(bool animated) {
    NSNotificationCenter::defaultCenter().removeObserver(this);
    UITableViewController::viewWillDisappear(animated);
}

void DetailTableViewController::reload_data() { tableView().reloadData(); }

// A null session removes the share button. Any other session gets a new button that replaces the
// previous one. The button's action holds the page weakly, so the button does not keep the page
// alive.
void DetailTableViewController::setPowerSession(std::shared_ptr<PowerSession> session) {
    powerSession_ = std::move(session);
    if (!powerSession_) {
        navigationItem().setRightBarButtonItem(nullptr);
        return;
    }
    std::weak_ptr<UIViewController> weakSelf = shared_from_this();
    auto share = std::make_shared<UIBarButtonItem>(NSLocalizedString("Share"), [weakSelf] {
        if (auto self = weakSelf.lock()) static_cast<DetailTableViewController&>(*self).sharePowerSession();
    });
    share->identifier = "sharePowerSession";
    navigationItem().setRightBarButtonItem(share);
}

void DetailTableViewController::sharePowerSession() {
    if (!powerSession_) return;
    // The sheet is kept in a member. Where the sheet is shown as a popover, it is anchored to this
    // page's view.
    activityViewController = std::make_shared<UIActivityViewController>(
        std::vector<std::string>{NSLocalizedString("Battery Session")}, batterySessionActivities(powerSession_));
    if (auto* popover = activityViewController->popoverPresentationController()) popover->sourceView = &view();
    presentViewController_animated_completion(activityViewController, true);
}

// Returns 0 or 1. It returns 1 only when a session exists and one of its batteries has samples,
// which is the same condition under which batterySessionPlot draws a track. Every table callback
// shifts its section index by this value.
long DetailTableViewController::chartSections() const {
    if (!powerSession_) return 0;
    for (const auto& track : powerSession_->batteries())
        if (!track.samples.empty()) return 1;
    return 0;
}

SysInfoItem DetailTableViewController::itemAt(const NSIndexPath& pathInTable) const {
    // With the chart shown, table section 1, row 2 maps to data section 0, row 2. Table section 0
    // maps to −1 and yields nullptr, as does any index outside the data or a page with no data.
    const NSIndexPath indexPath{pathInTable.section - chartSections(), pathInTable.row};
    if (!detailSectionData || indexPath.section < 0 ||
        indexPath.section >= static_cast<long>(detailSectionData->size()))
        return nullptr;
    const auto& rows = (*detailSectionData)[static_cast<size_t>(indexPath.section)];
    if (indexPath.row < 0 || indexPath.row >= static_cast<long>(rows.size())) return nullptr;
    return rows[static_cast<size_t>(indexPath.row)];
}

long DetailTableViewController::numberOfSectionsInTableView(UITableView&) {
    // Section names and section data are separate lists. A name without a matching data section
    // shows a header with zero rows.
    return chartSections() + (detailSectionNames ? static_cast<long>(detailSectionNames->size()) : 0);
}

long DetailTableViewController::tableView_numberOfRowsInSection(UITableView&, long section) {
    if (section < chartSections()) return 1;
    section -= chartSections();
    if (!detailSectionData || section < 0 || section >= static_cast<long>(detailSectionData->size())) return 0;
    return static_cast<long>((*detailSectionData)[static_cast<size_t>(section)].size());
}

std::optional<std::string> DetailTableViewController::tableView_titleForHeaderInSection(UITableView&, long section) {
    if (section < chartSections()) return NSLocalizedString("Since Launch");
    section -= chartSections();
    if (!detailSectionNames || section < 0 || section >= static_cast<long>(detailSectionNames->size()))
        return std::nullopt;
    return windowText((*detailSectionNames)[static_cast<size_t>(section)]);
}

std::shared_ptr<UITableViewCell>
DetailTableViewController::tableView_cellForRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    if (indexPath.section < chartSections()) {
        auto cell = table.dequeueReusableCellWithIdentifier_forIndexPath("BatteryChartCell", indexPath);
        // powerSession_ is non-null here, since chartSections() is nonzero only when a session
        // exists.
        if (auto* chart = dynamic_cast<BatteryChartCell*>(cell.get())) bindBatteryChart(*chart, *powerSession_);
        return cell;
    }
    const auto item = itemAt(indexPath);
    // Rows with infoType 1 are links. They use "DetailSubCell", their label goes through
    // windowText, and a missing value shows as empty.
    const bool link = item && item->infoType == 1;
    auto cell = table.dequeueReusableCellWithIdentifier_forIndexPath(link ? "DetailSubCell" : "DetailCell", indexPath);
    // Reused cells keep their old colour, so blue is set again on every call before a row without
    // a value dims it.
    if (!link) cell->detailTextLabel().setTextColor(UIColor::systemBlueColor());
    if (item) {
        // The window's words: the About page's fixed texts and the values in the user's language; an information
        // row without a value says so, dimmed, and is as high as the rows with one.
        cell->textLabel().setText(link ? windowText(item->infoLabel.value_or("")) : item->infoLabel.value_or(""));
        const auto value = windowValue(item->infoValue);
        cell->detailTextLabel().setText(value ? *value : link ? "" : notReportedText());
        if (!value && !link) cell->detailTextLabel().setTextColor(UIColor::secondaryLabelColor());
    }
    // Every value wraps over as many lines as it needs. Heights are automatic unless rowHeight is
    // set.
    cell->detailTextLabel().setNumberOfLines(0);
    cell->detailTextLabel().setLineBreakMode(NSLineBreakMode::ByWordWrapping);
    return cell;
}

CGFloat DetailTableViewController::tableView_heightForRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) {
    if (indexPath.section < chartSections()) return kBatteryChartHeight;
    // A positive rowHeight fixes the height of every information row; otherwise the table sizes
    // each row itself.
    return rowHeight > 0 ? rowHeight : UITableViewAutomaticDimension;
}

bool DetailTableViewController::tableView_shouldShowMenuForRowAtIndexPath(UITableView&, const NSIndexPath&) {
    return true;
}

bool DetailTableViewController::tableView_canPerformAction_forRowAtIndexPath_withSender(UITableView&,
                                                                                        std::string_view action,
                                                                                        const NSIndexPath&,
                                                                                        const void*) {
    // Every row shows a menu, but copying is the only action it offers.
    return action == UIMenuActionCopy;
}

void DetailTableViewController::tableView_performAction_forRowAtIndexPath_withSender(UITableView& table,
                                                                                     std::string_view action,
                                                                                     const NSIndexPath& indexPath,
                                                                                     const void*) {
    if (action != UIMenuActionCopy) return;
    // The text is taken from the visible cell, so the copy is "label: value" exactly as shown,
    // including the not-reported text. A row without a cell copies nothing.
    const auto cell = table.cellForRowAtIndexPath(indexPath);
    if (!cell) return;
    UIPasteboard::generalPasteboard().setString(
        NSString::stringWithFormat("%@: %@", cell->textLabel().text, cell->detailTextLabel().text));
}

void DetailTableViewController::tableView_didSelectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) {
    const auto item = itemAt(indexPath);
    if (!item) return;
    const std::string link = item->link.value_or("");
    // The link "reportsubmit" is not an address: it starts the report submission.
    if (link == "reportsubmit") {
        submitReport();
        return;
    }
    // Rows without a valid address do nothing; the row stays selected either way.
    const auto url = NSURL::URLWithString(link);
    if (url && !url->absoluteString().empty()) {
        const std::string address = url->absoluteString();
        std::weak_ptr<UIViewController> weakSelf = shared_from_this();
        // One handler serves both a false completion and the failure callback. It holds the page
        // weakly, so a page that has closed in the meantime shows no alert.
        auto failed = [weakSelf, address] {
            if (auto self = weakSelf.lock()) static_cast<DetailTableViewController&>(*self).showUnopenedLink(address);
        };
        UIApplication::sharedApplication().openURL_options_completionHandler(
            address,
            [failed](bool opened) {
                if (!opened) failed();
            },
            failed);
    }
}

void DetailTableViewController::showUnopenedLink(const std::string& address) {
    // The desktop could not open it (no xdg-open, or it failed): the address, to copy and open by hand.
    auto alert = UIAlertController::alertControllerWithTitle_message_preferredStyle(
        NSLocalizedString("Cannot Open Link"), address, UIAlertControllerStyle::Alert);
    // The alert's actions are Copy Address, which puts the address on the pasteboard, and OK,
    // which is the preferred action and also dismisses.
    alert->addAction(UIAlertAction::actionWithTitle_style_handler(
        NSLocalizedString("Copy Address"), UIAlertActionStyle::Default,
        [address](UIAlertAction&) { UIPasteboard::generalPasteboard().setString(address); }));
    auto ok =
        UIAlertAction::actionWithTitle_style_handler(NSLocalizedString("OK"), UIAlertActionStyle::Cancel, nullptr);
    alert->addAction(ok);
    alert->setPreferredAction(ok);
    presentViewController_animated_completion(alert, true);
}

void DetailTableViewController::submitReport() {
    // Without a mail account, the page only explains and stops. Otherwise a confirmation alert
    // comes first, and the mail is composed only after Submit Report; Cancel does nothing.
    if (!MFMailComposeViewController::canSendMail()) {
        auto alert = UIAlertController::alertControllerWithTitle_message_preferredStyle(
            NSLocalizedString("Cannot Submit Report"),
            NSLocalizedString(
                "There must be at least one mail account configured on your device to send reports to us."),
            UIAlertControllerStyle::Alert);
        alert->addAction(UIAlertAction::actionWithTitle_style_handler(NSLocalizedString("OK"),
                                                                      UIAlertActionStyle::Default, nullptr));
        presentViewController_animated_completion(alert, true);
        return;
    }
    auto alert = UIAlertController::alertControllerWithTitle_message_preferredStyle(
        NSLocalizedString("Submit Report"),
        NSLocalizedString("You are about to submit a report of your device to Quillmere Ltd. There are no personal "
                          "details included in the report."),
        UIAlertControllerStyle::Alert);
    alert->addAction(UIAlertAction::actionWithTitle_style_handler(NSLocalizedString("Cancel"),
                                                                  UIAlertActionStyle::Default, nullptr));
    std::weak_ptr<UIViewController> weakSelf = shared_from_this();
    auto submit = UIAlertAction::actionWithTitle_style_handler(
        NSLocalizedString("Submit Report"), UIAlertActionStyle::Default, [weakSelf](UIAlertAction&) {
            if (auto self = weakSelf.lock()) static_cast<DetailTableViewController&>(*self).composeReport();
        });
    alert->addAction(submit);
    alert->setPreferredAction(submit);
    presentViewController_animated_completion(alert, true);
}

void DetailTableViewController::composeReport() {
    // The pages are refreshed from the application delegate when it is an InfoCatalogue. Otherwise
    // the previous pages stay, and with none at all the report is built from an empty list.
    if (auto* source = dynamic_cast<InfoCatalogue*>(UIApplication::sharedApplication().delegate()))
        detailPages = source->detailPages();
    const PageList noPages;
    // The mail variant, with the battery rows refreshed first and this page as the refresh's sender.
    NSNotificationCenter::defaultCenter().postNotificationName("checkBatteryStatus", this);
    const ReportMail mail = makeReportMail(detailPages ? *detailPages : noPages, currentReportFacts());
    auto composer = std::make_shared<MFMailComposeViewController>();
    // The page is the composer's delegate, so the result arrives in the callback below.
    composer->setMailComposeDelegate(this);
    composer->setSubject(mail.subject);
    composer->setMessageBody_isHTML(mail.body, true);
    composer->setToRecipients(mail.recipients);
    presentViewController_animated_completion(composer, true);
}

void DetailTableViewController::mailComposeController_didFinishWithResult_error(MFMailComposeViewController& controller,
                                                                                MFMailComposeResult result,
                                                                                const NSError* error) {
    // The result is logged with a copy of the error, if there is one. The composer is then
    // dismissed whatever the result.
    logMailComposeResult(result, error ? std::optional<NSError>(*error) : std::nullopt);
    controller.dismissViewControllerAnimated_completion(true);
}
