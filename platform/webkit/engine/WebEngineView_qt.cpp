// libtavrin-webkit.so: the web view on Qt WebEngine. One private, memory-only profile for every view; documents
// served from memory under an address of their own (DocumentScheme_qt.h); a request interceptor that lets only
// that document through; navigation refused past it. At quit every page goes before the profile.
#include "../WebEngineView.h"
#include "DocumentScheme_qt.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <QWidget>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <set>

namespace {

std::atomic<size_t> viewCount{0};

bool isDocumentAddress(const QUrl& url) { return url.scheme() == QLatin1String(webkitengine::kDocumentScheme); }

// Inline content (data: URLs, about:blank) and the document itself, as a main frame; nothing else.
class DocumentOnlyInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl url = info.requestUrl();
        const bool inline_ = url.scheme() == QLatin1String("data") || url.toString() == QLatin1String("about:blank");
        const bool document =
            isDocumentAddress(url) && info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
        if (!inline_ && !document) info.block(true);
    }
};

class ReportPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
    // The address of the document being shown: the only one the main frame may go to.
    QUrl document;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        return !isMainFrame || (!document.isEmpty() && url == document);
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
};

void startEngineOnce() {
    static bool started = false;
    if (started) return;
    started = true;
    // The engine's own start-up chatter is not for the user.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext=false"));
    // The engine's sandbox cannot run for the superuser, and the engine refuses to start with it then.
    if (geteuid() == 0 && !std::getenv("QTWEBENGINE_DISABLE_SANDBOX")) {
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        std::fprintf(stderr, "tavrin: running as root, so the web engine's sandbox is turned off\n");
    }
}

class QtWebEngineView;
// The views alive now, for the quit (main thread only).
std::set<QtWebEngineView*>& liveViewSet() {
    static std::set<QtWebEngineView*> views;
    return views;
}
QPointer<QWebEngineProfile>& profileSlot() {
    static QPointer<QWebEngineProfile> profile;
    return profile;
}
QPointer<webkitengine::DocumentSchemeHandler>& documentsSlot() {
    static QPointer<webkitengine::DocumentSchemeHandler> documents;
    return documents;
}
void endEngine();

QWebEngineProfile* sharedProfile() {
    auto& profile = profileSlot();
    if (!profile) {
        startEngineOnce();
        webkitengine::registerDocumentScheme();
        profile = new QWebEngineProfile(
            QCoreApplication::instance()); // no storage name: off the record, nothing written to disk
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        profile->setUrlRequestInterceptor(new DocumentOnlyInterceptor(profile));
        documentsSlot() = new webkitengine::DocumentSchemeHandler(profile);
        profile->installUrlSchemeHandler(webkitengine::kDocumentScheme, documentsSlot());
        // The engine warns and misbehaves when a profile goes before its pages, as the application's children go
        // at its end; so at quit the pages go first.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, profile, endEngine);
        auto* settings = profile->settings();
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        settings->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    }
    return profile;
}

std::string textOf(const QVariant& value) {
    if (value.typeId() == QMetaType::QString) return value.toString().toStdString();
    const QJsonDocument json = QJsonDocument::fromVariant(value);
    if (!json.isNull()) return json.toJson(QJsonDocument::Compact).toStdString();
    return value.toString().toStdString();
}

// "rgba(…)": a colour as CSS reads it, alpha included.
QString cssColor(const QColor& color) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'g', 3);
}

// What a view's own style sheet may use: the palette's colours and the desktop's face as custom properties.
QString desktopProperties(const QWidget& widget) {
    const QPalette& palette = widget.palette();
    const QFontInfo font(widget.font());
    // The text colour, dimmed: it stays readable on the background whatever the palette's other roles say.
    QColor dimmed = palette.color(QPalette::Text);
    dimmed.setAlphaF(0.6);
    const QString secondary = cssColor(dimmed);
    QString family;
    for (const QChar c : font.family()) {
        if (c == u'"' || c == u'\\') family += u'\\';
        if (c.unicode() >= 0x20) family += c;
    }
    return QStringLiteral(":root{color-scheme:%1;--system-background:%2;--label:%3;--secondary-label:%4;"
                          "--separator:%5;--link:%6;--system-font-family:\"%7\";--system-font-size:%8px}")
        .arg(palette.color(QPalette::Window).lightness() < 128 ? QStringLiteral("dark") : QStringLiteral("light"),
             cssColor(palette.color(QPalette::Base)), cssColor(palette.color(QPalette::Text)),
             secondary, cssColor(palette.color(QPalette::Mid)),
             cssColor(palette.color(QPalette::Link)), family, QString::number(font.pixelSize()));
}

// Adopts css as a constructed style sheet, which applies to the document without being part of it: neither its
// markup nor its node tree holds it. Run again in the same document, it replaces the sheet's rules.
QString adoptStyleSheetScript(const QString& css) {
    const QString text = QString::fromUtf8(QJsonDocument(QJsonArray{css}).toJson(QJsonDocument::Compact));
    return QStringLiteral("(() => { const css = %1[0]; let sheet = globalThis.viewStyleSheet;"
                          " if (!sheet) { sheet = new CSSStyleSheet(); globalThis.viewStyleSheet = sheet;"
                          " document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet]; }"
                          " sheet.replaceSync(css); })();")
        .arg(text);
}

constexpr auto kStyleScriptName = "view style sheet";

// Calls back when the widget's palette or font changes.
class AppearanceWatcher : public QObject {
public:
    AppearanceWatcher(QObject* watched, std::function<void()> changed)
        : QObject(watched), changed_(std::move(changed)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) changed_();
        return false;
    }

private:
    std::function<void()> changed_;
};

class QtWebEngineView : public WebEngineView {
public:
    QtWebEngineView() {
        ++viewCount;
        liveViewSet().insert(this);
        container_ = new QWidget;
        container_->setObjectName(QStringLiteral("WKWebView"));
        auto* layout = new QVBoxLayout(container_);
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = new QWebEngineView(container_);
        page_ = new ReportPage(sharedProfile(), view_);
        view_->setPage(page_);
        view_->setContextMenuPolicy(Qt::NoContextMenu);
        layout->addWidget(view_);
        QObject::connect(page_, &QWebEnginePage::loadingChanged, container_, [this](const QWebEngineLoadingInfo& info) {
            // Only the latest load's end counts: every load has an address of its own.
            if (!page_ || info.url() != page_->document || info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
                return;
            loadEnded(info.status() == QWebEngineLoadingInfo::LoadSucceededStatus);
        });
    }

    ~QtWebEngineView() override {
        liveViewSet().erase(this);
        if (page_ && documentsSlot()) documentsSlot()->withdraw(page_->document);
        // The page goes with its widgets (unless a parent widget took them already); the engine's page process ends
        // with the last page.
        delete container_.data();
        --viewCount;
    }

    QWidget* widget() override { return container_; }

    void loadHTMLString(const std::string& html) override {
        if (!page_) return;
        auto* documents = documentsSlot().data();
        if (!documents) return;
        documents->withdraw(page_->document);
        loading_ = true;
        page_->document = documents->publish(QByteArray::fromStdString(html));
        page_->load(page_->document);
    }

    void evaluateJavaScript(const std::string& script, EvaluationHandler handler) override {
        whenLoaded(
            [this, script, handler] {
                QPointer<QWidget> alive = container_;
                page_->runJavaScript(
                    QString::fromStdString(script), QWebEngineScript::ApplicationWorld,
                    [alive, handler](const QVariant& value) {
                        if (!alive || !handler) return;
                        if (!value.isValid())
                            handler(std::nullopt, NSError{WKErrorDomain, 4, "The script gave no value"});
                        else
                            handler(textOf(value), std::nullopt);
                    });
            },
            [handler](const NSError& error) {
                if (handler) handler(std::nullopt, error);
            });
    }

    void createPDF(PDFHandler handler) override {
        whenLoaded(
            [this, handler] {
                QPointer<QWidget> alive = container_;
                const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                         QPageLayout::Millimeter);
                page_->printToPdf(
                    [alive, handler](const QByteArray& pdf) {
                        if (!alive || !handler) return;
                        if (pdf.isEmpty())
                            handler(std::nullopt, NSError{WKErrorDomain, 1, "The web engine could not print the page"});
                        else
                            handler(pdf.toStdString(), std::nullopt);
                    },
                    layout);
            },
            [handler](const NSError& error) {
                if (handler) handler(std::nullopt, error);
            });
    }

    void setLoadFinishedHandler(std::function<void(bool)> handler) override { loadFinished_ = std::move(handler); }

    void setUserStyleSheet(const std::string& css) override {
        userStyle_ = QString::fromStdString(css);
        if (!appearance_ && view_) appearance_ = new AppearanceWatcher(view_, [this] { applyUserStyle(); });
        applyUserStyle();
    }

    // At quit: the page and its widget go now, before the profile; the view stays an empty shell.
    void endPage() {
        waiting_.clear();
        if (page_ && documentsSlot()) documentsSlot()->withdraw(page_->document);
        delete view_.data();
        page_ = nullptr;
        loading_ = false;
    }

private:
    void loadEnded(bool ok) {
        loading_ = false;
        loadedOk_ = ok;
        auto waiting = std::move(waiting_);
        waiting_.clear();
        for (auto& run : waiting) run();
        if (loadFinished_) loadFinished_(ok);
    }

    // Runs once the latest load has ended, on its document; fails when that load failed, rather than run on
    // whatever the page showed before.
    void whenLoaded(std::function<void()> run, std::function<void(const NSError&)> fail) {
        auto attempt = [this, run = std::move(run), fail = std::move(fail)] {
            if (!page_)
                fail(NSError{WKErrorDomain, 1, "The web engine has ended"});
            else if (!loadedOk_)
                fail(NSError{WKErrorDomain, 2, "The page could not be shown"});
            else
                run();
        };
        if (loading_)
            waiting_.push_back(std::move(attempt));
        else
            attempt();
    }

    void applyUserStyle() {
        if (!page_ || !view_) return;
        const QString script = adoptStyleSheetScript(desktopProperties(*view_) + userStyle_);
        auto& scripts = page_->scripts();
        for (const auto& old : scripts.find(QString::fromLatin1(kStyleScriptName))) scripts.remove(old);
        QWebEngineScript style;
        style.setName(QString::fromLatin1(kStyleScriptName));
        style.setInjectionPoint(QWebEngineScript::DocumentCreation);
        style.setWorldId(QWebEngineScript::UserWorld);
        style.setRunsOnSubFrames(false);
        style.setSourceCode(script);
        scripts.insert(style);
        page_->setBackgroundColor(view_->palette().color(QPalette::Base));
        // The document shown now takes the new rules at once; one still loading gets them from the script.
        if (!loading_) page_->runJavaScript(script, QWebEngineScript::UserWorld);
    }

    QPointer<QWidget> container_;
    QPointer<QWebEngineView> view_;
    ReportPage* page_ = nullptr;
    bool loading_ = false;
    bool loadedOk_ = true; // the empty page shown before the first load
    std::deque<std::function<void()>> waiting_;
    std::function<void(bool)> loadFinished_;
    QString userStyle_;
    AppearanceWatcher* appearance_ = nullptr;
};

void endEngine() {
    for (auto* view : liveViewSet()) view->endPage();
    delete profileSlot().data();
}

std::unique_ptr<WebEngineView> createView() { return std::make_unique<QtWebEngineView>(); }
size_t liveViews() { return viewCount.load(); }

const WebKitEngineModule kModule{createView, liveViews};

} // namespace

extern "C" __attribute__((visibility("default"))) const WebKitEngineModule* tavrinWebKitEngineModule() {
    return &kModule;
}
