// WKWebView's widget is the engine's own; without the engine module a label says why the page cannot be shown.
#include "webkit/WKWebView.h"

#include "../WebEngineView.h"
#include "foundation/NSBundle.h"
#include "foundation/NSLog.h"
#include "uikit/gui/UIKitPrivate.h"

#include <QLabel>
#include <QWidget>

namespace {

// Loads the engine module on first use (later calls reuse it) and makes one view from it; on
// failure it logs the loader's reason and returns null, so the view shows a label instead.
std::unique_ptr<WebEngineView> makeEngine() {
    std::string error;
    const auto* module = WebKitEngineModuleLoad(&error);
    if (!module) {
        NSLog("The web view cannot show pages: %@", error);
        return nullptr;
    }
    return module->createView();
}

} // namespace

// engine_ is built after the UIView base, so the widget is set here: the engine's own widget when
// the module loaded, else a centred label.
WKWebView::WKWebView() : UIView(std::make_unique<Impl>(nullptr)), engine_(makeEngine()) {
    UIKIT_ASSERT_MAIN_THREAD();
    if (engine_) {
        impl().setWidget(engine_->widget());
    } else {
        auto* label = new QLabel(QString::fromStdString(NSLocalizedString("The web engine is not available.")));
        label->setAlignment(Qt::AlignCenter);
        impl().setWidget(label);
    }
}

WKWebView::~WKWebView() {
    UIKIT_ASSERT_MAIN_THREAD();
    // The engine's widget goes with the engine; the view's own record of it then reads null.
    engine_.reset();
}

void WKWebView::loadHTMLString_baseURL(const std::string& html, const NSURL* baseURL) {
    UIKIT_ASSERT_MAIN_THREAD();
    // The base address is only logged and never passed on, so the document always loads with no
    // base address; without an engine nothing happens.
    if (baseURL)
        NSLog("The web view shows documents without a base address; %@ is not used", baseURL->absoluteString());
    if (engine_) engine_->loadHTMLString(html);
}

void WKWebView::evaluateJavaScript_completionHandler(const std::string& script,
                                                     JavaScriptCompletion completionHandler) {
    UIKIT_ASSERT_MAIN_THREAD();
    // Without an engine the handler runs at once, before this call returns, with error code 1 and
    // no result.
    if (!engine_) {
        if (completionHandler) {
            const NSError error{WKErrorDomain, 1, "The web engine is not available"};
            completionHandler(std::nullopt, &error);
        }
        return;
    }
    engine_->evaluateJavaScript(
        script, [completionHandler](const std::optional<std::string>& result, const std::optional<NSError>& error) {
            // The engine's optional error becomes a pointer valid only during the handler's call;
            // a handler that keeps the error must copy it.
            if (completionHandler) completionHandler(result, error ? &*error : nullptr);
        });
}

void WKWebView::createPDFWithCompletionHandler(PDFCompletion completionHandler) {
    UIKIT_ASSERT_MAIN_THREAD();
    if (!engine_) {
        if (completionHandler) {
            const NSError error{WKErrorDomain, 1, "The web engine is not available"};
            completionHandler(std::nullopt, &error);
        }
        return;
    }
    // The error pointer is wrapped as for scripts and lives only as long as the engine's optional.
    engine_->createPDF([completionHandler](const std::optional<std::string>& pdf, const std::optional<NSError>& error) {
        if (completionHandler) completionHandler(pdf, error ? &*error : nullptr);
    });
}

void WKWebView::setUserStyleSheet(const std::string& css) {
    UIKIT_ASSERT_MAIN_THREAD();
    // Without an engine the style sheet is dropped, not kept for later.
    if (engine_) engine_->setUserStyleSheet(css);
}

void WKWebView::setLoadFinishedHandler(std::function<void(bool)> handler) {
    UIKIT_ASSERT_MAIN_THREAD();
    // Without an engine the handler is dropped and never runs, since no load ever takes place.
    if (engine_) engine_->setLoadFinishedHandler(std::move(handler));
}
