// The overview list, the home screen: one row per information page, the two diagnostics screens, the report and
// the About page. It prepares the detail page when a row opens one, and asks for a review on the fifth launch of
// a build.
#pragma once

#include "SysInfoData.h"

#include "uikit/UITableView.h"

class DetailTableViewController;

class MasterViewController : public UITableViewController {
public:
    MasterViewController();
    ~MasterViewController() override;

    std::shared_ptr<ItemList> overviewItems;
    std::shared_ptr<PageList> detailPages;
    ItemList reportItems;

    void awakeFromNib() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void reload_data();

    long numberOfSectionsInTableView(UITableView& tableView) override;
    long tableView_numberOfRowsInSection(UITableView& tableView, long section) override;
    std::optional<std::string> tableView_titleForHeaderInSection(UITableView& tableView, long section) override;
    std::shared_ptr<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView& tableView,
                                                                     const NSIndexPath& indexPath) override;
    void prepareForSegue_sender(UIStoryboardSegue& segue, const void* sender) override;

    // Two columns again after one: the selected row's screen (else the first page) goes beside the list.
    void showSelectedRowBeside();

private:
    bool showsPagesBeside() const;
    bool besideIsEmpty() const;
    void openFirstPage();
    void prepareInformationPage(DetailTableViewController& destination);
    void prepareAboutPage(DetailTableViewController& destination);
};
