// Serving the views' documents under addresses of their own scheme: one address per load, answered from memory.
#include "DocumentScheme_qt.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace webkitengine {

void registerDocumentScheme() {
    static const bool registered = [] {
        QWebEngineUrlScheme scheme(kDocumentScheme);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
        // An origin of its own that may reach no other: like an inline document.
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::NoAccessAllowed);
        QWebEngineUrlScheme::registerScheme(scheme);
        return true;
    }();
    (void)registered;
}

QUrl DocumentSchemeHandler::publish(const QByteArray& document) {
    const QString path = QStringLiteral("document-%1").arg(++published_);
    documents_[path] = document;
    QUrl address;
    address.setScheme(QString::fromLatin1(kDocumentScheme));
    address.setPath(path);
    return address;
}

void DocumentSchemeHandler::withdraw(const QUrl& address) { documents_.erase(address.path()); }

void DocumentSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const auto found = documents_.find(job->requestUrl().path());
    if (found == documents_.end() || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* body = new QBuffer(job);
    body->setData(found->second);
    body->open(QIODevice::ReadOnly);
    // The builder's text is UTF-8 and names no character set itself.
    job->reply("text/html;charset=utf-8", body);
}

} // namespace webkitengine
