// The web view: shows an HTML document given as a string, evaluates scripts in it, prints it. The engine behind it
// (WebEngineView.h) is loaded and started when the first web view is made. A view that shows a document given
// with no base address loads nothing from the network or the file system.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/NSError.h"
#include "foundation/NSURL.h"
#include "uikit/UIView.h"

class WebEngineView;

class WKWebView : public UIView {
public:
    WKWebView();
    ~WKWebView() override;

    // Only a null base is supported: the document stands alone.
    void loadHTMLString_baseURL(const std::string& html, const NSURL* baseURL);

    // The script's value as text, or an error; always on the main thread, after the current load has ended.
    using JavaScriptCompletion = std::function<void(const std::optional<std::string>& result, const NSError* error)>;
    void evaluateJavaScript_completionHandler(const std::string& script, JavaScriptCompletion completionHandler);

    // The loaded page as PDF bytes, or an error; on the main thread.
    using PDFCompletion = std::function<void(const std::optional<std::string>& pdf, const NSError* error)>;
    void createPDFWithCompletionHandler(PDFCompletion completionHandler);

    // False when the engine could not be loaded (the view then stays empty and says why).
    bool hasEngine() const { return engine_ != nullptr; }
    // A style sheet for this view alone: it shapes every document shown here without entering it, so scripts,
    // prints and sharing see the document's own markup. Its rules may use the palette's colours and the desktop's
    // face through custom properties (--system-background, --label, --secondary-label, --separator, --link,
    // --system-font-family, --system-font-size), which follow changes of palette and font.
    void setUserStyleSheet(const std::string& css);

    // Runs after each load has ended (tests, benchmarks).
    void setLoadFinishedHandler(std::function<void(bool ok)> handler);

private:
    std::unique_ptr<WebEngineView> engine_;
};
