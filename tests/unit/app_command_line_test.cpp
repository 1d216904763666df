// The command line's pieces that need no launch: argument parsing, the atomic output file, and the text and JSON
// forms of a small catalogue.
#include "CommandLine.h"
#include "ReportFormats.h"

#include "TestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace {

using testsupport::readFile;

std::variant<CommandLineOptions, CommandLineError> parse(std::vector<std::string_view> arguments) {
    return parseCommandLine(arguments);
}

TEST(CommandLineParse, AcceptsEveryModeAndOption) {
    using Mode = CommandLineOptions::Mode;
    struct Case {
        const char* name;
        std::vector<std::string_view> arguments;
        Mode mode;
        bool mail;
        ReportFormat format;
        std::optional<std::string> output;
        std::optional<std::string> deviceRoot;
    } cases[] = {
        {"windowed", {}, Mode::Windowed, false, ReportFormat::Html, {}, {}},
        {"windowed with a device root",
         {"--device-root", "/tmp/dev"},
         Mode::Windowed,
         false,
         ReportFormat::Html,
         {},
         "/tmp/dev"},
        {"report defaults to the preview html", {"report"}, Mode::Report, false, ReportFormat::Html, {}, {}},
        {"mail variant", {"report", "--mail"}, Mode::Report, true, ReportFormat::Html, {}, {}},
        {"mail with explicit html",
         {"report", "--format", "html", "--mail"},
         Mode::Report,
         true,
         ReportFormat::Html,
         {},
         {}},
        {"text", {"report", "--format", "text"}, Mode::Report, false, ReportFormat::Text, {}, {}},
        {"json with attached value", {"report", "--format=json"}, Mode::Report, false, ReportFormat::Json, {}, {}},
        {"everything",
         {"report", "--device-root=/r", "--output", "out.json", "--format", "json"},
         Mode::Report,
         false,
         ReportFormat::Json,
         "out.json",
         "/r"},
    };
    for (const auto& c : cases) {
        auto parsed = parse(c.arguments);
        ASSERT_TRUE(std::holds_alternative<CommandLineOptions>(parsed))
            << c.name << ": " << std::get<CommandLineError>(parsed).message;
        const auto& options = std::get<CommandLineOptions>(parsed);
        EXPECT_EQ(options.mode, c.mode) << c.name;
        EXPECT_EQ(options.mail, c.mail) << c.name;
        EXPECT_EQ(options.format, c.format) << c.name;
        EXPECT_EQ(options.output ? std::optional(options.output->string()) : std::nullopt, c.output) << c.name;
        EXPECT_EQ(options.deviceRoot ? std::optional(options.deviceRoot->string()) : std::nullopt, c.deviceRoot)
            << c.name;
        EXPECT_FALSE(options.help || options.version) << c.name;
    }
    auto help = std::get<CommandLineOptions>(parse({"report", "--help"}));
    EXPECT_TRUE(help.help);
    EXPECT_TRUE(std::get<CommandLineOptions>(parse({"--version"})).version);
}

TEST(CommandLineParse, RejectsWrongArgumentsWithOneLine) {
    struct Case {
        const char* name;
        std::vector<std::string_view> arguments;
        const char* mentions;
    } cases[] = {
        {"unknown option", {"--frobnicate"}, "--frobnicate"},
        {"unknown report option", {"report", "--colour"}, "--colour"},
        {"unknown format", {"report", "--format", "pdf"}, "pdf"},
        {"format without value", {"report", "--format"}, "--format"},
        {"output without value", {"report", "--output"}, "--output"},
        {"device root without value", {"--device-root"}, "--device-root"},
        {"report option outside report", {"--mail"}, "report"},
        {"mode not first", {"--device-root", "/r", "report"}, "report"},
        {"stray argument", {"report", "extra"}, "extra"},
        {"mail with text", {"report", "--mail", "--format", "text"}, "--mail"},
        {"value on a flag", {"report", "--mail=yes"}, "--mail"},
    };
    for (const auto& c : cases) {
        auto parsed = parse(c.arguments);
        ASSERT_TRUE(std::holds_alternative<CommandLineError>(parsed)) << c.name;
        const auto& message = std::get<CommandLineError>(parsed).message;
        EXPECT_NE(message.find(c.mentions), std::string::npos) << c.name << ": " << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << c.name;
    }
}

TEST(CommandLineParse, HelpExplainsEveryModeAndOption) {
    const auto help = commandLineHelp();
    for (const char* word : {"tavrin report", "--mail", "--format", "html", "text", "json", "--output", "--device-root",
                             "--help", "--version"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
}


TEST(CommandLineOutput, WritesAtomicallyAndKeepsTheOldFileOnFailure) {
    testsupport::TempDir dir;
    const auto file = dir.path() / "report.html";
    EXPECT_EQ(writeFileAtomically(file, "first"), std::nullopt);
    EXPECT_EQ(readFile(file), "first");
    EXPECT_EQ(writeFileAtomically(file, "second"), std::nullopt);
    EXPECT_EQ(readFile(file), "second");
    // Only the file itself is left behind, no temporary.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    auto missingDir = writeFileAtomically(dir.path() / "no" / "such" / "dir" / "r.html", "x");
    ASSERT_TRUE(missingDir);
    EXPECT_NE(missingDir->find("no/such/dir"), std::string::npos) << *missingDir;

    // A directory in the way: the rename fails, the directory stays and no temporary is left.
    std::filesystem::create_directories(dir.path() / "taken" / "inner");
    EXPECT_TRUE(writeFileAtomically(dir.path() / "taken", "x"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "taken"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

SysInfoItem item(std::optional<std::string> key, std::string label, std::optional<std::string> value,
                 std::optional<std::string> section, std::optional<std::string> icon, bool display = true) {
    auto row = std::make_shared<SysInfoData>();
    row->keyName = std::move(key);
    row->infoLabel = std::move(label);
    row->infoValue = std::move(value);
    row->section = std::move(section);
    row->icon = std::move(icon);
    row->displayInfo = display;
    row->reportInfo = display;
    row->debugInfo = true;
    return row;
}

struct SmallCatalogue {
    ItemList overview = {item("deviceModel", "Device", "PinePhone", {}, "device_icon"),
                         item("battery", "Battery", std::nullopt, {}, "battery_icon")};
    PageList pages = {
        {item("deviceModel", "Device", "PinePhone", "Basic", {}), item("w", "Width", "72.00 mm", "Size", {}),
         item("hidden", "Hidden", "secret", "Basic", {}, false),
         item("released", "Released", "Dec 16, 2026", "Basic", {}),
         item("longer", "A longer label", "multi\nline", "Size", {})},
        {item("", "No back camera available", "", "Back Camera", {}),
         item("t", "Temperature", "21.5 °C", "Back Camera", {})},
    };
    CatalogueSnapshot snapshot() const { return {"1.0.0 (1)", overview, pages}; }
};

TEST(CommandLineFormats, TextGroupsShownRowsBySectionInAlignedColumns) {
    SmallCatalogue catalogue;
    const std::string expected = "Tavrin 1.0.0 (1)\n"
                                 "\n"
                                 "Overview\n"
                                 "  Device   PinePhone\n"
                                 "  Battery\n"
                                 "\n"
                                 "Device\n"
                                 "  Basic\n"
                                 "    Device          PinePhone\n"
                                 "    Released        Dec 16, 2026\n"
                                 "  Size\n"
                                 "    Width           72.00 mm\n"
                                 "    A longer label  multi\n"
                                 "                    line\n"
                                 "\n"
                                 "Battery\n"
                                 "  Back Camera\n"
                                 "    No back camera available\n"
                                 "    Temperature               21.5 °C\n";
    EXPECT_EQ(reportText(catalogue.snapshot()), expected);
}

TEST(CommandLineFormats, JsonCarriesEveryRowWithItsFlags) {
    SmallCatalogue catalogue;
    auto document = nlohmann::ordered_json::parse(reportJSON(catalogue.snapshot()));
    std::vector<std::string> topKeys;
    for (const auto& [key, value] : document.items()) topKeys.push_back(key);
    EXPECT_EQ(topKeys, (std::vector<std::string>{"version", "overview", "pages"}));
    EXPECT_EQ(document["version"], "1.0.0 (1)");

    ASSERT_EQ(document["overview"].size(), 2u);
    EXPECT_EQ(document["overview"][0],
              nlohmann::ordered_json::parse(R"({"key":"deviceModel","label":"Device","value":"PinePhone",
                  "icon":"device_icon","display":true,"report":true,"debug":true})"));
    EXPECT_TRUE(document["overview"][1]["value"].is_null());
    EXPECT_FALSE(document["overview"][1].contains("section"));

    ASSERT_EQ(document["pages"].size(), 2u);
    EXPECT_EQ(document["pages"][0]["title"], "Device");
    EXPECT_EQ(document["pages"][1]["title"], "Battery");
    const auto& rows = document["pages"][0]["rows"];
    ASSERT_EQ(rows.size(), 5u) << "hidden rows are listed too, with their flags";
    EXPECT_EQ(rows[2], nlohmann::ordered_json::parse(R"({"key":"hidden","label":"Hidden","value":"secret",
                  "section":"Basic","display":false,"report":false,"debug":true})"));
    EXPECT_EQ(rows[4]["value"], "multi\nline");
    EXPECT_EQ(document["pages"][1]["rows"][1]["value"], "21.5 °C");
}

TEST(CommandLineFormats, JsonSurvivesTextThatIsNotUtf8) {
    SmallCatalogue catalogue;
    catalogue.pages[0][0]->infoValue = std::string("bad \xff byte");
    auto text = reportJSON(catalogue.snapshot());
    EXPECT_TRUE(nlohmann::json::accept(text));
}

} // namespace
