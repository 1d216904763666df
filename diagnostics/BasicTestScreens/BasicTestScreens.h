// The screen tests: the menu that lists them, and the views that cover the whole screen, one drawing a pattern of
// single-pixel lines and six filled with a solid colour. A tap (or a click, or Escape) on a test brings the menu
// back.
#pragma once

#include "ScreenTestsMenu.h"

#include "uikit/UIGestureRecognizer.h"
#include "uikit/UITableView.h"

#include <memory>

// White, with the resolution pattern drawn over it.
class ResolutionScreen : public UIView {
public:
    explicit ResolutionScreen(const CGRect& frame);
    void drawRect(const CGRect& rect) override;
};

class RedFillColor : public UIView {
public:
    explicit RedFillColor(const CGRect& frame);
};

class GreenFillColor : public UIView {
public:
    explicit GreenFillColor(const CGRect& frame);
};

class BlueFillColor : public UIView {
public:
    explicit BlueFillColor(const CGRect& frame);
};

class GrayFillColor : public UIView {
public:
    explicit GrayFillColor(const CGRect& frame);
};

class WhiteFillColor : public UIView {
public:
    explicit WhiteFillColor(const CGRect& frame);
};

class BlackFillColor : public UIView {
public:
    explicit BlackFillColor(const CGRect& frame);
};

class ScreenTestsTableViewController : public UITableViewController {
public:
    ScreenTestsTableViewController();
    explicit ScreenTestsTableViewController(UITableViewStyle style);

    // The test view now shown, or last shown: an empty plain view until the first test.
    std::shared_ptr<UIView> TestScreen;

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    long numberOfSectionsInTableView(UITableView& tableView) override;
    long tableView_numberOfRowsInSection(UITableView& tableView, long section) override;
    std::optional<std::string> tableView_titleForHeaderInSection(UITableView& tableView, long section) override;
    std::shared_ptr<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView& tableView,
                                                                     const NSIndexPath& indexPath) override;
    void tableView_didSelectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) override;

    // The tap handler: dismisses the test.
    void someAction(UIGestureRecognizer& sender);

private:
    void dismissTest();
};
