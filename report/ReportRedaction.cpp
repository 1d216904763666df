// Redaction of the catalogue's values for a report that is shared in public. Addresses are recognised by their
// form (validated, so "12:30:45" or "18:9" stay); host names, serials and the Wi-Fi identity by their exact text,
// as whole words and with case, so a host named "t14" leaves "ThinkPad T14" alone.
#include "ReportRedaction.h"

#include "foundation/NSPathUtilities.h"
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

// Six groups of one or two hex digits, all separated by ':' or all by '-' ("64:d1:54:68:93:ae",
// "64-D1-54-68-93-AE", "0:1a:2b:3:4:5"), or three groups of four separated by '.' ("64d1.5468.93ae").
bool isHardwareAddress(std::string_view text) {
    auto groupsOf = [&](char separator, size_t shortest, size_t longest, int count) {
        int groups = 0;
        size_t start = 0;
        while (true) {
            const size_t end = std::min(text.find(separator, start), text.size());
            const auto group = text.substr(start, end - start);
            if (group.size() < shortest || group.size() > longest || !std::all_of(group.begin(), group.end(), isHex))
                return false;
            ++groups;
            if (end == text.size()) return groups == count;
            start = end + 1;
        }
    };
    return groupsOf(':', 1, 2, 6) || groupsOf('-', 2, 2, 6) || groupsOf('.', 4, 4, 3);
}

// An IPv6 interface identifier made from a hardware address (EUI-64): four groups with ff:fe in the middle,
// "224:2bff:fe1d:8894", standing without the prefix it would follow.
bool isEui64Identifier(std::string_view text) {
    const auto groups = ipv6Groups(text, false);
    if (!groups || *groups != 4) return false;
    const size_t second = text.find(':') + 1;
    const size_t third = text.find(':', second) + 1;
    const auto g2 = text.substr(second, third - 1 - second);
    const auto g3 = text.substr(third, text.find(':', third) - third);
    auto lower = [](std::string_view g) { return lowered(g); };
    return g2.size() >= 2 && lower(g2.substr(g2.size() - 2)) == "ff" && g3.size() == 4 &&
           lower(g3.substr(0, 2)) == "fe";
}

// A word that labels a value after a colon ("addr:", "inet6 addr:", "mac:"): a letter that is no hex digit shows
// it is no group of an address or a time.
bool labelEndsAt(std::string_view text, size_t colon) {
    size_t start = colon;
    while (start > 0 && isAlnum(text[start - 1])) --start;
    const auto word = text.substr(start, colon - start);
    return std::any_of(word.begin(), word.end(),
                       [](char c) { return std::isalpha(static_cast<unsigned char>(c)) && !isHex(c); });
}

// Replaces every run of characters from `alphabet` that stands as a word of its own and that `matches` accepts
// (after dropping trailing dots and colons that end a sentence); an IPv6 address keeps its zone ("%wlan0") hidden too.
template <typename Accepts>
std::string replaceRuns(std::string_view text, std::string_view alphabet, Accepts matches) {
    std::string out;
    size_t i = 0;
    const auto inAlphabet = [&](char c) { return alphabet.find(c) != std::string_view::npos || isHex(c); };
    while (i < text.size()) {
        const bool boundary = i == 0 || !(isAlnum(text[i - 1]) || text[i - 1] == '.' || text[i - 1] == ':') ||
                              (text[i - 1] == ':' && labelEndsAt(text, i - 1));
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
    return redactText(text, identities, nullptr);
}

std::string redactText(std::string_view text, std::span<const std::string> identities, RedactionKinds* found) {
    std::string out(text);
    auto note = [&](RedactionKind kind) {
        if (found) found->insert(kind);
    };
    for (const auto& identity : identities) {
        if (identity.empty()) continue;
        auto replaced = replaceWord(out, identity);
        if (replaced != out) note(RedactionKind::identity);
        out = std::move(replaced);
    }
    // IPv6 and hardware addresses first: an IPv6 address may end in a dotted IPv4 one.
    out = replaceRuns(out, ":.-", [&](std::string_view candidate) {
        if (isHardwareAddress(candidate) || isEui64Identifier(candidate)) {
            note(RedactionKind::hardwareAddress);
            return true;
        }
        if (std::count(candidate.begin(), candidate.end(), ':') >= 2 && isIPv6(candidate)) {
            note(RedactionKind::ipAddress);
            return true;
        }
        return false;
    });
    out = replaceRuns(out, ".", [&](std::string_view candidate) {
        const bool ipv4 = std::all_of(candidate.begin(), candidate.end(),
                                      [](char c) { return c == '.' || (c >= '0' && c <= '9'); }) &&
                          isIPv4(candidate);
        if (ipv4) note(RedactionKind::ipAddress);
        return ipv4;
    });
    return out;
}

std::vector<std::string> redactionKindNames(const RedactionKinds& kinds) {
    static constexpr std::pair<RedactionKind, std::string_view> kNames[] = {
        {RedactionKind::ipAddress, "IP addresses"},
        {RedactionKind::hardwareAddress, "hardware addresses"},
        {RedactionKind::wifiIdentity, "the Wi-Fi network's name and BSSID"},
        {RedactionKind::hostName, "the host name"},
        {RedactionKind::serialNumber, "serial numbers"},
        {RedactionKind::identity, "names and serials wherever they appear"},
    };
    std::vector<std::string> names;
    for (const auto& [kind, name] : kNames)
        if (kinds.contains(kind)) names.emplace_back(name);
    return names;
}

std::string redactionNotice(const RedactionKinds& kinds) {
    const auto names = redactionKindNames(kinds);
    if (names.empty()) return {};
    std::string text = "Hidden before sharing: ";
    for (size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + names[i];
    return text + ".";
}

namespace {

// The kind of value an identity row holds.
RedactionKind rowKind(const SysInfoData& item) {
    if (item.keyName && *item.keyName == "ipAddresses") return RedactionKind::ipAddress;
    if (item.keyName &&
        std::find(kWifiIdentityKeys.begin(), kWifiIdentityKeys.end(), *item.keyName) != kWifiIdentityKeys.end())
        return RedactionKind::wifiIdentity;
    for (const auto* text : {&item.keyName, &item.infoLabel})
        if (*text && lowered(**text).find("serial") != std::string::npos) return RedactionKind::serialNumber;
    return RedactionKind::hostName;
}

SysInfoItem redactedItem(const SysInfoItem& item, std::span<const std::string> identities, RedactionKinds& found) {
    if (!item) return item;
    auto copy = std::make_shared<SysInfoData>(*item);
    if (copy->infoValue) {
        if (isIdentityRow(*copy) && !isStatusText(*copy->infoValue)) {
            copy->infoValue = std::string(kRedactionMark);
            found.insert(rowKind(*copy));
        } else {
            copy->infoValue = redactText(*copy->infoValue, identities, &found);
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
    for (const auto& item : overviewItems)
        redacted.overviewItems.push_back(redactedItem(item, identities, redacted.hidden));
    for (const auto& page : detailPages) {
        ItemList copy;
        for (const auto& item : page) copy.push_back(redactedItem(item, identities, redacted.hidden));
        redacted.detailPages.push_back(std::move(copy));
    }
    return redacted;
}

RedactedCatalogue redactedCatalogue(const ItemList& overviewItems, const PageList& detailPages) {
    auto identities = identitiesToHide(detailPages);
    // The user's home folder, wherever a path names it ("/home/jane/Documents"); first, as the longest.
    if (const auto home = NSHomeDirectory(); home.size() > 1) identities.insert(identities.begin(), home);
    return redactedCatalogue(overviewItems, detailPages, identities);
}
