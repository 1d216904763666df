// The general pasteboard is the desktop's clipboard.
#include "UIKitPrivate.h"

#include "uikit/UIPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

// The one instance lives for the rest of the process and is created on the first call; it keeps no
// text of its own, since every call goes to the application clipboard.
UIPasteboard& UIPasteboard::generalPasteboard() {
    UIKIT_ASSERT_MAIN_THREAD();
    static UIPasteboard pasteboard;
    return pasteboard;
}

void UIPasteboard::setString(const std::string& text) {
    UIKIT_ASSERT_MAIN_THREAD();
    // When no clipboard is available, the text is dropped without any report.
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromStdString(text));
}

void UIPasteboard::setHTML(const std::string& html, const std::string& plainText) {
    auto* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    // The clipboard takes ownership of the mime data in setMimeData, so it is not deleted here.
    // Both formats go in one object, so a pasting application can pick either one.
    auto* data = new QMimeData;
    data->setHtml(QString::fromStdString(html));
    data->setText(QString::fromStdString(plainText));
    clipboard->setMimeData(data);
}

std::optional<std::string> UIPasteboard::string() const {
    UIKIT_ASSERT_MAIN_THREAD();
    auto* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return std::nullopt;
    const QString text = clipboard->text();
    // Only a null QString becomes nullopt. An empty but non-null text comes back as an empty
    // string.
    if (text.isNull()) return std::nullopt;
    return text.toStdString();
}
