// The report screen: the preview variant of the report in a web view, rebuilt each time the screen is about to
// appear, and a share button that hands the page's markup, as the web view holds it, to the share sheet.
#pragma once

#include <memory>

#include "ReportActivities.h"
#include "uikit/UIActivityViewController.h"
#include "uikit/UIViewController.h"
#include "webkit/WKWebView.h"

class ReportViewController : public UIViewController {
public:
    std::weak_ptr<WKWebView> reportView;
    std::shared_ptr<UIActivityViewController> activityViewController;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // The share action; its sender is not used.
    void shareReport(const void* sender);
};
