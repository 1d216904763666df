// The web engine behind WKWebView. Qt WebEngine is large and starts helper processes, so it lives in a module of
// its own (libtavrin-webkit.so) that the windowed module loads when the first web view is made, not at launch.
// This header names no Qt type beyond the widget the view shows in.
//
// A view shows HTML handed to it as a string, of any size, and nothing else: it loads no resource from the network
// or the file system, follows no link, runs no script of the page's own, keeps nothing on disk. Scripts evaluated by
// the application run in a world of their own. Every callback runs on the main thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/NSError.h"

class QWidget;

inline constexpr const char* WKErrorDomain = "WKErrorDomain";

class WebEngineView {
public:
    virtual ~WebEngineView() = default;

    // The widget to place in a window; owned by this object.
    virtual QWidget* widget() = 0;

    // Replaces the page. Evaluations and prints asked for before it has loaded wait for it.
    virtual void loadHTMLString(const std::string& html) = 0;

    // The script's value as text (a string as it is, anything else as JSON), or an error.
    using EvaluationHandler =
        std::function<void(const std::optional<std::string>& result, const std::optional<NSError>& error)>;
    virtual void evaluateJavaScript(const std::string& script, EvaluationHandler handler) = 0;

    // The loaded page printed as PDF (A4, the page's own layout), or an error.
    using PDFHandler = std::function<void(const std::optional<std::string>& pdf, const std::optional<NSError>& error)>;
    virtual void createPDF(PDFHandler handler) = 0;

    // Called on the main thread whenever a load ends (true when the page loaded). Evaluations and prints after a
    // load that failed fail too: they never run on a page shown before.
    virtual void setLoadFinishedHandler(std::function<void(bool ok)> handler) = 0;

    // A style sheet for this view alone, applied to every document it shows and never part of one: the markup that
    // scripts read and the pages printed are the document's own. Besides its own rules it may use custom
    // properties that follow the widget's palette and the desktop's font: --system-background, --label,
    // --secondary-label, --separator, --link (colours), --system-font-family and --system-font-size.
    virtual void setUserStyleSheet(const std::string& css) = 0;
};

struct WebKitEngineModule {
    // A new view. The first one starts the engine: when running as root its sandbox is turned off (the engine
    // refuses to start otherwise), which is said on standard error.
    std::unique_ptr<WebEngineView> (*createView)();
    // Views alive now; the engine's page processes end when this falls to 0.
    size_t (*liveViews)();
};

// Loads libtavrin-webkit.so from beside the windowed module on first use; nothing, with the reason in error, if
// it cannot be loaded. Needs the widget application.
const WebKitEngineModule* WebKitEngineModuleLoad(std::string* error = nullptr);

// The module if it has been loaded already; never loads it.
const WebKitEngineModule* WebKitEngineModuleIfLoadedForTesting();

inline constexpr const char* WebKitEngineModuleFileName = "libtavrin-webkit.so";
