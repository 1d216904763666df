// Hiding the network identities of a report ("Hide network identities", `tavrin report --redact`): IP and hardware
// addresses, the Wi-Fi network's name and BSSID, the host name and serial numbers become one fixed mark. The work
// is done on copies of the catalogue's items before any form of the report is written, so the HTML, text and JSON
// forms all carry the same redaction; the live catalogue that the screens show stays as it is.
#pragma once

#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "SysInfoData.h"

inline constexpr std::string_view kRedactionMark = "[hidden]";

// The exact texts to hide wherever they stand: the device's host names and serial numbers (read under the device
// root) and the Wi-Fi network's name and BSSID as the catalogue holds them.
std::vector<std::string> identitiesToHide(const PageList& detailPages);

// What a redaction hid, by kind (never the values).
enum class RedactionKind { ipAddress, hardwareAddress, wifiIdentity, hostName, serialNumber, identity };
using RedactionKinds = std::set<RedactionKind>;

// text with every IPv4, IPv6 and hardware address (colons, dashes, dots, short groups, and an EUI-64 interface
// identifier built from one), and every whole occurrence of an identity, replaced by the mark. An address may
// follow a label and colon ("addr:10.0.0.5"). With found, the kinds replaced are added to it.
std::string redactText(std::string_view text, std::span<const std::string> identities);
std::string redactText(std::string_view text, std::span<const std::string> identities, RedactionKinds* found);

// The kinds in a fixed order, as the reader is told them ("IP addresses", "serial numbers").
std::vector<std::string> redactionKindNames(const RedactionKinds& kinds);
// One sentence for the reader of a redacted report: what kinds of values were hidden; empty when none were.
std::string redactionNotice(const RedactionKinds& kinds);

struct RedactedCatalogue {
    ItemList overviewItems;
    PageList detailPages;
    RedactionKinds hidden; // what was replaced by the mark
};

// New items, in the same order and with the same flags; the values of the address, Wi-Fi identity, serial and host
// name rows become the mark (a status such as "Not Connected" stays), and identities inside any other value are
// hidden as redactText does (with the user's home folder besides identitiesToHide). Rows without an identity keep
// their values unchanged.
RedactedCatalogue redactedCatalogue(const ItemList& overviewItems, const PageList& detailPages);
RedactedCatalogue redactedCatalogue(const ItemList& overviewItems, const PageList& detailPages,
                                    std::span<const std::string> identities);
