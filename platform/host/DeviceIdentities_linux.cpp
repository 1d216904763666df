// Host name and serial numbers under the device root. DMI: Documentation/ABI/testing/sysfs-class-dmi-id (the
// serial files are readable by root only, so a user's run finds fewer); power supplies:
// Documentation/ABI/testing/sysfs-class-power ("serial_number"); device tree: the root node's "serial-number".
#include "DeviceIdentities.h"

#include "DeviceRoot.h"
#include "utsname.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

namespace host {
namespace {

// Each file is read as an attribute: only its first line, with trailing white space removed; a
// missing or empty file adds nothing.
constexpr const char* kSerialFiles[] = {
    "/sys/class/dmi/id/product_serial",
    "/sys/class/dmi/id/board_serial",
    "/sys/class/dmi/id/chassis_serial",
    "/sys/class/dmi/id/product_uuid",
    "/etc/machine-id", // not a serial, but as identifying as one
};
// The same property at two paths; when both give the same text, addOnce keeps it once.
constexpr const char* kDeviceTreeSerials[] = {"/proc/device-tree/serial-number",
                                              "/sys/firmware/devicetree/base/serial-number"};

std::string trimmed(std::string_view text) {
    // A NUL counts as white space, so zero bytes left at either end are stripped as well.
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0 || c == '\0'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// Keeps first-seen order and drops empty or repeated text, so reading the same serial from several
// files lists it once.
void addOnce(std::vector<std::string>& list, std::string text) {
    if (text.empty() || std::find(list.begin(), list.end(), text) != list.end()) return;
    list.push_back(std::move(text));
}

void addSerial(std::vector<std::string>& list, const std::optional<std::string>& raw) {
    if (!raw) return;
    // A device-tree property ends with a zero byte.
    std::string text = trimmed(std::string_view(*raw).substr(0, raw->find('\0')));
    if (!isPlaceholderSerial(text)) addOnce(list, std::move(text));
}

} // namespace

// Compares only the letters and digits, lowercased, so "To Be Filled By O.E.M." becomes
// "tobefilledbyoem" and matches.
bool isPlaceholderSerial(const std::string& text) {
    size_t alphanumerics = 0;
    for (unsigned char c : text) alphanumerics += std::isalnum(c) ? 1 : 0;
    // Fewer than three letters or digits identifies nothing: "N/A" has two.
    if (alphanumerics < 3) return true;
    std::string lower;
    for (unsigned char c : text) {
        if (std::isalnum(c)) lower += static_cast<char>(std::tolower(c));
    }
    // Here lower holds at least three characters, so front() is valid; one repeated character, as
    // in "0000000" or "xxx", is a placeholder.
    if (std::all_of(lower.begin(), lower.end(), [&](char c) { return c == lower.front(); })) return true;
    static constexpr std::string_view kPlaceholders[] = {
        "tobefilledbyoem",     "defaultstring", "notspecified", "notapplicable", "systemserialnumber",
        "chassisserialnumber", "serialnumber",  "none",         "unknown",       "0123456789",
        "123456789",           "oem",           "invalid",
    };
    return std::any_of(std::begin(kPlaceholders), std::end(kPlaceholders),
                       [&](std::string_view placeholder) { return lower == placeholder; });
}

DeviceIdentities deviceIdentities() {
    DeviceIdentities identities;

    utsname name{};
    // strnlen bounds the copy by the array's size, in case nodename is not NUL-terminated.
    if (uname(&name) == 0)
        addOnce(identities.hostNames, std::string(name.nodename, strnlen(name.nodename, sizeof name.nodename)));
    if (auto file = readDeviceAttribute("/etc/hostname")) addOnce(identities.hostNames, trimmed(*file));
    // "laptop.example.org" also appears as "laptop".
    for (size_t i = 0, n = identities.hostNames.size(); i < n; ++i) {
        // n is fixed before the loop, so short names appended here are not split again; indexing
        // stays valid even when push_back reallocates.
        const auto dot = identities.hostNames[i].find('.');
        if (dot != std::string::npos && dot > 0) addOnce(identities.hostNames, identities.hostNames[i].substr(0, dot));
    }

    for (const char* file : kSerialFiles) addSerial(identities.serialNumbers, readDeviceAttribute(file));
    // A device-tree property is read whole (up to 4096 bytes) because its value ends with a zero
    // byte, not a newline.
    for (const char* file : kDeviceTreeSerials) addSerial(identities.serialNumbers, readDeviceFile(file, 4096));
    const auto supplies = underRoot("/sys/class/power_supply");
    // An unlisted directory gives no entries, so no power-supply serials are added.
    for (const auto& supply : deviceDirectoryEntries(supplies))
        addSerial(identities.serialNumbers, readAttributeAt(supplies / supply / "serial_number"));
    return identities;
}

} // namespace host
