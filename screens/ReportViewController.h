// The report screen: the preview variant of the report in a web view, rebuilt each time the screen is about to
// appear, and a share button that hands the page's markup, as the web view holds it, to the share sheet. The view
// has a style of its own (the palette's colours, the desktop's face, long values wrapped) that is never part of
// the page, so what is shared is the report's own markup.
#pragma once

#include <memory>
#include <string>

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

    // The web view's own style sheet.
    static const char* const kReportViewStyle;

private:
    std::string document_; // the page built last: the only one ever shared
};
