// The report screen. The layout names the screen only; its web view and share button are made here.
#include "ReportViewController.h"

#include "InfoCatalogue.h"
#include "ReportActivities.h"
#include "ReportBuilder.h"
#include "foundation/NSBundle.h"
#include "foundation/NSNotificationCenter.h"
#include "ReportRedaction.h"
#include "uikit/UIApplication.h"

void ReportViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    auto webView = std::make_shared<WKWebView>();
    webView->setAutoresizesToFillSuperview(true);
    view().addSubview(webView); // the view holds it; the screen keeps a weak reference
    reportView = webView;
    std::weak_ptr<UIViewController> weakSelf = shared_from_this();
    auto share = std::make_shared<UIBarButtonItem>(NSLocalizedString("Share"), [weakSelf] {
        if (auto self = weakSelf.lock()) static_cast<ReportViewController&>(*self).shareReport(nullptr);
    });
    share->identifier = "shareReport";
    navigationItem().setRightBarButtonItem(share);
}

void ReportViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    const auto* source = dynamic_cast<InfoCatalogue*>(UIApplication::sharedApplication().delegate());
    const auto pages = source ? source->detailPages() : nullptr;
    const PageList noPages;
    // Current battery rows, refreshed with this screen as the sender.
    NSNotificationCenter::defaultCenter().postNotificationName("checkBatteryStatus", this);
    const std::string document = buildReport(ReportVariant::Preview, pages ? *pages : noPages, currentReportFacts());
    if (auto webView = reportView.lock()) webView->loadHTMLString_baseURL(document, nullptr);
}

void ReportViewController::shareReport(const void*) {
    auto webView = reportView.lock();
    if (!webView) return;
    std::weak_ptr<UIViewController> weakSelf = shared_from_this();
    webView->evaluateJavaScript_completionHandler(
        "document.documentElement.outerHTML", [weakSelf](const std::optional<std::string>& markup, const NSError*) {
            auto self = std::static_pointer_cast<ReportViewController>(weakSelf.lock());
            // Without the markup there is nothing to share; the failure is not the user's to read.
            if (!self || !markup) return;
            // Hiding the network identities shares the report built again from the redacted catalogue.
            auto redacted = [weakSelf] {
                const auto* source = dynamic_cast<InfoCatalogue*>(UIApplication::sharedApplication().delegate());
                const auto pages = source ? source->detailPages() : nullptr;
                const PageList noPages;
                const auto hidden = redactedCatalogue(ItemList{}, pages ? *pages : noPages);
                return std::vector<std::string>{
                    "iOS Report", buildReport(ReportVariant::Preview, hidden.detailPages, currentReportFacts())};
            };
            self->activityViewController = std::make_shared<UIActivityViewController>(
                std::vector<std::string>{"iOS Report", *markup}, reportActivities(std::move(redacted)));
            if (auto* popover = self->activityViewController->popoverPresentationController())
                popover->sourceView = &self->view();
            self->presentViewController_animated_completion(self->activityViewController, true);
        });
}

UIKIT_REGISTER_VIEW_CONTROLLER(ReportViewController)
