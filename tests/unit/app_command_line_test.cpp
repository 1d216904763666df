// The command line's pieces that need no launch: argument parsing, the atomic output file, and the text and JSON
// forms of a small catalogue.
#include "CommandLine.h"
#include "ReportFormats.h"

#include "TestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

namespace {

using testsupport::readFile;

// Lets the tests pass braced lists; the result is either the parsed options or an error carrying
// its message.
std::variant<CommandLineOptions, CommandLineError> parse(std::vector<std::string_view> arguments) {
    return parseCommandLine(arguments);
}

// Each row lists the arguments and the mode, mail flag, format, output and device root they must
// give; no arguments at all give the windowed mode with HTML.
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
    // ASSERT stops at the first rejected row; the streamed std::get of the error is evaluated only
    // when that assertion fails, so it never throws for accepted rows.
    for (const auto& c : cases) {
        auto parsed = parse(c.arguments);
        ASSERT_TRUE(std::holds_alternative<CommandLineOptions>(parsed))
            << c.name << ": " << std::get<CommandLineError>(parsed).message;
        const auto& options = std::get<CommandLineOptions>(parsed);
        EXPECT_EQ(options.mode, c.mode) << c.name;
        EXPECT_EQ(options.mail, c.mail) << c.name;
        EXPECT_EQ(options.format, c.format) << c.name;
        // The output and device root are paths, so they are mapped to optional strings to compare
        // with the expected row, nullopt when absent.
        EXPECT_EQ(options.output ? std::optional(options.output->string()) : std::nullopt, c.output) << c.name;
        EXPECT_EQ(options.deviceRoot ? std::optional(options.deviceRoot->string()) : std::nullopt, c.deviceRoot)
            << c.name;
        EXPECT_FALSE(options.help || options.version) << c.name;
    }
    // std::get throws if the parse was rejected, which fails the test.
    auto help = std::get<CommandLineOptions>(parse({"report", "--help"}));
    EXPECT_TRUE(help.help);
    // --verbose is accepted before any mode, among report options and after the two diff files.
    for (const auto& arguments : {std::vector<std::string_view>{"--verbose"},
                                  {"report", "--verbose", "--offline"},
                                  {"diff", "a.json", "b.json", "--verbose"}})
        EXPECT_TRUE(std::get<CommandLineOptions>(parse(arguments)).verbose) << arguments.front();
    EXPECT_FALSE(std::get<CommandLineOptions>(parse({"report"})).verbose);
    // Flags take no attached value, so "=yes" makes the whole line an error.
    EXPECT_TRUE(std::holds_alternative<CommandLineError>(parse({"--verbose=yes"})));
    for (const auto& arguments :
         {std::vector<std::string_view>{"--debug"}, {"report", "--debug", "--format", "json"}, {"battery", "--debug"}})
        EXPECT_TRUE(std::get<CommandLineOptions>(parse(arguments)).debug) << arguments.front();
    EXPECT_FALSE(std::get<CommandLineOptions>(parse({"report", "--verbose"})).debug);
    EXPECT_TRUE(std::holds_alternative<CommandLineError>(parse({"--debug=yes"})));
    EXPECT_TRUE(std::get<CommandLineOptions>(parse({"--version"})).version);
}

// Each row gives whether the mode is report, the help and version flags and the output; "--" may
// come anywhere, even before the mode word, and a value after --output is taken literally even
// when it looks like -V.
TEST(CommandLineParse, ShortFormsAndTheEndOfOptions) {
    struct Case {
        const char* name;
        std::vector<std::string_view> arguments;
        bool report;
        bool help;
        bool version;
        std::optional<std::string> output;
    } cases[] = {
        {"-V is --version", {"-V"}, false, false, true, {}},
        {"-V in report", {"report", "-V"}, true, false, true, {}},
        {"-h is --help", {"-h"}, false, true, false, {}},
        {"-- alone", {"--"}, false, false, false, {}},
        {"-- after the options", {"report", "--output", "r.html", "--"}, true, false, false, "r.html"},
        {"-- before the mode word", {"--", "report"}, true, false, false, {}},
        {"a file name that looks like an option", {"report", "--output", "-V"}, true, false, false, "-V"},
    };
    for (const auto& c : cases) {
        auto parsed = parse(c.arguments);
        ASSERT_TRUE(std::holds_alternative<CommandLineOptions>(parsed))
            << c.name << ": " << std::get<CommandLineError>(parsed).message;
        const auto& options = std::get<CommandLineOptions>(parsed);
        // False means the parser chose a mode other than report.
        EXPECT_EQ(options.mode == CommandLineOptions::Mode::Report, c.report) << c.name;
        EXPECT_EQ(options.help, c.help) << c.name;
        EXPECT_EQ(options.version, c.version) << c.name;
        EXPECT_EQ(options.output ? std::optional(options.output->string()) : std::nullopt, c.output) << c.name;
    }
    // After "--" nothing is an option any more.
    for (std::vector<std::string_view> arguments : {std::vector<std::string_view>{"report", "--", "--mail"},
                                                    std::vector<std::string_view>{"--", "-V"}}) {
        // After "--", --mail and -V are plain arguments, which neither mode accepts, so both lines
        // are rejected as unexpected.
        auto parsed = parse(arguments);
        ASSERT_TRUE(std::holds_alternative<CommandLineError>(parsed)) << arguments.back();
        EXPECT_NE(std::get<CommandLineError>(parsed).message.find("unexpected argument"), std::string::npos);
    }
}

// Every error must name the offending piece, e.g. the unknown option or the stray word, and must
// fit on one line.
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

// In diff mode options and the two files may interleave; the files keep their order, and the
// format defaults to text when not given.
TEST(CommandLineParse, DiffModeMetricsFormatAndSchema) {
    const auto diff =
        std::get<CommandLineOptions>(parse({"diff", "--all", "old.json", "--format", "json", "new.json"}));
    EXPECT_EQ(diff.mode, CommandLineOptions::Mode::Diff);
    EXPECT_TRUE(diff.all);
    EXPECT_EQ(diff.format, ReportFormat::Json);
    ASSERT_EQ(diff.diffFiles.size(), 2u);
    EXPECT_EQ(diff.diffFiles[0], "old.json");
    EXPECT_EQ(diff.diffFiles[1], "new.json");
    const auto plain = std::get<CommandLineOptions>(parse({"diff", "a.json", "b.json"}));
    EXPECT_EQ(plain.format, ReportFormat::Text);
    EXPECT_FALSE(plain.all);

    // openmetrics is a report format of its own, and --schema is a report switch.
    EXPECT_EQ(std::get<CommandLineOptions>(parse({"report", "--format", "openmetrics"})).format,
              ReportFormat::OpenMetrics);
    EXPECT_TRUE(std::get<CommandLineOptions>(parse({"report", "--schema"})).schema);

    // Each wrong line must be rejected with a message containing the given words, such as the
    // mode's own usage when a switch belongs to another mode.
    const struct {
        const char* name;
        std::vector<std::string_view> arguments;
        const char* mentions;
    } wrong[] = {
        {"one report", {"diff", "a.json"}, "two reports"},
        {"three reports", {"diff", "a.json", "b.json", "c.json"}, "c.json"},
        {"html diff", {"diff", "--format", "html", "a.json", "b.json"}, "text or json"},
        {"--all outside diff", {"report", "--all"}, "tavrin diff"},
        {"report switch in diff", {"diff", "--redact", "a.json", "b.json"}, "tavrin report"},
        {"format outside a mode", {"--format", "json"}, "--format"},
    };
    for (const auto& c : wrong) {
        auto parsed = parse(c.arguments);
        ASSERT_TRUE(std::holds_alternative<CommandLineError>(parsed)) << c.name;
        EXPECT_NE(std::get<CommandLineError>(parsed).message.find(c.mentions), std::string::npos)
            << c.name << ": " << std::get<CommandLineError>(parsed).message;
    }
}

// --interval takes an attached value, and a replay speed of 0 is accepted; a bare battery line
// gives no watching, an interval of 5, CSV and a replay speed of 1.
TEST(CommandLineParse, BatteryModeWatchIntervalFormatAndReplaySpeed) {
    const auto watch = std::get<CommandLineOptions>(parse(
        {"battery", "--watch", "--interval=2.5", "--format", "json", "--replay-speed", "0", "--device-root", "/r"}));
    EXPECT_EQ(watch.mode, CommandLineOptions::Mode::Battery);
    EXPECT_TRUE(watch.watch);
    EXPECT_EQ(watch.intervalSeconds, 2.5);
    EXPECT_EQ(watch.sessionFormat, SessionFormat::Json);
    EXPECT_EQ(watch.replaySpeed, 0);
    EXPECT_EQ(watch.deviceRoot, std::filesystem::path("/r"));
    const auto once = std::get<CommandLineOptions>(parse({"battery"}));
    EXPECT_FALSE(once.watch);
    EXPECT_EQ(once.intervalSeconds, 5);
    EXPECT_EQ(once.sessionFormat, SessionFormat::Csv);
    EXPECT_EQ(once.replaySpeed, 1);

    // The interval must be a finite number from 1 to 86400, so 0.5, "5s", inf and a missing value
    // all give that same range message.
    const struct {
        const char* name;
        std::vector<std::string_view> arguments;
        const char* mentions;
    } wrong[] = {
        {"interval below a second", {"battery", "--interval", "0.5"}, "from 1 to 86400"},
        {"interval not a number", {"battery", "--interval", "5s"}, "from 1 to 86400"},
        {"interval not finite", {"battery", "--interval", "inf"}, "from 1 to 86400"},
        {"interval missing", {"battery", "--interval"}, "from 1 to 86400"},
        {"negative replay speed", {"battery", "--replay-speed", "-2"}, "factor"},
        {"report format in battery", {"battery", "--format", "text"}, "csv or json"},
        {"watch takes no value", {"battery", "--watch=yes"}, "takes no value"},
        {"watch outside battery", {"report", "--watch"}, "tavrin battery"},
        {"interval outside battery", {"--interval", "5"}, "tavrin battery"},
        {"report switch in battery", {"battery", "--redact"}, "tavrin report"},
    };
    for (const auto& c : wrong) {
        auto parsed = parse(c.arguments);
        ASSERT_TRUE(std::holds_alternative<CommandLineError>(parsed)) << c.name;
        EXPECT_NE(std::get<CommandLineError>(parsed).message.find(c.mentions), std::string::npos)
            << c.name << ": " << std::get<CommandLineError>(parsed).message;
    }
}

// The help must mention every mode, option, format and logging setting; "--  " carries its
// trailing spaces, so the end-of-options marker must appear as its own entry.
TEST(CommandLineParse, HelpExplainsEveryModeAndOption) {
    const auto help = commandLineHelp();
    for (const char* word : {"tavrin report", "--mail", "--format", "html", "text", "json", "--output", "--device-root",
                             "--help", "--version", "-V", "--  ", "openmetrics", "--schema", "tavrin diff", "--all",
                             "--verbose", "TAVRIN_LOG=stderr", "tavrin battery", "--watch", "--interval",
                             "--replay-speed", "csv", "--debug", "TAVRIN_LOG=debug"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
    std::istringstream lines(help);
    // Every help line must fit in 80 columns.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

// writeReportFile returns nullopt on success and an error message otherwise; a second write
// replaces the first.
TEST(CommandLineOutput, WritesAtomicallyAndKeepsTheOldFileOnFailure) {
    testsupport::TempDir dir;
    const auto file = dir.path() / "report.html";
    EXPECT_EQ(writeReportFile(file, "first"), std::nullopt);
    EXPECT_EQ(readFile(file), "first");
    EXPECT_EQ(writeReportFile(file, "second"), std::nullopt);
    EXPECT_EQ(readFile(file), "second");
    // Only the file itself is left behind, no temporary.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    // When the directory is missing, the error names both the path and the system's reason.
    auto missingDir = writeReportFile(dir.path() / "no" / "such" / "dir" / "r.html", "x");
    ASSERT_TRUE(missingDir);
    EXPECT_NE(missingDir->find("no/such/dir"), std::string::npos) << *missingDir;
    EXPECT_NE(missingDir->find("No such file or directory"), std::string::npos) << *missingDir;

    // A directory in the way: refused with the reason, the directory stays and no temporary is left.
    std::filesystem::create_directories(dir.path() / "taken" / "inner");
    // A directory at the target is refused and stays; the count of 2 is report.html and taken.
    auto taken = writeReportFile(dir.path() / "taken", "x");
    ASSERT_TRUE(taken);
    EXPECT_NE(taken->find("Is a directory"), std::string::npos) << *taken;
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "taken"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(CommandLineOutput, ReplacesOnlyRegularFilesAndWritesThroughEverythingElse) {
    namespace fs = std::filesystem;
    testsupport::TempDir dir;
    const fs::path target = dir.write("target.txt", "old");
    fs::permissions(target, fs::perms(0640));
    // Masks the permission bits to 0777, so special bits never affect the comparisons.
    auto mode = [](const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions()) & 0777; };
    // lstat describes a link itself rather than what it points at; 0 means the path could not be
    // examined.
    auto inode = [](const fs::path& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
    };

    const fs::path existing = dir.write("existing.html", "old");
    fs::permissions(existing, fs::perms(0644));
    // Recorded before the write, so a changed inode afterwards shows the file was replaced rather
    // than rewritten.
    const auto existingInode = inode(existing);
    const fs::path fresh = dir.path() / "fresh.html";
    const fs::path linkToFile = dir.path() / "link.html";
    fs::create_symlink(target, linkToFile);
    const fs::path linkToNull = dir.path() / "null";
    fs::create_symlink("/dev/null", linkToNull);
    const fs::path linkToFull = dir.path() / "full";
    fs::create_symlink("/dev/full", linkToFull);
    const fs::path fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A device node of our own (the null device's numbers) where we may make one, that is as root.
    const fs::path device = dir.path() / "device";
    // mknod succeeds only where the process may make device nodes; haveDevice gates the device
    // checks and the final count.
    const bool haveDevice = ::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;

    // The FIFO's reader, there before the write so that opening it for writing does not block.
    const int fifoReader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Without the reader, opening the FIFO for writing would block.
    ASSERT_GE(fifoReader, 0);

    // An empty errorMentions means the write must succeed; otherwise the error must contain that
    // text.
    struct Case {
        const char* name;
        fs::path path;
        std::optional<std::string> errorMentions; // nothing: the write succeeds
    } cases[] = {
        {"a new file", fresh, {}},
        {"an existing regular file", existing, {}},
        {"a link to a regular file", linkToFile, {}},
        {"a link to the null device", linkToNull, {}},
        {"a FIFO", fifo, {}},
        {"a link to a full device", linkToFull, "No space left on device"},
    };
    // A failing write must name both its reason and the path it was given.
    for (const auto& c : cases) {
        const auto error = writeReportFile(c.path, "report");
        if (!c.errorMentions) {
            EXPECT_EQ(error, std::nullopt) << c.name << ": " << error.value_or("");
        } else {
            ASSERT_TRUE(error) << c.name;
            EXPECT_NE(error->find(*c.errorMentions), std::string::npos) << c.name << ": " << *error;
            EXPECT_NE(error->find(c.path.string()), std::string::npos) << c.name << ": " << *error;
        }
    }
    // Read once, after every write; the non-blocking read returns -1 when nothing arrived, which
    // the guard turns into an empty string.
    char buffer[64] = {};
    const ssize_t got = ::read(fifoReader, buffer, sizeof buffer);
    const std::string fromFifo(buffer, got > 0 ? static_cast<size_t>(got) : 0);
    ::close(fifoReader);

    EXPECT_EQ(readFile(fresh), "report");
    // A newly made report gets 0600.
    EXPECT_EQ(mode(fresh), 0600u) << "a new report is its owner's only";
    EXPECT_EQ(readFile(existing), "report");
    EXPECT_EQ(mode(existing), 0644u) << "a replaced file keeps its permissions";
    // A different inode proves the old file was swapped out in one step.
    EXPECT_NE(inode(existing), existingInode) << "replaced in one step, not rewritten in place";
    EXPECT_TRUE(fs::is_symlink(linkToFile)) << "the link stays a link";
    // Writing through the link changed the target's content but kept its 0640.
    EXPECT_EQ(readFile(target), "report");
    EXPECT_EQ(mode(target), 0640u);
    EXPECT_TRUE(fs::is_symlink(linkToNull));
    EXPECT_TRUE(fs::is_symlink(linkToFull));
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(fromFifo, "report");
    // Checked apart from the table because the node exists only where mknod succeeded; it is then
    // the eighth entry, after target, existing, fresh, the three links and the FIFO.
    if (haveDevice) {
        EXPECT_EQ(writeReportFile(device, "report"), std::nullopt);
        EXPECT_TRUE(fs::is_character_file(device)) << "a device is written through, never replaced";
    }
    // Nothing else appeared: no temporaries.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), haveDevice ? 8 : 7);
}

// Builds one shared row: display sets both its display and report flags, debug is always set, and
// an absent value leaves an empty typed value.
SysInfoItem item(std::optional<std::string> key, std::string label, std::optional<std::string> value,
                 std::optional<std::string> section, std::optional<std::string> icon, bool display = true) {
    auto row = std::make_shared<SysInfoData>();
    row->keyName = std::move(key);
    row->infoLabel = std::move(label);
    row->data = value ? TypedValue(*value) : TypedValue(); // a name: its typed value is the text
    row->infoValue = std::move(value);
    row->section = std::move(section);
    row->icon = std::move(icon);
    row->displayInfo = display;
    row->reportInfo = display;
    row->debugInfo = true;
    return row;
}

// Two overview rows, the second with no value, and two pages: one with a hidden row and a two-line
// value, the other with a row whose key and value are empty.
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
    // Snapshot carrying the version string, the overview and the pages.
    CatalogueSnapshot snapshot() const { return {"1.0.0 (1)", overview, pages}; }
};

// The hidden row is left out, a row without a value prints its label alone, and each page's titles
// follow the overview labels in order; labels are padded to the page's longest shown label plus
// two, e.g. "A longer label" is 14, so values start at 4 + 16 = 20, which is also where a value's
// second line continues.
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
    // ordered_json keeps the keys in the order they were written, so the top-level order can be
    // checked.
    auto document = nlohmann::ordered_json::parse(reportJSON(catalogue.snapshot()));
    std::vector<std::string> topKeys;
    for (const auto& [key, value] : document.items()) topKeys.push_back(key);
    EXPECT_EQ(topKeys, (std::vector<std::string>{"schemaVersion", "generator", "version", "overview", "pages"}));
    EXPECT_EQ(document["schemaVersion"], std::string(kReportSchemaVersion));
    EXPECT_EQ(document["generator"], "Tavrin 1.0.0 (1)");
    EXPECT_EQ(document["version"], "1.0.0 (1)");

    ASSERT_EQ(document["overview"].size(), 2u);
    // A row's id joins its page id with its key; a row with a value has a null absent.
    EXPECT_EQ(document["overview"][0],
              nlohmann::ordered_json::parse(R"({"id":"overview.deviceModel","key":"deviceModel","label":"Device",
                  "value":"PinePhone","data":"PinePhone","absent":null,
                  "icon":"device_icon","display":true,"report":true,"debug":true})"));
    // A row without a value writes a null value and has no section key at all.
    EXPECT_TRUE(document["overview"][1]["value"].is_null());
    EXPECT_FALSE(document["overview"][1].contains("section"));

    ASSERT_EQ(document["pages"].size(), 2u);
    EXPECT_EQ(document["pages"][0]["title"], "Device");
    EXPECT_EQ(document["pages"][1]["title"], "Battery");
    // Page ids are the titles in lower case.
    EXPECT_EQ(document["pages"][0]["id"], "device");
    EXPECT_EQ(document["pages"][1]["id"], "battery");
    EXPECT_EQ(document["overview"][1]["data"], nullptr);
    // A value-less row writes data as null and absent as "not-present".
    EXPECT_EQ(document["overview"][1]["absent"], "not-present");
    const auto& rows = document["pages"][0]["rows"];
    ASSERT_EQ(rows.size(), 5u) << "hidden rows are listed too, with their flags";
    // Hidden rows appear in JSON with their display and report flags false.
    EXPECT_EQ(rows[2], nlohmann::ordered_json::parse(R"({"id":"device.hidden","key":"hidden","label":"Hidden",
                  "value":"secret","data":"secret","absent":null,
                  "section":"Basic","display":false,"report":false,"debug":true})"));
    EXPECT_EQ(rows[4]["value"], "multi\nline");
    EXPECT_EQ(document["pages"][1]["rows"][1]["value"], "21.5 °C");
}

// Control bytes, DEL, both bytes of a C1 control and bytes that are not UTF-8 are written as \xNN,
// while printable UTF-8 passes through unchanged.
TEST(CommandLineFormats, TextWritesControlCharactersAsEscapes) {
    struct Case {
        const char* name;
        std::string value;
        std::string shown;
    } cases[] = {
        {"escape sequence", "\x1b[2J\x1b]0;owned\x07", "\\x1b[2J\\x1b]0;owned\\x07"},
        {"carriage return", "safe\rfake", "safe\\x0dfake"},
        {"tab and backspace", "a\tb\bc", "a\\x09b\\x08c"},
        {"NUL", std::string("before\0after", 12), "before\\x00after"},
        {"DEL", "x\x7fy", "x\\x7fy"},
        {"C1 control (CSI)",
         "\xc2\x9b"
         "31m",
         "\\xc2\\x9b"
         "31m"},
        {"byte that is not UTF-8", "bad \xff byte", "bad \\xff byte"},
        {"printable UTF-8 stays", "21.5 °C · ✓", "21.5 °C · ✓"},
    };
    for (const auto& c : cases) {
        SmallCatalogue catalogue;
        catalogue.pages[0][0]->infoValue = c.value;
        const auto text = reportText(catalogue.snapshot());
        // The label is unchanged, so the escaped value still starts at column 20.
        EXPECT_NE(text.find("    Device          " + c.shown + "\n"), std::string::npos) << c.name << ":\n" << text;
        // None of the raw control bytes may survive anywhere in the text.
        for (char raw : {'\x1b', '\r', '\t', '\b', '\0', '\x7f', '\x07'})
            EXPECT_EQ(text.find(raw), std::string::npos) << c.name;
    }
    // Labels, section names and page titles too; a line break in a value still continues the value.
    SmallCatalogue catalogue;
    catalogue.pages[0][0]->infoLabel = "De\x1bvice";
    catalogue.pages[0][0]->section = "Ba\x1bsic";
    catalogue.overview[0]->infoLabel = "Dev\rice";
    const auto text = reportText(catalogue.snapshot());
    // Padding counts the escaped text: "De\x1bvice" is 10 characters, padded with 6 to 16; in the
    // overview, "Dev\x0dice" at 10 widens the column to 12, so two spaces follow it.
    EXPECT_NE(text.find("    De\\x1bvice      PinePhone\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  Ba\\x1bsic\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  Dev\\x0dice  PinePhone\n"), std::string::npos) << text;
    // The page title comes from the overview label and is escaped the same way.
    EXPECT_NE(text.find("\nDev\\x0dice\n  Ba\\x1bsic\n"), std::string::npos) << "the page title" << text;
    // A line break inside a value is not escaped but still continues the value on the next line.
    EXPECT_NE(text.find("A longer label  multi\n                    line\n"), std::string::npos) << text;
}

TEST(CommandLineFormats, JsonNeverCarriesARawNul) {
    SmallCatalogue catalogue;
    catalogue.pages[0][0]->infoValue = std::string("a\0b", 3);
    const auto text = reportJSON(catalogue.snapshot());
    EXPECT_EQ(text.find('\0'), std::string::npos);
    // The NUL travels as a JSON escape, so parsing gives back the three-byte string.
    EXPECT_EQ(nlohmann::json::parse(text)["pages"][0]["rows"][0]["value"], std::string("a\0b", 3));
}

TEST(CommandLineFormats, JsonSurvivesTextThatIsNotUtf8) {
    SmallCatalogue catalogue;
    catalogue.pages[0][0]->infoValue = std::string("bad \xff byte");
    auto text = reportJSON(catalogue.snapshot());
    // Even with a byte that is not UTF-8 in a value, the output is still valid JSON.
    EXPECT_TRUE(nlohmann::json::accept(text));
}

// The report is written as text directly; it must read back as the same values and be laid out exactly as the
// JSON library lays out the document it parses to, whatever the rows hold.
TEST(CommandLineFormats, JsonIsLaidOutAsTheLibraryLaysItOutWhateverTheRowsHold) {
    using namespace std::string_literals;
    SmallCatalogue catalogue;
    auto& rows = catalogue.pages[0];
    // Every character JSON must escape, plus NUL, a C0 control and DEL, in one value.
    rows[0]->infoValue = "quote \" backslash \\ tab \t cr \r ff \f bs \b nul \0 us \x1f del \x7f"s;
    rows[1]->infoLabel = "Größe × 2 — 📱";
    rows[2]->infoValue = "bad \xff byte \xc3 cut \xed\xa0\x80 surrogate";
    // A repeated field keeps its first position with its last value, so width reads 3 ahead of
    // height; monostate becomes null.
    rows[3]->data = TypedFields{{"width", int64_t{1}}, {"height", 2.5}, {"width", int64_t{3}}, {"name", std::string("x")},
                                {"unknown", std::monostate{}}};
    // A value that is not finite is written as null data and absent "not-present", as is the
    // infinity below.
    rows[4]->data = std::numeric_limits<double>::quiet_NaN();
    catalogue.pages[1][0]->data = std::numeric_limits<double>::infinity();
    catalogue.pages[1][1]->data = 1e-7;
    // Written as a subtraction because the minimum's magnitude does not fit in a signed 64-bit
    // literal.
    catalogue.overview[1]->data = int64_t{-9223372036854775807 - 1};
    catalogue.overview[0]->data = true;
    // A third, empty page must still appear, with an empty rows array.
    const PageList pages = {catalogue.pages[0], catalogue.pages[1], {}};
    const std::vector<HardwareTestResult> tests = {{"touchGrid", HardwareTestOutcome::passed, 1'700'000'000, "all 48 cells"}};
    // A snapshot that also carries a redaction list and one hardware test result.
    const std::string text = reportJSON({"1.0.0 (1)", catalogue.overview, pages, {"serial numbers"}, tests});

    const auto document = nlohmann::ordered_json::parse(text);
    // The text must equal the library's two-space dump of what it parses to, plus a final newline.
    EXPECT_EQ(text, document.dump(2) + "\n");
    const auto& page = document["pages"][0]["rows"];
    EXPECT_EQ(page[0]["value"], "quote \" backslash \\ tab \t cr \r ff \f bs \b nul \0 us \x1f del \x7f"s);
    EXPECT_EQ(page[1]["label"], "Größe × 2 — 📱");
    // Each invalid sequence becomes a replacement character: one for the stray byte, one for the
    // cut sequence and three for the encoded surrogate.
    EXPECT_EQ(page[2]["value"], "bad \uFFFD byte \uFFFD cut \uFFFD\uFFFD\uFFFD surrogate");
    EXPECT_EQ(page[3]["data"], nlohmann::ordered_json::parse(R"({"width":3,"height":2.5,"name":"x","unknown":null})"));
    EXPECT_EQ(page[3]["absent"], nullptr);
    EXPECT_EQ(page[4]["data"], nullptr);
    EXPECT_EQ(page[4]["absent"], "not-present");
    EXPECT_EQ(document["pages"][1]["rows"][0]["data"], nullptr);
    EXPECT_EQ(document["pages"][1]["rows"][1]["data"], 1e-7);
    EXPECT_EQ(document["overview"][1]["data"], std::numeric_limits<int64_t>::min());
    EXPECT_EQ(document["overview"][0]["data"], true);
    EXPECT_EQ(document["pages"][2]["rows"], nlohmann::ordered_json::array());
    EXPECT_EQ(document["redacted"], nlohmann::ordered_json::array({"serial numbers"}));
    EXPECT_EQ(document["hardwareTests"][0]["detail"], "all 48 cells");
}

} // namespace
