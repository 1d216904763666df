// Hiding network identities: which texts count as addresses, whole-word matching of host names, serials and the
// Wi-Fi identity, the device's identities read under the device root, and copies that leave the live catalogue
// and the other rows alone.
#include "ReportRedaction.h"

#include "TestSupport.h"

#include "host/DeviceIdentities.h"

#include <gtest/gtest.h>

namespace {

// A std::string copy of the mark, so the cases can build their expected texts with +.
const std::string kMark(kRedactionMark);

// The cases require whole addresses to be replaced while their surroundings stay: "/24" stays, the
// "%wlan0" zone goes with the address, and a trailing period stays. Identities must match as whole
// words and with the same case, so "laptops" and "T14" are left alone. Look-alikes must stay
// untouched, among them times, ratios, versions, five-part dotted numbers, an octet of 256, two
// "::" gaps and dates.
TEST(ReportRedaction, HidesAddressesAndIdentitiesOnlyWhereTheyStand) {
    const std::vector<std::string> identities = {"laptop.example.org", "laptop", "HOME5", "PF2ABC12", "t14"};
    const struct {
        const char* name;
        const char* text;
        std::string expected;
    } cases[] = {
        {"IPv4", "192.168.132.138", kMark},
        {"IPv4 in a sentence", "from 10.0.0.1.", "from " + kMark + "."},
        {"IPv4 with prefix length", "10.1.2.3/24", kMark + "/24"},
        {"IPv6 compressed", "fe80::fd73:9173:f998:24c2", kMark},
        {"IPv6 full", "2001:0db8:0000:0000:0000:ff00:0042:8329", kMark},
        {"IPv6 with zone", "fe80::1%wlan0 up", kMark + " up"},
        {"IPv6 loopback", "::1", kMark},
        {"IPv6 mapped IPv4", "::ffff:192.0.2.1", kMark},
        {"two addresses", "192.0.2.1, 2001:db8::15", kMark + ", " + kMark},
        {"hardware address", "BSSID 64:d1:54:68:93:ae", "BSSID " + kMark},
        {"host name, long before short", "laptop.example.org and laptop", kMark + " and " + kMark},
        {"SSID", "joined HOME5", "joined " + kMark},
        {"serial", "Serial = PF2ABC12;", "Serial = " + kMark + ";"},
        {"host name inside a word stays", "laptops", "laptops"},
        {"host name with other case stays", "ThinkPad T14 Gen 1", "ThinkPad T14 Gen 1"},
        {"time stays", "12:30:45", "12:30:45"},
        {"aspect ratio stays", "18:9", "18:9"},
        {"version stays", "6.5.0-35-generic", "6.5.0-35-generic"},
        {"too many parts stays", "1.2.3.4.5", "1.2.3.4.5"},
        {"octet over 255 stays", "192.168.1.256", "192.168.1.256"},
        {"IPv6 with two gaps stays", "fe80::1::2", "fe80::1::2"},
        {"hex word stays", "deadbeef cafe", "deadbeef cafe"},
        {"capacity stays", "4579 / 4635 mAh (98.8 %)", "4579 / 4635 mAh (98.8 %)"},
        {"model number stays", "LENOVO,20S0CTO1WW", "LENOVO,20S0CTO1WW"},
        {"IPv4 after a label and colon", "inet addr:10.0.0.5 Bcast:10.0.0.255",
         "inet addr:" + kMark + " Bcast:" + kMark},
        {"IPv6 after a label and colon", "inet6 addr:fe80::1/64", "inet6 addr:" + kMark + "/64"},
        {"hardware address after a label", "mac:64:d1:54:68:93:ae", "mac:" + kMark},
        {"hardware address with dashes", "64-D1-54-68-93-AE", kMark},
        {"hardware address in Cisco dots", "address 64d1.5468.93ae.", "address " + kMark + "."},
        {"hardware address with short groups", "0:1a:2b:3:4:5 at", kMark + " at"},
        {"EUI-64 interface identifier alone", "token ::224:2bff:fe1d:8894 id 224:2bff:fe1d:8894",
         "token " + kMark + " id " + kMark},
        {"IPv4 range", "10.1.2.3-10.1.2.9", kMark + "-" + kMark},
        {"label made of hex letters keeps a time", "dead:12:30", "dead:12:30"},
        {"date with dashes stays", "2024-05-01", "2024-05-01"},
        {"four groups without ff:fe stay", "a:b:c:d", "a:b:c:d"},
    };
    for (const auto& c : cases) EXPECT_EQ(redactText(c.text, identities), c.expected) << c.name;
}

// Firmware filler texts, runs of zeros, ascending digits, the two characters "12" and the empty
// string must all count as placeholders. The serial "38109" and the UUID-shaped text must not.
TEST(ReportRedaction, FirmwarePlaceholdersAreNoSerials) {
    const struct {
        const char* text;
        bool placeholder;
    } cases[] = {
        {"To Be Filled By O.E.M.", true},
        {"Default string", true},
        {"0000000000", true},
        {"Not Specified", true},
        {"System Serial Number", true},
        {"0123456789", true},
        {"12", true},
        {"", true},
        {"PF2ABC12", false},
        {"38109", false},
        {"4c4c4544-0035-4410-8052-b4c04f4e4d32", false},
    };
    for (const auto& c : cases) EXPECT_EQ(host::isPlaceholderSerial(c.text), c.placeholder) << c.text;
}

// Serves files from a temporary root that ScopedDeviceRoot makes current for its lifetime. The
// expected host names are the nodename, the trimmed hostname file and the nodename's first label.
// The expected serials drop the "Default string" board serial and the repeated chassis serial, and
// lose the trailing NUL and newlines. The AC online file must not be taken as a serial.
TEST(ReportRedaction, ReadsHostNameAndSerialsUnderTheDeviceRoot) {
    testsupport::TempDir root;
    root.write("device.json", R"({"uname": {"nodename": "bench.lab.example"}})");
    root.write("etc/hostname", "bench-desk\n");
    root.write("sys/class/dmi/id/product_serial", "PF2ABC12\n");
    root.write("sys/class/dmi/id/board_serial", "Default string\n");
    root.write("sys/class/dmi/id/chassis_serial", "PF2ABC12\n");
    root.write("proc/device-tree/serial-number", std::string("a1b2c3d4e5\0", 11));
    root.write("sys/class/power_supply/BAT0/serial_number", "38109\n");
    root.write("sys/class/power_supply/AC/online", "1\n");
    testsupport::ScopedDeviceRoot scoped(root.path());

    const auto identities = host::deviceIdentities();
    EXPECT_EQ(identities.hostNames, (std::vector<std::string>{"bench.lab.example", "bench-desk", "bench"}));
    EXPECT_EQ(identities.serialNumbers, (std::vector<std::string>{"PF2ABC12", "a1b2c3d4e5", "38109"}));
}

// The chained assignment makes a shown row both displayed and reported. A hidden row is marked
// debug-only instead.
SysInfoItem row(std::string key, std::string label, std::optional<std::string> value, bool shown = true) {
    auto item = std::make_shared<SysInfoData>();
    item->keyName = std::move(key);
    item->infoLabel = std::move(label);
    item->infoValue = std::move(value);
    item->section = "Section";
    item->displayInfo = item->reportInfo = shown;
    item->debugInfo = !shown;
    return item;
}

// The rows for IP addresses, SSID, serial and host name must be masked even when short ("X",
// "ab"). Their "Not Available" and "Not Connected" values stay. The debug row keeps its text with
// only the listed serial masked, and the unrelated row and the row without a value are left as
// they are.
TEST(ReportRedaction, CopiesHideIdentityRowsAndLeaveTheRestAndTheLiveCatalogue) {
    const ItemList overview = {row("currentConnection", "Network", "Wi-Fi")};
    const PageList pages = {{
        row("ipAddresses", "Wi-Fi (IPv4)", "192.0.2.15"),
        row("ipAddresses", "Cellular (IPv4)", "Not Available"),
        row("currentWifiSSID", "SSID", "Cafe Corner 5G"),
        row("currentWifiBSSID", "BSSID", "Not Connected"),
        row("serialNumber", "Serial Number", "X"),
        row("hostName", "Host Name", "ab"),
        row("batteryDebugData", "Battery Debug Data", "{ Serial = PF2ABC12; }", false),
        row("wifiController", "Controller", "Intel AX201"),
        row("released", "Released", std::nullopt),
    }};
    const std::vector<std::string> identities = {"PF2ABC12", "Cafe Corner 5G"};

    const auto redacted = redactedCatalogue(overview, pages, identities);
    ASSERT_EQ(redacted.detailPages.size(), 1u);
    const auto& page = redacted.detailPages[0];
    ASSERT_EQ(page.size(), pages[0].size());
    // This array runs parallel to the page's rows, one entry per row.
    const std::optional<std::string> expected[] = {
        kMark,         "Not Available", kMark, "Not Connected", kMark, kMark, "{ Serial = " + kMark + "; }",
        "Intel AX201", std::nullopt,
    };
    for (size_t i = 0; i < page.size(); ++i) {
        EXPECT_EQ(page[i]->infoValue, expected[i]) << *page[i]->infoLabel;
        // Compares the shared_ptr pointers, so each redacted row must be a distinct object and not
        // the live item.
        EXPECT_NE(page[i], pages[0][i]) << "a new item";
        EXPECT_EQ(page[i]->keyName, pages[0][i]->keyName);
        EXPECT_EQ(page[i]->infoLabel, pages[0][i]->infoLabel);
        EXPECT_EQ(page[i]->section, pages[0][i]->section);
        EXPECT_EQ(page[i]->displayInfo, pages[0][i]->displayInfo);
        EXPECT_EQ(page[i]->debugInfo, pages[0][i]->debugInfo);
    }
    EXPECT_EQ(redacted.overviewItems[0]->infoValue, "Wi-Fi");
    // The source rows must still hold their values after the copy is made.
    EXPECT_EQ(pages[0][0]->infoValue, "192.0.2.15") << "the live catalogue keeps its values";
    EXPECT_EQ(pages[0][2]->infoValue, "Cafe Corner 5G");
}

// The device root's nodename is the single letter "x", and the expected list leaves it out. The
// BSSID row reads "Not Connected" and is also left out. Called without an identity list,
// redactedCatalogue must still mask the SSID inside the note's text.
TEST(ReportRedaction, TheCatalogueNamesTheWifiIdentityToHideElsewhere) {
    testsupport::TempDir root;
    root.write("device.json", R"({"uname": {"nodename": "x"}})");
    testsupport::ScopedDeviceRoot scoped(root.path());
    const PageList pages = {{row("currentWifiSSID", "SSID", "HOME5"), row("currentWifiBSSID", "BSSID", "Not Connected"),
                             row("note", "Note", "joined HOME5 at noon")}};
    const auto identities = identitiesToHide(pages);
    EXPECT_EQ(identities, (std::vector<std::string>{"HOME5"})) << "a one-letter host name is not hidden elsewhere";
    EXPECT_EQ(redactedCatalogue({}, pages).detailPages[0][2]->infoValue, "joined " + kMark + " at noon");
}

} // namespace
