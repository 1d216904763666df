// The general pasteboard: the desktop's clipboard.
#pragma once

#include <optional>
#include <string>

class UIPasteboard {
public:
    static UIPasteboard& generalPasteboard();
    void setString(const std::string& text);
    // A document as HTML, with its plain-text rendering for programs that take no markup.
    void setHTML(const std::string& html, const std::string& plainText);
    std::optional<std::string> string() const;
};
