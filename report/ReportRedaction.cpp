// Redaction of the catalogue's values for a report that is shared in public. Addresses are recognised by their
// form (validated, so "12:30:45" or "18:9" stay); host names, serials and the Wi-Fi identity by their exact text,
// as whole words and with case, so a host named "t14" leaves "ThinkPad T14" alone.
#include "ReportRedaction.h"

#include "host/DeviceIdentities.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

bool isAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Values that say there is nothing to hide.
constexpr std::array<std::string_view, 6> kStatusTexts = {"",        "Not Available", "Not Connected",
                                                          "Unknown", "Not Found",     "Not Supported"};
bool isStatusText(std::string_view text) {
    return std::find(kStatusTexts.begin(), kStatusTexts.end(), text) != kStatusTexts.end();
}

// Rows whose whole value is an identity.
constexpr std::array<std::string_view, 3> kIdentityRowKeys = {"ipAddresses", "currentWifiSSID", "currentWifiBSSID"};
constexpr std::array<std::string_view, 2> kWifiIdentityKeys = {"currentWifiSSID", "currentWifiBSSID"};

std::string lowered(std::string_view text) {
    std::string out;
    for (char c : text) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool isIdentityRow(const SysInfoData& item) {
    if (item.keyName &&
        std::find(kIdentityRowKeys.begin(), kIdentityRowKeys.end(), *item.keyName) != kIdentityRowKeys.end()) {
        return true;
    }
    for (const auto* text : {&item.keyName, &item.infoLabel}) {
        if (!*text) continue;
        const std::string name = lowered(**text);
        if (name.find("serial") != std::string::npos || name.find("hostname") != std::string::npos ||
            name.find("host name") != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool isIPv4(std::string_view text) {
    int parts = 0;
    size_t start = 0;
    while (true) {
        const size_t dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        if (part.empty() || part.size() > 3 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return false;
        }
        int value = 0;
        for (char c : part) value = value * 10 + (c - '0');
        if (value > 255) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts == 4;
}

// Groups of one to four hex digits separated by single colons; the last group may be a dotted IPv4 address (two
// groups' worth). Nothing when a group is malformed.
std::optional<int> ipv6Groups(std::string_view text, bool allowIPv4Tail) {
    if (text.empty()) return 0;
    int groups = 0;
    size_t start = 0;
    while (true) {
        const size_t colon = text.find(':', start);
        const std::string_view group = text.substr(start, colon == std::string_view::npos ? text.npos : colon - start);
        if (colon == std::string_view::npos && allowIPv4Tail && group.find('.') != std::string_view::npos) {
            if (!isIPv4(group)) return std::nullopt;
            return groups + 2;
        }
        if (group.empty() || group.size() > 4 || !std::all_of(group.begin(), group.end(), isHex)) return std::nullopt;
        ++groups;
        if (colon == std::string_view::npos) return groups;
        start = colon + 1;
    }
}

bool isIPv6(std::string_view text) {
    const size_t gap = text.find("::");
    if (gap == std::string_view::npos) {
        auto groups = ipv6Groups(text, true);
        return groups && *groups == 8;
    }
    if (text.find("::", gap + 1) != std::string_view::npos) return false;
    auto left = ipv6Groups(text.substr(0, gap), false);
    auto right = ipv6Groups(text.substr(gap + 2), true);
    return left && right && *left + *right <= 7;
}

bool isHardwareAddress(std::string_view text) {
    if (text.size() != 17) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i % 3 == 2 ? text[i] != ':' : !isHex(text[i])) return false;
    }
    return true;
}

// Replaces every run of characters from `alphabet` that stands as a word of its own and that `matches` accepts
// (after dropping trailing dots and colons that end a sentence); an IPv6 address keeps its zone ("%wlan0") hidden too.
template <typename Accepts>
std::string replaceRuns(std::string_view text, std::string_view alphabet, Accepts matches) {
    std::string out;
    size_t i = 0;
    const auto inAlphabet = [&](char c) { return alphabet.find(c) != std::string_view::npos || isHex(c); };
    while (i < text.size()) {
        const bool boundary = i == 0 || !(isAlnum(text[i - 1]) || text[i - 1] == '.' || text[i - 1] == ':');
        if (!boundary || !inAlphabet(text[i])) {
            out += text[i++];
            continue;
        }
        size_t end = i;
        while (end < text.size() && inAlphabet(text[end])) ++end;
        size_t accepted = end;
        bool found = false;
        while (accepted > i) {
            const std::string_view candidate = text.substr(i, accepted - i);
            const bool wordEnds = accepted == text.size() || !isAlnum(text[accepted]) || text[accepted] == '%';
            if (wordEnds && matches(candidate)) {
                found = true;
                break;
            }
            if (text[accepted - 1] != '.' && text[accepted - 1] != ':') break;
            --accepted;
        }
        if (!found) {
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        size_t next = accepted;
        if (next < text.size() && text[next] == '%') {
            ++next;
            while (next < text.size() && (isAlnum(text[next]) || text[next] == '_' || text[next] == '-')) ++next;
        }
        out += kRedactionMark;
        i = next;
    }
    return out;
}

// Whole occurrences of identity (not inside a longer word) become the mark.
std::string replaceWord(std::string_view text, std::string_view identity) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const size_t at = text.find(identity, i);
        if (at == std::string_view::npos) break;
        const size_t after = at + identity.size();
        const bool whole = (at == 0 || !isAlnum(text[at - 1]) || !isAlnum(identity.front())) &&
                           (after == text.size() || !isAlnum(text[after]) || !isAlnum(identity.back()));
        out.append(text.substr(i, at - i));
        if (whole) {
            out += kRedactionMark;
        } else {
            out.append(identity);
        }
        i = after;
    }
    out.append(text.substr(i));
    return out;
}

} // namespace

std::vector<std::string> identitiesToHide(const PageList& detailPages) {
    std::vector<std::string> identities;
    auto add = [&](const std::string& text) {
        // One or two characters would hide parts of unrelated values; such a name is hidden in its own row only.
        if (text.size() < 3 || isStatusText(text)) return;
        if (std::find(identities.begin(), identities.end(), text) == identities.end()) identities.push_back(text);
    };
    const auto device = host::deviceIdentities();
    for (const auto& name : device.hostNames) add(name);
    for (const auto& serial : device.serialNumbers) add(serial);
    for (const auto& page : detailPages) {
        for (const auto& item : page) {
            if (!item || !item->keyName || !item->infoValue) continue;
            if (std::find(kWifiIdentityKeys.begin(), kWifiIdentityKeys.end(), *item->keyName) !=
                kWifiIdentityKeys.end()) {
                add(*item->infoValue);
            }
        }
    }
    // The longest first, so that a name contained in another is not hidden piecemeal.
    std::stable_sort(identities.begin(), identities.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return identities;
}

std::string redactText(std::string_view text, std::span<const std::string> identities) {
    std::string out(text);
    for (const auto& identity : identities) {
        if (!identity.empty()) out = replaceWord(out, identity);
    }
    // IPv6 and hardware addresses first: an IPv6 address may end in a dotted IPv4 one.
    out = replaceRuns(out, ":.", [](std::string_view candidate) {
        return std::count(candidate.begin(), candidate.end(), ':') >= 2 &&
               (isHardwareAddress(candidate) || isIPv6(candidate));
    });
    out = replaceRuns(out, ".", [](std::string_view candidate) {
        return std::all_of(candidate.begin(), candidate.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); }) &&
               isIPv4(candidate);
    });
    return out;
}

namespace {

SysInfoItem redactedItem(const SysInfoItem& item, std::span<const std::string> identities) {
    if (!item) return item;
    auto copy = std::make_shared<SysInfoData>(*item);
    if (copy->infoValue) {
        if (isIdentityRow(*copy) && !isStatusText(*copy->infoValue)) {
            copy->infoValue = std::string(kRedactionMark);
        } else {
            copy->infoValue = redactText(*copy->infoValue, identities);
        }
    }
    // The typed value of a text row is the same text, and is hidden the same way.
    if (auto* text = std::get_if<std::string>(&copy->data)) {
        *text =
            isIdentityRow(*copy) && !isStatusText(*text) ? std::string(kRedactionMark) : redactText(*text, identities);
    }
    return copy;
}

} // namespace

RedactedCatalogue redactedCatalogue(const ItemList& overviewItems, const PageList& detailPages,
                                    std::span<const std::string> identities) {
    RedactedCatalogue redacted;
    for (const auto& item : overviewItems) redacted.overviewItems.push_back(redactedItem(item, identities));
    for (const auto& page : detailPages) {
        ItemList copy;
        for (const auto& item : page) copy.push_back(redactedItem(item, identities));
        redacted.detailPages.push_back(std::move(copy));
    }
    return redacted;
}

RedactedCatalogue redactedCatalogue(const ItemList& overviewItems, const PageList& detailPages) {
    return redactedCatalogue(overviewItems, detailPages, identitiesToHide(detailPages));
}
