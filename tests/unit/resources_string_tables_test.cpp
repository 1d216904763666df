// The English and German string tables: both read cleanly and hold the same keys, and every label that the
// catalogue looks up (on every captured device, in metric and imperial measures) and every text that the overview
// list, the page titles and the alerts look up has an entry in both.
#include "InfoCatalogue.h"

#include "deviceBase.h"
#include "TestSupport.h"

#include "foundation/NSBundle.h"
#include "foundation/StringsTable.h"
#include "reachability/Reachability.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>

namespace {

using Table = std::map<std::string, std::string, std::less<>>;

Table readTable(const std::string& language) {
    const auto file = std::filesystem::path(TAVRIN_SOURCE_DIR) / "resources" / (language + ".lproj") /
                      "Localizable.strings";
    auto parsed = parseStringsTable(testsupport::readFile(file));
    EXPECT_FALSE(parsed.error) << file << " line " << parsed.error->line << ": " << parsed.error->message;
    EXPECT_FALSE(parsed.entries.empty()) << file;
    return parsed.entries;
}

// The texts the screens look up: section headers and rows of the overview list, page titles, the About page's
// title, the report submission alerts and the report's sharing choice.
const char* const kScreenTexts[] = {
    "Overview", "Diagnostics", "Report", "Support & About", "Sensor Information", "Screen Tests", "Send Report",
    "Device", "Processor", "Memory", "Display", "Camera", "Network", "Battery", "Operating System",
    "Cannot Submit Report",
    "There must be at least one mail account configured on your device to send reports to us.", "OK",
    "Submit Report",
    "You are about to submit a report of your device to Quillmere Ltd. There are no personal details included in the "
    "report.",
    "Cancel", "Hide network identities",
    // The window's own words: absence, links, navigation and the review request.
    "Not reported", "Cannot Open Link", "Copy Address", "Back", "Rate Tavrin",
    "Do you like Tavrin? Rate it in your software centre.",
};

// Every key looked up while the catalogue of each captured device is built, in both systems of measure.
std::set<std::string> catalogueKeys() {
    std::mutex mutex;
    std::set<std::string> keys;
    NSBundle::setLocalizedStringLookupObserver([&](std::string_view table, std::string_view key) {
        std::lock_guard lock(mutex);
        if (table == "Localizable") keys.emplace(key);
    });
    for (const char* device : {"pinephone", "thinkpad-t14", "dell-xps13", "qemu-vm"}) {
        for (bool metric : {true, false}) {
            testsupport::ScopedDeviceRoot root(testsupport::deviceFixture(device));
            InfoCatalogue catalogue;
            catalogue.db = std::make_shared<deviceBase>(deviceBase::OfflineTag{});
            catalogue.usesMetricSystem = metric;
            catalogue.internetReachable = Reachability::reachabilityForInternetConnection();
            catalogue.buildCatalogue(catalogue.internetReachable->currentReachabilityStatus());
        }
    }
    NSBundle::setLocalizedStringLookupObserver(nullptr);
    return keys;
}

TEST(ResourcesStringTables, EnglishAndGermanHoldTheSameKeys) {
    const auto english = readTable("en");
    const auto german = readTable("de");
    for (const auto& [key, value] : english) {
        EXPECT_EQ(value, key) << "the English table shows each label as its key";
        EXPECT_TRUE(german.contains(key)) << "German lacks \"" << key << "\"";
    }
    for (const auto& [key, value] : german) {
        EXPECT_TRUE(english.contains(key)) << "English lacks \"" << key << "\"";
        EXPECT_FALSE(value.empty()) << key;
    }
}

TEST(ResourcesStringTables, EveryKeyTheCatalogueLooksUpIsInBothTables) {
    const auto keys = catalogueKeys();
    ASSERT_GE(keys.size(), 80u) << "the observer saw the catalogue's look-ups";
    for (const char* language : {"en", "de"}) {
        const auto table = readTable(language);
        for (const auto& key : keys) EXPECT_TRUE(table.contains(key)) << language << " lacks \"" << key << "\"";
    }
}

TEST(ResourcesStringTables, EveryScreenTextIsInBothTables) {
    for (const char* language : {"en", "de"}) {
        const auto table = readTable(language);
        for (const char* text : kScreenTexts) EXPECT_TRUE(table.contains(text)) << language << " lacks \"" << text << "\"";
    }
}

TEST(ResourcesStringTables, GermanLocaleShowsGermanLabels) {
    testsupport::ScopedEnvironment german{{"LC_ALL", "de_DE.UTF-8"}, {"LC_MESSAGES", nullptr}, {"LANG", nullptr}};
    NSBundle bundle(testsupport::binaryDir() / "resources");
    EXPECT_EQ(bundle.localizedStringForKey("Operating System"), "Betriebssystem");
    EXPECT_EQ(bundle.localizedStringForKey("Send Report"), "Bericht senden");
    EXPECT_EQ(bundle.localizedStringForKey("Cancel"), "Abbrechen");
    EXPECT_EQ(bundle.localizedStringForKey("Not reported"), "Nicht angegeben");
}

} // namespace
