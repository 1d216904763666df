// Command-line handling: the arguments, the launch sequence without windows, and the report in the chosen form.
// Both modes run the same launch as the windowed application, and neither changes the user defaults; the windowed
// application (the windowed module's main window) counts its launches.
#include "CommandLine.h"

#include "AppDelegate.h"
#include "ReportDiff.h"
#include "ReportBuilder.h"
#include "ReportFormats.h"
#include "ReportRedaction.h"
#include "ReportCopies.h"

#include "UIDeviceThread.h"

#include "dispatch/dispatch.h"
#include "foundation/NSBundle.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSThread.h"
#include "foundation/NSUserDefaults.h"
#include "host/TextEncoding.h"
#include "host/DeviceRoot.h"
#include "host/HandoffFolder.h"
#include "host/DebugLog.h"
#include "host/HostLog.h"
#include "host/DeviceRootTimeline.h"
#include "host/InterruptWait.h"
#include "PowerSession.h"
#include "PowerSessionExport.h"
#include "host/ProcessSetup.h"
#include "host/ReadOnce.h"
#include "uikit/UIApplication.h"
#include "uikit/UIKitGui.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

namespace {

constexpr const char* kProgram = "tavrin";

std::string versionText() {
    auto& bundle = NSBundle::mainBundle();
    return bundle.objectForInfoDictionaryKey("CFBundleShortVersionString").value_or("unknown") + " (" +
           bundle.objectForInfoDictionaryKey("CFBundleVersion").value_or("unknown") + ")";
}

std::optional<ReportFormat> formatNamed(std::string_view name) {
    if (name == "html") return ReportFormat::Html;
    if (name == "text") return ReportFormat::Text;
    if (name == "json") return ReportFormat::Json;
    if (name == "openmetrics") return ReportFormat::OpenMetrics;
    return std::nullopt;
}

// The report screen and the detail page are the senders of the battery refresh in the application; on the
// command line this stands in for them.
const int kCommandLineSender = 0;

std::string produceReport(AppDelegate& delegate, const CommandLineOptions& options) {
    // Fresh battery values for every format, before the redaction copies the rows.
    NSNotificationCenter::defaultCenter().postNotificationName("checkBatteryStatus", &kCommandLineSender);
    auto overview = delegate.overviewItems();
    auto pages = delegate.detailPages();
    RedactionKinds hidden;
    if (options.redact && overview && pages) {
        auto redacted = redactedCatalogue(*overview, *pages);
        overview = std::make_shared<ItemList>(std::move(redacted.overviewItems));
        pages = std::make_shared<PageList>(std::move(redacted.detailPages));
        hidden = std::move(redacted.hidden);
    }
    const ItemList noItems;
    const PageList noPages;
    switch (options.format) {
    case ReportFormat::Html: {
        ReportFacts facts = currentReportFacts();
        if (options.hardwareTests) facts.hardwareTestsInMail = true;
        return buildReport(options.mail ? ReportVariant::Mail : ReportVariant::Preview, pages ? *pages : noPages, facts,
                           redactionNotice(hidden));
    }
    case ReportFormat::Text:
    case ReportFormat::Json:
    case ReportFormat::OpenMetrics: {
        const CatalogueSnapshot snapshot{versionText(), overview ? *overview : noItems, pages ? *pages : noPages,
                                         redactionKindNames(hidden), loadHardwareTestResults()};
        if (options.format == ReportFormat::Text) return reportText(snapshot);
        if (options.format == ReportFormat::Json) return reportJSON(snapshot);
        // Checked before the launch (runReport), so the schema is there.
        return reportOpenMetrics(snapshot, reportSchema().value_or(nlohmann::ordered_json::object()));
    }
    }
    return {};
}

// A message for the user on standard error, escaped as every line there is.
void say(const std::string& message) { writeStandardErrorLine(std::string(kProgram) + ": " + message); }

// Writes text to standard output; false after saying on standard error why it could not, naming what it wrote.
// On a terminal the text is escaped first (its line breaks kept), whatever the format: a value cannot act on the
// terminal. Piped or redirected output keeps its exact bytes.
bool writeStandardOutput(std::string_view text, const char* what = "the report") {
    errno = 0;
    std::string escaped;
    if (standardOutputIsTerminal()) {
        escaped = textencoding::terminalSafe(text, textencoding::LineBreaks::kept);
        text = escaped;
    }
    const size_t written = std::fwrite(text.data(), 1, text.size(), stdout);
    if (written == text.size() && std::fflush(stdout) == 0) return true;
    const int error = errno;
    say(std::string("could not write ") + what +
        " to standard output: " + (error ? std::strerror(error) : "short write"));
    return false;
}

// Launch ends with the power-source listener asked to switch battery monitoring on, on its own thread; until it
// has, the battery rows read "Unknown". A report written at once would show that although the device has a
// battery, so the main loop runs until the listener has worked through its start (its first reading and the
// capture it hands to the main thread), at most a few seconds.
void awaitListenerStart() {
    auto& listener = UIDeviceThread::sharedUIDevice();
    if (!listener.listenerThread()) return;
    // Queued behind the listener's start, so it runs once that is done; it wakes the main loop, which sleeps until
    // then rather than looking every millisecond.
    listener.listenerThread()->performBlock(
        [] { dispatch_async(dispatch_get_main_queue(), [] { NSRunLoop::mainRunLoop().stop(); }); }, false);
    NSRunLoop::mainRunLoop().runUntilStopped(5.0);
}

// Runs the launch sequence on the main run loop without windows, then hands the delegate to work; its result is
// the exit status.
int runLaunched(const std::function<int(AppDelegate&)>& work, int argc, char** argv, bool offline = false) {
    // A run without windows is one piece of work: the launch's catalogue, the battery events of the listener's
    // start, the battery refresh before the report and the report itself share one reading of the interfaces and
    // the power supplies, as a catalogue build does; the listener's first reading, on its own thread, included.
    host::ReadOnceScope readOnce(host::ReadOnceScope::Reach::EveryThread);
    AppDelegate delegate(AppDelegate::Options{.offline = offline});
    return UIApplicationMain(argc, argv, delegate, UIApplicationKind::Headless, [&](UIApplication& app) {
        awaitListenerStart();
        app.terminateWithStatus(work(delegate));
    });
}

int runReport(const CommandLineOptions& options, int argc, char** argv) {
    if (options.schema || options.format == ReportFormat::OpenMetrics) {
        const auto schema = reportSchemaText();
        if (!schema || !reportSchema()) {
            std::fprintf(stderr, "%s: the report schema (report.schema.json) is missing or damaged in %s\n", kProgram,
                         NSBundle::mainBundle().bundlePath().c_str());
            return 1;
        }
        if (options.schema) {
            if (options.output) {
                if (auto error = writeReportFile(*options.output, *schema)) {
                    std::fprintf(stderr, "%s: %s\n", kProgram, error->c_str());
                    return 1;
                }
                return 0;
            }
            return writeStandardOutput(*schema, "the schema") ? 0 : 1;
        }
    }
    // The report looks at the installed application; it must not count as one of its launches.
    NSUserDefaults::standardUserDefaults().setReadOnly(true);
    if (options.offline) {
        say("offline: the bundled device record is used, without the online refresh");
    }
    return runLaunched(
        [&](AppDelegate& delegate) {
            const std::string document = produceReport(delegate, options);
            if (options.output) {
                // A saved HTML report starts with the byte-order mark that tells a browser it is UTF-8.
                const bool html = options.format == ReportFormat::Html;
                if (auto error = writeReportFile(*options.output, html ? reportFileContents(document) : document)) {
                    say(*error);
                    return 1;
                }
                return 0;
            }
            if (!writeStandardOutput(document)) return 1;
            return 0;
        },
        argc, argv, options.offline);
}

// The text report on standard output, in place of the windows.
int printTextReport(int argc, char** argv) {
    // Printing the report is not a launch of the windowed application, so it does not count as one.
    NSUserDefaults::standardUserDefaults().setReadOnly(true);
    CommandLineOptions text;
    text.format = ReportFormat::Text;
    return runLaunched(
        [&](AppDelegate& delegate) {
            if (!writeStandardOutput(produceReport(delegate, text))) return 1;
            return 0;
        },
        argc, argv);
}

std::optional<std::string> readWholeFile(const std::filesystem::path& file, std::string& error) {
    std::FILE* stream = file == "-" ? stdin : std::fopen(file.c_str(), "rb");
    if (!stream) {
        error = file.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, got);
    const bool failed = std::ferror(stream);
    if (stream != stdin) std::fclose(stream);
    if (failed) {
        error = file.string() + ": read error";
        return std::nullopt;
    }
    return text;
}

// 0 when the reports are equal, 1 when they differ, 2 when one cannot be read, as diff(1) answers.
int runDiff(const CommandLineOptions& options) {
    const auto schema = reportSchema();
    if (!schema) {
        std::fprintf(stderr, "%s: the report schema (report.schema.json) is missing or damaged in %s\n", kProgram,
                     NSBundle::mainBundle().bundlePath().c_str());
        return 2;
    }
    std::string texts[2];
    for (size_t i = 0; i < 2; ++i) {
        std::string error;
        const auto text = readWholeFile(options.diffFiles[i], error);
        if (!text) {
            std::fprintf(stderr, "%s: %s\n", kProgram, terminalText(error).c_str());
            return 2;
        }
        texts[i] = *text;
    }
    const auto result = diffReports(texts[0], texts[1], *schema, ReportDiffOptions{.includeVolatile = options.all});
    if (const auto* error = std::get_if<std::string>(&result)) {
        const std::string which =
            error->starts_with("OLD") ? options.diffFiles[0].string() : options.diffFiles[1].string();
        std::fprintf(stderr, "%s: %s (%s)\n", kProgram, terminalText(*error).c_str(), terminalText(which).c_str());
        return 2;
    }
    const auto& differences = std::get<ReportDifferences>(result);
    const std::string out =
        options.format == ReportFormat::Json ? reportDifferencesJSON(differences) : reportDifferencesText(differences);
    if (!writeStandardOutput(out, "the differences")) return 2;
    return differences.equal() ? 0 : 1;
}

// "tavrin battery": the power session sampled on the command line's own interval, each new row written at once.
// Under a device root with a timeline, the timeline replays on a private copy and gives the session its times.
int runBatteryWatch(const CommandLineOptions& options) {
    host::InterruptWait interrupts; // before any thread starts, so that none of them takes Ctrl-C
    const double speed = options.replaySpeed;
    double virtualTime = 0; // the replay's time when it runs without waiting
    const auto started = std::chrono::steady_clock::now();
    auto elapsed = [started] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    std::unique_ptr<host::TimelineReplay> replay;
    if (!host::deviceRootIsLive() && host::hasTimeline(host::deviceRoot())) {
        auto clock = [&]() { return speed > 0 ? elapsed() * speed : virtualTime; };
        auto result = host::TimelineReplay::start(host::deviceRoot(), clock);
        if (auto* error = std::get_if<std::string>(&result)) {
            say(*error);
            return 1;
        }
        replay = std::move(std::get<std::unique_ptr<host::TimelineReplay>>(result));
    }
    // Every sample of the watch is kept, down to one a second.
    PowerSession session(replay ? PowerSession::Clock([&] { return replay->now(); }) : PowerSession::Clock(),
                         std::min(options.intervalSeconds, PowerSession::kMinSpacingSeconds));

    const bool csv = options.sessionFormat == SessionFormat::Csv;
    if (csv && !writeStandardOutput(sessionCsvHeader() + "\n", "the readings")) return 1;
    double printedUpTo = -1;
    while (true) {
        if (replay) replay->update();
        session.sample();
        std::string lines;
        for (const auto& row : sessionRows(session, printedUpTo)) {
            lines += (csv ? sessionCsvLine(row) : sessionRowJson(row).dump()) + "\n";
            printedUpTo = std::max(printedUpTo, row.seconds);
        }
        if (!lines.empty() && !writeStandardOutput(lines, "the readings")) return 1;
        if (!options.watch || (replay && replay->finished())) break;
        if (replay && speed == 0) {
            virtualTime += options.intervalSeconds;
            if (interrupts.waitFor(0)) break;
        } else if (interrupts.waitFor(options.intervalSeconds / (replay ? speed : 1))) {
            break;
        }
    }
    for (const auto& line : sessionSummaryLines(session)) writeStandardErrorLine(line);
    return 0;
}

int runWindowed(const CommandLineOptions&, int argc, char** argv) {
    if (const auto problem = UIApplicationDisplayProblem()) {
        say("no display (" + *problem + "); printing the text report instead");
        return printTextReport(argc, argv);
    }
    std::string error;
    const UIKitGuiModule* gui = UIKitGuiModuleLoad(&error);
    if (!gui) {
        say("the windowed screens cannot be loaded (" + error + "); printing the text report instead");
        return printTextReport(argc, argv);
    }
    // A launch of the windowed application: it counts (launch counter and build number are written). The window
    // paints from the bundled (or cached) record at once and takes a refreshed one in place when it arrives.
    AppDelegate delegate(
        AppDelegate::Options{.refreshDeadline = std::chrono::milliseconds(0), .countLaunchInBackground = true});
    return UIApplicationMain(argc, argv, delegate, UIApplicationKind::Windowed, [gui, &delegate](UIApplication& app) {
        std::string reason;
        if (!gui->showMainWindow(&reason)) {
            say("the window cannot be shown: " + reason);
            app.terminateWithStatus(1);
            return;
        }
        AppDelegate::installReviewRequestBar(*gui);
        // Copies of the report that earlier runs handed to the browser have been read by now.
        host::removeEndedHandoffFolders(host::handoffParentFolder(), kReportCopyFolderPrefix);
        delegate.followKeyWindowScreen();
    });
}

} // namespace

namespace {

// A plain decimal number ("5", "0.5"), the whole text.
std::optional<double> decimalNumber(std::string_view text) {
    double value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The switches of "tavrin report" that take no value, each setting one flag of the options.
struct ReportSwitch {
    std::string_view name;
    bool CommandLineOptions::*flag;
};
constexpr ReportSwitch kReportSwitches[] = {
    {"--mail", &CommandLineOptions::mail},
    {"--redact", &CommandLineOptions::redact},
    {"--offline", &CommandLineOptions::offline},
    {"--schema", &CommandLineOptions::schema},
    {"--hardware-tests", &CommandLineOptions::hardwareTests},
};

} // namespace

std::variant<CommandLineOptions, CommandLineError> parseCommandLine(std::span<const std::string_view> arguments) {
    CommandLineOptions options;
    bool formatGiven = false;
    bool optionsEnded = false;   // after "--" every argument is a plain word
    bool anythingBefore = false; // the mode word comes first
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
        const bool first = !anythingBefore;
        anythingBefore = true;
        if (optionsEnded || !argument.starts_with("-") || argument == "-") {
            if (argument == "report" && first) {
                options.mode = CommandLineOptions::Mode::Report;
                continue;
            }
            if (argument == "diff" && first) {
                options.mode = CommandLineOptions::Mode::Diff;
                continue;
            }
            if (argument == "battery" && first) {
                options.mode = CommandLineOptions::Mode::Battery;
                continue;
            }
            if (options.mode == CommandLineOptions::Mode::Diff && options.diffFiles.size() < 2) {
                options.diffFiles.emplace_back(argument);
                continue;
            }
            return CommandLineError{"unexpected argument '" + std::string(argument) + "'"};
        }
        // "--name=value" and "--name value" both work for the options that take a value.
        std::optional<std::string_view> attached;
        if (argument.starts_with("--")) {
            if (auto equals = argument.find('='); equals != std::string_view::npos) {
                attached = argument.substr(equals + 1);
                argument = argument.substr(0, equals);
            }
        }
        auto value = [&]() -> std::optional<std::string_view> {
            if (attached) return attached;
            if (i + 1 < arguments.size()) return arguments[++i];
            return std::nullopt;
        };
        auto noValue = [&]() -> std::optional<CommandLineError> {
            if (attached) return CommandLineError{"option " + std::string(argument) + " takes no value"};
            return std::nullopt;
        };
        const auto reportSwitch = std::find_if(std::begin(kReportSwitches), std::end(kReportSwitches),
                                               [&](const ReportSwitch& s) { return s.name == argument; });
        const bool reportOnly = reportSwitch != std::end(kReportSwitches) || argument == "--output";
        const bool diffOnly = argument == "--all";
        const bool batteryOnly = argument == "--watch" || argument == "--interval" || argument == "--replay-speed";
        if (batteryOnly && options.mode != CommandLineOptions::Mode::Battery) {
            return CommandLineError{"option " + std::string(argument) + " belongs to 'tavrin battery'"};
        }
        if (reportOnly && options.mode != CommandLineOptions::Mode::Report) {
            return CommandLineError{"option " + std::string(argument) + " belongs to 'tavrin report'"};
        }
        if (diffOnly && options.mode != CommandLineOptions::Mode::Diff) {
            return CommandLineError{"option " + std::string(argument) + " belongs to 'tavrin diff'"};
        }
        if (argument == "--format" && options.mode == CommandLineOptions::Mode::Windowed) {
            return CommandLineError{"option --format belongs to 'tavrin report' and 'tavrin diff'"};
        }

        if (argument == "--help" || argument == "-h") {
            if (auto error = noValue()) return *error;
            options.help = true;
        } else if (argument == "--version" || argument == "-V") {
            if (auto error = noValue()) return *error;
            options.version = true;
        } else if (argument == "--verbose") {
            if (auto error = noValue()) return *error;
            options.verbose = true;
        } else if (argument == "--debug") {
            if (auto error = noValue()) return *error;
            options.debug = true;
        } else if (argument == "--device-root") {
            auto dir = value();
            if (!dir || dir->empty()) return CommandLineError{"option --device-root needs a directory"};
            options.deviceRoot = std::filesystem::path(*dir);
        } else if (argument == "--watch") {
            if (auto error = noValue()) return *error;
            options.watch = true;
        } else if (argument == "--interval" || argument == "--replay-speed") {
            const bool interval = argument == "--interval";
            auto text = value();
            const auto seconds = text ? decimalNumber(*text) : std::nullopt;
            // A battery's figures change slower than once a second; a day is the longest useful wait.
            if (interval && (!seconds || *seconds < 1 || *seconds > 86400))
                return CommandLineError{"option --interval needs seconds from 1 to 86400"};
            if (!interval && (!seconds || *seconds < 0 || *seconds > 1e6))
                return CommandLineError{"option --replay-speed needs a factor from 0 (no waiting) to 1000000"};
            (interval ? options.intervalSeconds : options.replaySpeed) = *seconds;
        } else if (argument == "--format" && options.mode == CommandLineOptions::Mode::Battery) {
            auto name = value();
            if (name == "csv")
                options.sessionFormat = SessionFormat::Csv;
            else if (name == "json")
                options.sessionFormat = SessionFormat::Json;
            else
                return CommandLineError{"option --format of 'tavrin battery' needs csv or json"};
        } else if (diffOnly) {
            if (auto error = noValue()) return *error;
            options.all = true;
        } else if (reportSwitch != std::end(kReportSwitches)) {
            if (auto error = noValue()) return *error;
            options.*(reportSwitch->flag) = true;
        } else if (argument == "--format") {
            const bool diff = options.mode == CommandLineOptions::Mode::Diff;
            const char* formats = diff ? "text or json" : "html, text, json or openmetrics";
            auto name = value();
            if (!name) return CommandLineError{"option --format needs " + std::string(formats)};
            auto format = formatNamed(*name);
            if (!format || (diff && *format != ReportFormat::Text && *format != ReportFormat::Json))
                return CommandLineError{"unknown format '" + std::string(*name) + "' (" + formats + ")"};
            options.format = *format;
            formatGiven = true;
        } else if (argument == "--output") {
            auto file = value();
            if (!file || file->empty()) return CommandLineError{"option --output needs a file name"};
            options.output = std::filesystem::path(*file);
        } else {
            return CommandLineError{"unknown option '" + std::string(arguments[i]) + "'"};
        }
    }
    // The mail variant is a form of the HTML report; the text and JSON forms carry every row with its flags.
    if (options.mail && formatGiven && options.format != ReportFormat::Html) {
        return CommandLineError{"option --mail needs the html format"};
    }
    if (options.mode == CommandLineOptions::Mode::Diff) {
        if (!formatGiven) options.format = ReportFormat::Text;
        if (options.diffFiles.size() != 2 && !options.help && !options.version)
            return CommandLineError{"tavrin diff needs two reports, OLD.json and NEW.json"};
    }
    return options;
}

std::string commandLineHelp() {
    return "Usage: tavrin [--device-root DIR] [--verbose] [--debug]\n"
           "       tavrin report [--mail] [--format FORMAT] [--output FILE] [--redact]\n"
           "                     [--offline] [--hardware-tests] [--device-root DIR]\n"
           "       tavrin report --schema [--output FILE]\n"
           "       tavrin diff [--all] [--format text|json] OLD.json NEW.json\n"
           "       tavrin battery [--watch] [--interval S] [--format csv|json]\n"
           "                      [--replay-speed X] [--device-root DIR]\n"
           "\n"
           "tavrin shows what this device is made of in a window. Without a display it\n"
           "prints the text report instead.\n"
           "\n"
           "tavrin report runs the launch without windows and writes the report; the\n"
           "user defaults are read but never changed.\n"
           "  --mail               the variant e-mailed to the maker (html only)\n"
           "  --format FORMAT      html (default), text (pages in columns), json (every\n"
           "                       row with its flags and typed value) or openmetrics\n"
           "                       (gauges for a metrics textfile collector)\n"
           "  --output FILE        write to FILE instead of standard output; a regular\n"
           "                       file is replaced in one step, a new one is readable\n"
           "                       by its owner only\n"
           "  --redact             hide IP and hardware addresses, the Wi-Fi name and\n"
           "                       BSSID, serial numbers and the host name behind a\n"
           "                       fixed mark, for posting the report in public\n"
           "  --offline            use the bundled device record without asking the\n"
           "                       update server\n"
           "  --hardware-tests     send the hardware tests' results with --mail too (the\n"
           "                       other forms show them whenever tests were run)\n"
           "  --schema             write the JSON Schema of the json report instead\n"
           "\n"
           "tavrin diff compares two json reports page by page and row by row.\n"
           "  --all                include values that change while the device runs\n"
           "                       (uptime, free memory and storage, battery level,\n"
           "                       addresses, readings)\n"
           "  --format FORMAT      text (default) or json\n"
           "\n"
           "tavrin battery writes every battery's and adapter's readings as one line per\n"
           "supply: level, energy, charge, power (positive into the battery), voltage,\n"
           "current, temperature, and an adapter's rating. A summary (rate, time to full\n"
           "or empty, health, charger verdict) follows on standard error.\n"
           "  --watch              sample again every interval until interrupted (Ctrl-C),\n"
           "                       then write the summary\n"
           "  --interval S         seconds between samples (1 or more, default 5)\n"
           "  --format FORMAT      csv (default, with a header line) or json (one object\n"
           "                       per line)\n"
           "  --replay-speed X     under a device root with a timeline.txt, replay it X\n"
           "                       times as fast (default 1; 0: without waiting, ending\n"
           "                       with the timeline)\n"
           "\n"
           "Every mode:\n"
           "  --device-root DIR    read /proc, /sys, /dev and /etc/os-release under DIR\n"
           "                       (a captured device with its device.json)\n"
           "  --verbose            write the log to standard error as well as to the\n"
           "                       system log, which keeps it under the name tavrin;\n"
           "                       TAVRIN_LOG=stderr in the environment does the same.\n"
           "                       Without a system log the log always goes to standard\n"
           "                       error.\n"
           "  --debug              also log why a value is absent (a missing or garbled\n"
           "                       file, a skipped device, an unmatched device record),\n"
           "                       each reason once; implies --verbose.\n"
           "                       TAVRIN_LOG=debug does the same.\n"
           "  -h, --help           this text\n"
           "  -V, --version        the version and build number\n"
           "  --                   ends the options\n"
           "\n"
           "Exit status: 0 on success, 1 when the device root or the output cannot be\n"
           "used, 2 for wrong options. tavrin diff: 0 when the reports are equal, 1 when\n"
           "they differ, 2 on error.\n";
}

std::optional<std::string> writeReportFile(const std::filesystem::path& file, std::string_view text) {
    NSError error;
    if (NSFileManager::defaultManager().createFileAtPath_contents_attributes(file.string(), text,
                                                                             {{NSFilePosixPermissions, 0600}}, &error))
        return std::nullopt;
    return error.localizedDescription();
}

int tavrinMain(int argc, char** argv) {
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    auto parsed = parseCommandLine(arguments);
    if (auto* error = std::get_if<CommandLineError>(&parsed)) {
        say(error->message + " (see tavrin --help)");
        return 2;
    }
    const auto& options = std::get<CommandLineOptions>(parsed);
    // TAVRIN_LOG=debug reaches standard error by itself (host/HostLog.h); --debug asks for both.
    const char* logVariable = std::getenv("TAVRIN_LOG");
    if (options.verbose || options.debug) setVerboseLogging(true);
    if (options.debug || (logVariable && std::string_view(logVariable) == "debug")) setDebugLogging(true);
    if (options.help) {
        return writeStandardOutput(commandLineHelp(), "the help") ? 0 : 1;
    }
    if (options.version) {
        return writeStandardOutput(std::string(kProgram) + " " + versionText() + "\n", "the version") ? 0 : 1;
    }
    if (options.deviceRoot) {
        if (const auto problem = host::deviceRootProblem(*options.deviceRoot)) {
            say("device root " + options.deviceRoot->string() + " " + *problem);
            return 1;
        }
        if (!host::setDeviceRoot(*options.deviceRoot)) {
            say("cannot use " + options.deviceRoot->string() + " as the device root");
            return 1;
        }
    }

    // The runs without windows are short and have few threads: one allocation arena serves them all.
    if (options.mode != CommandLineOptions::Mode::Windowed) host::shareOneAllocationArena();
    if (options.mode == CommandLineOptions::Mode::Battery) {
        const int status = runBatteryWatch(options);
        std::fflush(nullptr);
        std::_Exit(status);
    }
    if (options.mode == CommandLineOptions::Mode::Diff) {
        const int status = runDiff(options);
        std::fflush(nullptr);
        std::_Exit(status);
    }
    const int status = options.mode == CommandLineOptions::Mode::Report ? runReport(options, argc, argv)
                                                                        : runWindowed(options, argc, argv);
    // Threads started at launch (the power-source listener, the URL loader) live until the process ends; they are
    // not torn down, so the process ends here without running static destructors.
    std::fflush(nullptr);
    std::_Exit(status);
}
