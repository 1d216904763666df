// URL texts: the syntax check of URLWithString and the scheme and host parts (RFC 3986, section 3).
#include "NSURL.h"

#include <algorithm>
#include <cctype>

std::optional<NSURL> NSURL::URLWithString(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // Any space, control character, byte outside ASCII or one of the listed punctuation marks
    // rejects the whole text.
    for (unsigned char c : text)
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
            c == '{' || c == '|' || c == '}')
            return std::nullopt;
    const size_t colon = text.find(':');
    if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
    // The scheme must start with a letter, followed only by letters, digits, '+', '-' or '.'.
    if (!std::isalpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
    for (char c : text.substr(0, colon))
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
    return NSURL(std::string(text));
}

std::string NSURL::scheme() const {
    // URLWithString only builds texts with a colon, so this cut always ends at the scheme.
    std::string scheme = text_.substr(0, text_.find(':'));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme;
}

namespace {

// The authority without user information: "host", "host:port", "[v6]:port"; empty without "//".
std::string hostAndPort(const std::string& text) {
    const size_t colon = text.find(':');
    // The authority exists only when "//" follows the scheme's colon; "mailto:a@b" yields empty.
    if (text.compare(colon, 3, "://") != 0) return {};
    std::string authority = text.substr(colon + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // Everything up to the last '@' is user information: "u:p@h:1" becomes "h:1".
    if (auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    return authority;
}

} // namespace

std::string NSURL::host() const {
    const std::string authority = hostAndPort(text_);
    // A bracketed IPv6 host drops its brackets: "[::1]:8443" gives "::1".
    if (!authority.empty() && authority.front() == '[') return authority.substr(1, authority.find(']') - 1);
    return authority.substr(0, authority.find(':'));
}

std::optional<int> NSURL::port() const {
    const std::string authority = hostAndPort(text_);
    // For a bracketed host, the search starts at ']' so the address's own colons are not taken for
    // the port's.
    const size_t hostEnd = !authority.empty() && authority.front() == '[' ? authority.find(']') : 0;
    if (hostEnd == std::string::npos) return std::nullopt;
    const size_t colon = authority.find(':', hostEnd);
    if (colon == std::string::npos) return std::nullopt;
    const std::string digits = authority.substr(colon + 1);
    // At most five digits keeps stoi within int; "123456" gives nothing, and "0" is refused below.
    if (digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), ::isdigit))
        return std::nullopt;
    const int port = std::stoi(digits);
    if (port < 1 || port > 65535) return std::nullopt;
    return port;
}
