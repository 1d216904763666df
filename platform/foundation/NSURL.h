// A URL as its absolute text, with the parts the system asks for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class NSURL {
public:
    // Nothing when the text is empty, has no scheme, or holds characters a URL may not contain (space, control
    // characters, bytes outside ASCII): percent-encode such texts first.
    static std::optional<NSURL> URLWithString(std::string_view text);

    const std::string& absoluteString() const { return text_; }
    std::string scheme() const; // lower case, "https"
    std::string host() const;   // without port and user information
    // The port written after the host; nothing when none is written or it is not a number from 1 to 65535.
    std::optional<int> port() const;

private:
    explicit NSURL(std::string text) : text_(std::move(text)) {}
    std::string text_;
};
