// libtavrin-webkit.so: the web view on Qt WebEngine. One private, memory-only profile for every view; a request
// interceptor that lets only the page's own inline document through; navigation refused past the first load.
#include "../WebEngineView.h"

#include <QCoreApplication>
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
#include <QWebEngineView>
#include <QWidget>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>

namespace {

std::atomic<size_t> viewCount{0};

// Only the inline document itself: a data: URL (how an HTML string is loaded) or about:blank.
bool isInlineDocument(const QUrl& url) {
    return url.scheme() == QLatin1String("data") || url.toString() == QLatin1String("about:blank");
}

class InlineOnlyInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (!isInlineDocument(info.requestUrl())) info.block(true);
    }
};

class ReportPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        return !isMainFrame || isInlineDocument(url);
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

QWebEngineProfile* sharedProfile() {
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        startEngineOnce();
        profile = new QWebEngineProfile(
            QCoreApplication::instance()); // no storage name: off the record, nothing written to disk
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        profile->setUrlRequestInterceptor(new InlineOnlyInterceptor(profile));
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

class QtWebEngineView : public WebEngineView {
public:
    QtWebEngineView() {
        ++viewCount;
        container_ = new QWidget;
        container_->setObjectName(QStringLiteral("WKWebView"));
        auto* layout = new QVBoxLayout(container_);
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = new QWebEngineView(container_);
        page_ = new ReportPage(sharedProfile(), view_);
        view_->setPage(page_);
        view_->setContextMenuPolicy(Qt::NoContextMenu);
        layout->addWidget(view_);
        QObject::connect(page_, &QWebEnginePage::loadFinished, container_, [this](bool ok) {
            // A load replaced by a newer one before it ended reports nothing, so any end is the latest load's.
            loading_ = false;
            auto waiting = std::move(waiting_);
            waiting_.clear();
            for (auto& run : waiting) run();
            if (loadFinished_) loadFinished_(ok);
        });
    }

    ~QtWebEngineView() override {
        // The page goes with its widgets (unless a parent widget took them already); the engine's page process ends
        // with the last page.
        delete container_.data();
        --viewCount;
    }

    QWidget* widget() override { return container_; }

    void loadHTMLString(const std::string& html) override {
        loading_ = true;
        page_->setHtml(QString::fromStdString(html), QUrl());
    }

    void evaluateJavaScript(const std::string& script, EvaluationHandler handler) override {
        whenLoaded([this, script, handler = std::move(handler)] {
            QPointer<QWidget> alive = container_;
            page_->runJavaScript(QString::fromStdString(script), QWebEngineScript::ApplicationWorld,
                                 [alive, handler](const QVariant& value) {
                                     if (!alive || !handler) return;
                                     if (!value.isValid())
                                         handler(std::nullopt, NSError{WKErrorDomain, 4, "The script gave no value"});
                                     else
                                         handler(textOf(value), std::nullopt);
                                 });
        });
    }

    void createPDF(PDFHandler handler) override {
        whenLoaded([this, handler = std::move(handler)] {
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
        });
    }

    void setLoadFinishedHandler(std::function<void(bool)> handler) override { loadFinished_ = std::move(handler); }

private:
    void whenLoaded(std::function<void()> run) {
        if (loading_)
            waiting_.push_back(std::move(run));
        else
            run();
    }

    QPointer<QWidget> container_;
    QWebEngineView* view_ = nullptr;
    ReportPage* page_ = nullptr;
    bool loading_ = false;
    std::deque<std::function<void()>> waiting_;
    std::function<void(bool)> loadFinished_;
};

std::unique_ptr<WebEngineView> createView() { return std::make_unique<QtWebEngineView>(); }
size_t liveViews() { return viewCount.load(); }

const WebKitEngineModule kModule{createView, liveViews};

} // namespace

extern "C" __attribute__((visibility("default"))) const WebKitEngineModule* tavrinWebKitEngineModule() {
    return &kModule;
}
