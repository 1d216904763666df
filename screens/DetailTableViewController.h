// One page as a grouped table: an information page grouped into sections, or the About page's link rows. Rows
// copy as "label: value", as shown; link rows open their address through the desktop, and an address the desktop
// cannot open is shown in an alert to copy; the "reportsubmit" row mails the report to the maker after the user
// confirms. The Battery page shows the power session's chart above its rows and shares the session from its share
// button.
#pragma once

#include "SysInfoData.h"

#include "messageui/MFMailComposeViewController.h"
#include "uikit/UITableView.h"

class PowerSession;
class UIActivityViewController;

class DetailTableViewController : public UITableViewController, public MFMailComposeViewControllerDelegate {
public:
    DetailTableViewController();
    ~DetailTableViewController() override;

    // Absent until a page is prepared (the split view's collapse rule asks).
    std::optional<std::vector<std::string>> detailSectionNames;
    std::optional<std::vector<ItemList>> detailSectionData;
    CGFloat rowHeight = 0;
    std::shared_ptr<PageList> detailPages;

    // The power session charted above the page's rows, with a share button for it; null for none (every page but
    // the Battery page).
    void setPowerSession(std::shared_ptr<PowerSession> session);
    void sharePowerSession();
    std::shared_ptr<UIActivityViewController> activityViewController;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void reload_data();

    long numberOfSectionsInTableView(UITableView& tableView) override;
    long tableView_numberOfRowsInSection(UITableView& tableView, long section) override;
    std::optional<std::string> tableView_titleForHeaderInSection(UITableView& tableView, long section) override;
    std::shared_ptr<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView& tableView,
                                                                     const NSIndexPath& indexPath) override;
    CGFloat tableView_heightForRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) override;
    bool tableView_shouldShowMenuForRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) override;
    bool tableView_canPerformAction_forRowAtIndexPath_withSender(UITableView& tableView, std::string_view action,
                                                                 const NSIndexPath& indexPath,
                                                                 const void* sender) override;
    void tableView_performAction_forRowAtIndexPath_withSender(UITableView& tableView, std::string_view action,
                                                              const NSIndexPath& indexPath,
                                                              const void* sender) override;
    void tableView_didSelectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) override;

    void mailComposeController_didFinishWithResult_error(MFMailComposeViewController& controller,
                                                         MFMailComposeResult result, const NSError* error) override;

private:
    std::shared_ptr<PowerSession> powerSession_;
    // 1 while the chart's section leads the page, else 0.
    long chartSections() const;
    SysInfoItem itemAt(const NSIndexPath& indexPath) const;
    void submitReport();
    void showUnopenedLink(const std::string& address);
    void composeReport();
};
