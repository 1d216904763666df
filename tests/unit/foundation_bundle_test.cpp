// The bundle: the .strings format, the choice of language from the locale environment, the shipped string tables,
// resource look-up, the information dictionary, and the maker's settings with the user's overrides.
#include "foundation/NSBundle.h"
#include "foundation/NSLog.h"
#include "foundation/Settings.h"
#include "foundation/StringsTable.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

namespace {

using testsupport::readFile;
using testsupport::ScopedEnvironment;

using testsupport::TempDir;

// ---- the .strings format ----

TEST(StringsTableTest, ParsesTheFormat) {
    using Entries = std::map<std::string, std::string, std::less<>>;
    struct Case {
        const char* name;
        std::string text;
        Entries expected;
    } cases[] = {
        {"one pair", R"("Device" = "Gerät";)", {{"Device", "Gerät"}}},
        {"comments of both kinds",
         "/* block\n comment */\n\"a\" = \"b\"; // line comment\n// \"c\" = \"d\";\n",
         {{"a", "b"}}},
        {"comments between the parts", R"("a" /* x */ = /* y */ "b" /* z */ ;)", {{"a", "b"}}},
        {"escapes", R"("q\"uote" = "tab\there\nline \\ back";)", {{"q\"uote", "tab\there\nline \\ back"}}},
        {"unicode escapes", R"("deg" = "\U00B0C \u00e9";)", {{"deg", "\u00B0C \u00e9"}}},
        {"surrogate pair", R"("smile" = "\UD83D\UDE00";)", {{"smile", "\U0001F600"}}},
        {"byte order mark", "\xEF\xBB\xBF\"a\" = \"b\";", {{"a", "b"}}},
        {"key as its own value", R"("Overview";)", {{"Overview", "Overview"}}},
        {"bare words", "key_1 = value.2;", {{"key_1", "value.2"}}},
        {"empty value", R"("a" = "";)", {{"a", ""}}},
        {"later key wins", R"("a" = "1"; "a" = "2";)", {{"a", "2"}}},
        {"empty file", "", {}},
        {"only a comment", "/* nothing */", {}},
        {"multi-byte text kept",
         R"("Support & About" = "Support & Info – ü";)",
         {{"Support & About", "Support & Info – ü"}}},
    };
    // Every case must parse without error. The message is printed only when an error exists, so a
    // passing case never dereferences an empty error.
    for (const auto& c : cases) {
        auto result = parseStringsTable(c.text);
        EXPECT_FALSE(result.error) << c.name << ": " << (result.error ? result.error->message : "");
        EXPECT_EQ(result.entries, c.expected) << c.name;
    }
}

TEST(StringsTableTest, MalformedTablesFailWithTheirLine) {
    struct Case {
        const char* name;
        std::string text;
        size_t line;
    } cases[] = {
        {"missing semicolon", "\"a\" = \"b\";\n\"c\" = \"d\"\n\"e\" = \"f\";", 3},
        {"missing equals sign", "\"a\" \"b\";", 1},
        {"unterminated string", "\"a\" = \"b\";\n\"c\" = \"never closed;\n\n\n", 2},
        {"unterminated comment", "\"a\" = \"b\";\n/* open", 2},
        {"bad unicode escape", "\n\"a\" = \"\\U00G0\";", 2},
        {"lone low surrogate", "\"a\" = \"\\UDC00\";", 1},
        {"value missing", "\"a\" = ;", 1},
        {"stray character", "\"a\" = \"b\";\n\n@", 3},
    };
    for (const auto& c : cases) {
        auto result = parseStringsTable(c.text);
        ASSERT_TRUE(result.error) << c.name;
        EXPECT_EQ(result.error->line, c.line) << c.name << ": " << result.error->message;
        // A table that fails yields no entries at all, not even the pairs read before the error.
        EXPECT_TRUE(result.entries.empty()) << c.name << ": nothing half-read is kept";
    }
}

// Candidates drop the codeset and the modifier, then go from the full name to the bare language
// and end with "en". "en" appears once even for an English locale, and C, POSIX and an empty name
// give English alone.
TEST(StringsTableTest, LanguageCandidatesFromLocaleNames) {
    struct Case {
        const char* name;
        const char* locale;
        std::vector<std::string> expected;
    } cases[] = {
        {"full name", "de_DE.UTF-8@euro", {"de_DE", "de", "en"}},
        {"language only", "fr", {"fr", "en"}},
        {"English region", "en_GB.UTF-8", {"en_GB", "en"}},
        {"C locale", "C", {"en"}},
        {"C with a codeset", "C.UTF-8", {"en"}},
        {"POSIX", "POSIX", {"en"}},
        {"empty", "", {"en"}},
    };
    for (const auto& c : cases) EXPECT_EQ(languageCandidates(c.locale), c.expected) << c.name;
}

// ---- language choice in a bundle ----

class BundleLanguageTest : public ::testing::Test {
protected:
    TempDir bundle;
    // Only English has "Only English", while German and French translate "Battery" alone, which
    // lets the tests tell the tables apart. Info.json is an empty object.
    void SetUp() override {
        bundle.write("Info.json", "{}");
        bundle.write("en.lproj/Localizable.strings", R"("Battery" = "Battery"; "Only English" = "Only English";)");
        bundle.write("de.lproj/Localizable.strings", R"("Battery" = "Akku";)");
        bundle.write("fr.lproj/Localizable.strings", R"("Battery" = "Batterie";)");
    }
    // A fresh bundle object reads the environment at its first look-up.
    std::string lookUp(std::string_view key) { return NSBundle(bundle.path()).localizedStringForKey(key); }
};

// Precedence runs LC_ALL, then LC_MESSAGES, then LANG, and an empty value is skipped. de_AT finds
// the de table through its candidates. C in LC_ALL means English even though LANG asks for German.
TEST_F(BundleLanguageTest, LcAllThenLcMessagesThenLang) {
    struct Case {
        const char* name;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* expected;
    } cases[] = {
        {"LC_ALL wins", "de_DE.UTF-8", "fr_FR.UTF-8", "fr_FR.UTF-8", "Akku"},
        {"LC_MESSAGES before LANG", nullptr, "fr_FR.UTF-8", "de_DE.UTF-8", "Batterie"},
        {"LANG alone", nullptr, nullptr, "de_AT.UTF-8", "Akku"},
        {"empty LC_ALL is skipped", "", nullptr, "fr_CA", "Batterie"},
        {"unknown language falls back to English", "xx_YY.UTF-8", nullptr, nullptr, "Battery"},
        {"C locale is English", "C", nullptr, "de_DE.UTF-8", "Battery"},
        {"nothing set", nullptr, nullptr, nullptr, "Battery"},
    };
    for (const auto& c : cases) {
        // A new ScopedEnvironment per iteration, so each case starts from its own variables; a
        // nullptr in the table stands for a variable that is not set.
        ScopedEnvironment env;
        env.set("LC_ALL", c.lcAll).set("LC_MESSAGES", c.lcMessages).set("LANG", c.lang);
        EXPECT_EQ(lookUp("Battery"), c.expected) << c.name;
    }
}

// A missing text comes back as the key itself unless a non-empty default is given. An empty
// default counts as none. The third argument names a table: "Other" does not exist, so the key
// comes back even though German has a text for it.
TEST_F(BundleLanguageTest, MissingTranslationShowsTheKeyOrTheGivenDefault) {
    ScopedEnvironment env;
    env.set("LC_ALL", "de_DE.UTF-8");
    NSBundle german(bundle.path());
    EXPECT_EQ(german.localizedStringForKey("Only English"), "Only English") << "not in the German table";
    EXPECT_EQ(german.localizedStringForKey("Nowhere"), "Nowhere");
    EXPECT_EQ(german.localizedStringForKey("Nowhere", "fallback"), "fallback");
    EXPECT_EQ(german.localizedStringForKey("Battery", "", "Other"), "Battery") << "a table that does not exist";
}

TEST_F(BundleLanguageTest, MalformedTableIsSkippedWithOneLogLine) {
    bundle.write("de.lproj/Localizable.strings", "\"Battery\" = \"Akku\";\n\"Level\" = \"Ladestand\"\n");
    ScopedEnvironment env;
    env.set("LC_ALL", "de_DE.UTF-8");
    LogCapture log;
    NSBundle german(bundle.path());
    // Nothing of the broken table is used, not even its valid first pair.
    EXPECT_EQ(german.localizedStringForKey("Battery"), "Battery") << "the English table serves instead";
    EXPECT_EQ(german.localizedStringForKey("Level"), "Level");
    EXPECT_EQ(german.localizedStringForKey("Battery"), "Battery");
    // Three look-ups but one log line: the failure is reported once for this bundle object.
    ASSERT_EQ(log.countContaining("Localizable.strings"), 1u);
    // The log line names the failing line; the first captured line is printed to help diagnose a
    // mismatch.
    EXPECT_EQ(log.countContaining("line 3"), 1u) << log.lines().front();
}

// ---- the shipped tables ----

TEST(ShippedStringsTest, EnglishAndGermanTablesAgree) {
    // TAVRIN_SOURCE_DIR comes from the build, so the check reads the tables as kept in the source
    // tree.
    const std::filesystem::path resources = std::filesystem::path(TAVRIN_SOURCE_DIR) / "resources";
    auto english = parseStringsTable(readFile(resources / "en.lproj" / "Localizable.strings"));
    auto german = parseStringsTable(readFile(resources / "de.lproj" / "Localizable.strings"));
    ASSERT_FALSE(english.error) << english.error->line << ": " << english.error->message;
    ASSERT_FALSE(german.error) << german.error->line << ": " << german.error->message;
    // Each English value must equal its key, and each key must have a non-empty German text.
    for (const auto& [key, value] : english.entries) {
        EXPECT_EQ(value, key) << "English values are the labels themselves";
        auto translated = german.entries.find(key);
        ASSERT_NE(translated, german.entries.end()) << "no German text for " << key;
        EXPECT_FALSE(translated->second.empty()) << key;
    }
    // Together with the loop above, equal sizes mean the German table has no key that the English
    // one lacks.
    EXPECT_EQ(english.entries.size(), german.entries.size());

    // Labels the program looks up; each must be present in the English table.
    const char* required[] = {"Device",
                              "Processor",
                              "Memory",
                              "Display",
                              "Camera",
                              "Network",
                              "Battery",
                              "Operating System",
                              "Overview",
                              "Diagnostics",
                              "Report",
                              "Support & About",
                              "Sensor Information",
                              "Screen Tests",
                              "Send Report",
                              "About",
                              "Dock Connector",
                              "Bluetooth Smart (LE)",
                              "Water resistant",
                              "Co-processor",
                              "Pixel Density",
                              "No back camera available",
                              "No front camera available",
                              "Shortest Exposure Value",
                              "Wi-Fi (IPv4)",
                              "Cellular (IPv6)",
                              "BSSID",
                              "Level",
                              "Unlocked OS",
                              "Apple Inteligence",
                              "Max Supported OS Version",
                              "Design Capacity",
                              "Current Capacity",
                              "Wear Level",
                              "Instant Amperage",
                              "Measured Voltage",
                              "Cycle Count",
                              "Temperature",
                              "Adapter",
                              "Adapter Power",
                              "Battery Debug Data"};
    // count on a map returns 0 or 1, so it serves as a yes or no here.
    for (const char* label : required) EXPECT_TRUE(english.entries.count(label)) << "missing label " << label;
    // Section names have entries for the window's headings; the catalogue and the reports keep them as written
    // (gui_german_walk_test checks the report of a German catalogue).
    for (const char* section : {"Basic Properties", "CPU Properties", "Assigned IP Addresses", "Installed OS"}) {
        EXPECT_TRUE(english.entries.count(section)) << "the window's heading for the section " << section;
    }
}

// A new bundle object on the main bundle's path chooses its language under this test's LC_ALL. The
// German table in the build tree must hold these translations.
TEST(ShippedStringsTest, BuildTreeBundleTranslatesIntoGerman) {
    ScopedEnvironment env;
    env.set("LC_ALL", "de_DE.UTF-8");
    NSBundle bundle(NSBundle::mainBundle().bundlePath());
    EXPECT_EQ(bundle.localizedStringForKey("Send Report"), "Bericht senden");
    EXPECT_EQ(bundle.localizedStringForKey("Apple Inteligence"), "Apple Intelligence");
}

// ---- resources and the information dictionary ----

TEST(MainBundleTest, ResourcesByNameAndType) {
    auto& bundle = NSBundle::mainBundle();
    // A resource is a file lying directly in the bundle folder with that name and type. A name
    // that climbs out, a folder such as en.lproj, and an empty name are all not found.
    struct Case {
        const char* name;
        const char* resource;
        const char* type;
        bool found;
    } cases[] = {
        {"settings", "Settings", "json", true},
        {"information dictionary", "Info", "json", true},
        {"unknown resource", "noSuchResource", "json", false},
        {"wrong type", "Settings", "xml", false},
        {"climbing out of the bundle", "../resources/Settings", "json", false},
        {"a folder is no resource", "en", "lproj", false},
        {"empty name", "", "json", false},
    };
    for (const auto& c : cases) {
        auto path = bundle.pathForResource(c.resource, c.type);
        EXPECT_EQ(path.has_value(), c.found) << c.name;
        if (path) {
            // Found paths must sit directly in the bundle folder, not below or above it.
            EXPECT_EQ(path->parent_path(), bundle.bundlePath()) << c.name;
        }
    }
}

TEST(MainBundleTest, VersionsComeFromTheProjectVersion) {
    const std::string cmake = readFile(std::filesystem::path(TAVRIN_SOURCE_DIR) / "CMakeLists.txt");
    std::smatch match;
    // The regex captures the digits and dots that follow "project(Tavrin VERSION".
    ASSERT_TRUE(std::regex_search(cmake, match, std::regex(R"(project\(Tavrin VERSION ([0-9.]+))")));
    auto& bundle = NSBundle::mainBundle();
    // The short version must equal that project version. The build number only needs to exist and
    // be non-empty; its value is not fixed here.
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleShortVersionString"), match[1].str());
    auto build = bundle.objectForInfoDictionaryKey("CFBundleVersion");
    ASSERT_TRUE(build);
    EXPECT_FALSE(build->empty());
    // An unknown key gives an empty optional, not an empty string.
    EXPECT_FALSE(bundle.objectForInfoDictionaryKey("NoSuchKey"));
}

// Each broken Info.json (cut off, an array, or a number where text is expected) must leave the key
// absent, while infoDictionary still returns an object. LogCapture takes whatever the bundle logs
// about it.
TEST(MainBundleTest, BrokenInformationDictionaryReadsEmpty) {
    struct Case {
        const char* name;
        const char* content;
    } cases[] = {{"truncated", R"({"CFBundleVersion": "1)"},
                 {"not an object", R"(["CFBundleVersion"])"},
                 {"number instead of text", R"({"CFBundleVersion": 7})"}};
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("Info.json", c.content);
        LogCapture log;
        NSBundle bundle(dir.path());
        EXPECT_FALSE(bundle.objectForInfoDictionaryKey("CFBundleVersion")) << c.name;
        EXPECT_TRUE(bundle.infoDictionary().is_object()) << c.name;
    }
    // A bundle folder that does not exist also gives no value for the key.
    NSBundle missing(std::filesystem::path("/nonexistent-bundle"));
    EXPECT_FALSE(missing.objectForInfoDictionaryKey("CFBundleVersion"));
}

// ---- settings ----

class SettingsTest : public ::testing::Test {
protected:
    // The user's own settings file, inside the directory Settings reports for user configuration.
    std::filesystem::path userFile() const { return Settings::userConfigDirectory() / "Settings.json"; }
    void writeUserFile(const std::string& content) {
        std::filesystem::create_directories(userFile().parent_path());
        // Binary mode writes the content byte for byte. The temporary stream is flushed and closed
        // at the end of the statement, before Settings reads the file.
        std::ofstream(userFile(), std::ios::binary) << content;
    }
    // Removes the user file after each test, so the next test starts from the maker's values
    // alone.
    void TearDown() override { std::filesystem::remove(userFile()); }
};

TEST_F(SettingsTest, UserFileOverridesKeyByKey) {
    Settings shipped;
    // Built before any user file is written, so it holds only the shipped values.
    const std::string shippedEmail = shipped.text("reportEmail");
    ASSERT_FALSE(shippedEmail.empty());
    // The shipped host lies under .example, a reserved name that resolves nowhere.
    EXPECT_NE(shipped.text("updateHost").find(".example"), std::string::npos) << "an unconfigured install calls no one";

    // Overrides go key by key: the user file's keys replace the maker's, keys the file leaves out
    // stay as shipped, and keys unknown to the maker are kept too.
    writeUserFile(R"({"updateHost": "updates.local.test", "requestTimeout": 5, "extra": "kept"})");
    Settings settings;
    EXPECT_EQ(settings.text("updateHost"), "updates.local.test");
    EXPECT_EQ(settings.number("requestTimeout"), 5);
    EXPECT_EQ(settings.text("reportEmail"), shippedEmail) << "keys the user leaves out keep the maker's value";
    EXPECT_EQ(settings.text("extra"), "kept");
    EXPECT_EQ(settings.text("absent", "fallback"), "fallback");
    // Asking for a text as a number gives the fallback, here -1.
    EXPECT_EQ(settings.number("updateHost", -1), -1) << "a text asked for as a number";
}

// One log line per rejected value, or one for a file that cannot be used at all. The boundary
// cases put the highest accepted values at 86400, 4000000 and 65535. A zero timeout and negative
// rates or ports are rejected, and rate and port must be whole.
TEST_F(SettingsTest, BadUserFilesKeepTheMakersValues) {
    Settings shipped;
    struct Case {
        const char* name;
        const char* content;
        size_t logLines;
    } cases[] = {
        {"garbled", "{not json", 1},
        {"not an object", R"(["updateHost"])", 1},
        {"wrong types", R"({"updateHost": 5, "requestTimeout": "soon"})", 2},
        {"empty", "", 1},
        // Numbers are checked before anything converts them: a speed of 1e300 is no integer at all.
        {"numbers far out of range", R"({"requestTimeout": 1e300, "gpsBaudRate": 1e300, "gpsdPort": 1e300})", 3},
        {"numbers just out of range", R"({"requestTimeout": 86401, "gpsBaudRate": 4000001, "gpsdPort": 65536})", 3},
        {"zero and negative numbers", R"({"requestTimeout": 0, "gpsBaudRate": -9600, "gpsdPort": -1})", 3},
        {"fractions where whole numbers are meant", R"({"gpsBaudRate": 9600.5, "gpsdPort": 2947.25})", 2},
        {"integers beyond 64 bits", R"({"gpsBaudRate": 99999999999999999999999, "gpsdPort": 18446744073709551615})", 2},
    };
    // The same user file is rewritten for each case, and a new LogCapture and Settings are made,
    // so counts and values do not carry over.
    for (const auto& c : cases) {
        writeUserFile(c.content);
        LogCapture log;
        Settings settings;
        EXPECT_EQ(settings.text("updateHost"), shipped.text("updateHost")) << c.name;
        EXPECT_EQ(settings.number("requestTimeout"), shipped.number("requestTimeout")) << c.name;
        EXPECT_EQ(settings.number("gpsBaudRate"), shipped.number("gpsBaudRate")) << c.name;
        EXPECT_EQ(settings.number("gpsdPort"), shipped.number("gpsdPort")) << c.name;
        EXPECT_EQ(log.countContaining("Settings"), c.logLines) << c.name;
    }
}

// The checked reading, for values set while running as much as for those read from a file.
TEST_F(SettingsTest, CheckedNumbersFallBackOutsideTheirRange) {
    // The checked form takes a fallback, the lowest and highest allowed values and, with true
    // last, a demand for whole numbers; any value that fails these gives the fallback.
    Settings settings;
    struct Case {
        nlohmann::json value;
        double expected;
    } cases[] = {
        {4800, 4800},
        {1e300, 9600},
        {-1e300, 9600},
        {std::numeric_limits<double>::quiet_NaN(), 9600},
        {std::numeric_limits<double>::infinity(), 9600},
        {4800.5, 9600},
        {0, 9600},
        {4000000, 4000000},
        {4000001, 9600},
        {"4800", 9600},
    };
    for (const auto& c : cases) {
        settings.set("gpsBaudRate", c.value);
        // Bounds are inclusive: 4000000 passes, while 4000001 and 0 fall back. NaN, infinity,
        // 4800.5 and the string "4800" fall back too.
        EXPECT_EQ(settings.number("gpsBaudRate", 9600, 1, 4000000, true), c.expected) << c.value.dump();
    }
    settings.set("requestTimeout", 0.5);
    // Without the last argument, 0.5 passes within 0.001 to 86400.
    EXPECT_EQ(settings.number("requestTimeout", 30, 0.001, 86400), 0.5) << "fractions where they are allowed";
}

TEST_F(SettingsTest, AssignedValuesSurviveAReload) {
    Settings settings;
    settings.set("updateHost", "127.0.0.1:8443");
    writeUserFile(R"({"updateHost": "from.file.test", "webAddress": "https://web.test/"})");
    // Reload reads the user file written after this object was built. The assigned updateHost
    // still wins over the file's, while the file's new webAddress key is taken in.
    settings.reload();
    EXPECT_EQ(settings.text("updateHost"), "127.0.0.1:8443");
    EXPECT_EQ(settings.text("webAddress"), "https://web.test/");
}

} // namespace
