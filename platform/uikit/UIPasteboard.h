// The general pasteboard: the desktop's clipboard.
#pragma once

#include <optional>
#include <string>

class UIPasteboard {
public:
    static UIPasteboard& generalPasteboard();
    void setString(const std::string& text);
    std::optional<std::string> string() const;
};
