// The report screen. The layout names the screen only; its web view and share button are made here.
#include "ReportViewController.h"

#include "InfoCatalogue.h"
#include "ReportActivities.h"
#include "ReportBuilder.h"
#include "foundation/NSBundle.h"
#include "foundation/NSNotificationCenter.h"
#include "ReportRedaction.h"
#include "uikit/UIApplication.h"

// Colours and face from the desktop (custom properties of the web view, with fallbacks); values break anywhere
// rather than widen the page, so no width scrolls sideways.
const char* const ReportViewController::kReportViewStyle =
    "html{background:var(--system-background,Canvas);color:var(--label,CanvasText);"
    "font-family:var(--system-font-family,sans-serif),sans-serif;font-size:var(--system-font-size,13px)}"
    "body{margin:12px 16px}"
    "table{border-collapse:collapse}"
    "td{padding:3px 12px 3px 0;vertical-align:top;overflow-wrap:anywhere}"
    "td:first-child:not([colspan]){color:var(--secondary-label,GrayText);width:40%}"
    "td[colspan]{padding-top:14px}"
    "a{color:var(--link,LinkText)}"
    "p{overflow-wrap:anywhere}";

namespace {

const PageList& currentPages(std::shared_ptr<const PageList>& holder) {
    static const PageList noPages;
    const auto* source = dynamic_cast<InfoCatalogue*>(UIApplication::sharedApplication().delegate());
    holder = source ? source->detailPages() : nullptr;
    return holder ? *holder : noPages;
}

// The device's name as the catalogue's Device row shows it.
std::string deviceName(const PageList& pages) {
    for (const auto& page : pages)
        for (const auto& item : page)
            if (item && item->keyName == "deviceModel" && item->infoValue) return *item->infoValue;
    return {};
}

} // namespace

void ReportViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    auto webView = std::make_shared<WKWebView>();
    webView->setAutoresizesToFillSuperview(true);
    webView->setUserStyleSheet(kReportViewStyle);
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
    std::shared_ptr<const PageList> holder;
    const PageList& pages = currentPages(holder);
    // Current battery rows, refreshed with this screen as the sender.
    NSNotificationCenter::defaultCenter().postNotificationName("checkBatteryStatus", this);
    document_ = buildReport(ReportVariant::Preview, pages, currentReportFacts());
    if (auto webView = reportView.lock()) webView->loadHTMLString_baseURL(document_, nullptr);
}

void ReportViewController::shareReport(const void*) {
    auto webView = reportView.lock();
    if (!webView) return;
    std::weak_ptr<UIViewController> weakSelf = shared_from_this();
    webView->evaluateJavaScript_completionHandler(
        "document.documentElement.outerHTML", [weakSelf](const std::optional<std::string>& markup, const NSError*) {
            auto self = std::static_pointer_cast<ReportViewController>(weakSelf.lock());
            if (!self) return;
            // The view answers from the page built last or not at all (when it could not show it); then the built
            // text itself is shared, never a page shown before.
            const std::string shared = markup ? *markup : self->document_;
            if (shared.empty()) return;
            std::shared_ptr<const PageList> holder;
            // Hiding the network identities shares the report built again from the redacted catalogue.
            auto redacted = [] {
                std::shared_ptr<const PageList> pages;
                const auto hidden = redactedCatalogue(ItemList{}, currentPages(pages));
                // The reader is told what kinds of values were hidden, as in every redacted report.
                return std::vector<std::string>{"iOS Report",
                                                buildReport(ReportVariant::Preview, hidden.detailPages,
                                                            currentReportFacts(), redactionNotice(hidden.hidden))};
            };
            self->activityViewController = std::make_shared<UIActivityViewController>(
                std::vector<std::string>{"iOS Report", shared},
                reportActivities({.fileName = reportFileName(deviceName(currentPages(holder))),
                                  .redactedItems = std::move(redacted)}));
            if (auto* popover = self->activityViewController->popoverPresentationController())
                popover->sourceView = &self->view();
            self->presentViewController_animated_completion(self->activityViewController, true);
        });
}

UIKIT_REGISTER_VIEW_CONTROLLER(ReportViewController)
