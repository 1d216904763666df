// The scheme the web views load their documents from. A document handed to a view as a string is served to it
// under a fresh address of this scheme, so that a document of any size loads (the engine's inline load of a
// string stops at 2 MiB) and the page can tell its own document from any other address.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <map>

class QWebEngineProfile;

namespace webkitengine {

inline constexpr char kDocumentScheme[] = "tavrin-document";

// Declares the scheme to the engine: must run before the engine's first profile is made.
void registerDocumentScheme();

// Serves the documents that the views of one profile hold now; every other address of the scheme is not found.
class DocumentSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    // A new address serving document, until it is withdrawn.
    QUrl publish(const QByteArray& document);
    void withdraw(const QUrl& address);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    std::map<QString, QByteArray> documents_; // by path
    unsigned long long published_ = 0;
};

} // namespace webkitengine
