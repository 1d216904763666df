// Command-line handling: the arguments, the launch sequence without windows, and the report in the chosen form.
// Both modes run the same launch as the windowed application, and neither changes the user defaults.
#include "CommandLine.h"

#include "AppDelegate.h"
#include "ReportBuilder.h"
#include "ReportFormats.h"

#include "foundation/NSBundle.h"
#include "UIDeviceThread.h"

#include "foundation/NSNotificationCenter.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSThread.h"
#include "foundation/NSUserDefaults.h"
#include "host/DeviceRoot.h"
#include "uikit/UIApplication.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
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
    return std::nullopt;
}

// The report screen and the detail page are the senders of the battery refresh in the application; on the
// command line this stands in for them.
const int kCommandLineSender = 0;

std::string produceReport(AppDelegate& delegate, const CommandLineOptions& options) {
    auto overview = delegate.overviewItems();
    auto pages = delegate.detailPages();
    const ItemList noItems;
    const PageList noPages;
    switch (options.format) {
    case ReportFormat::Html:
        return buildReport(options.mail ? ReportVariant::Mail : ReportVariant::Preview, pages ? *pages : noPages,
                           &kCommandLineSender);
    case ReportFormat::Text:
    case ReportFormat::Json: {
        // Fresh battery values, as the HTML report has them.
        NSNotificationCenter::defaultCenter().postNotificationName("checkBatteryStatus", &kCommandLineSender);
        const CatalogueSnapshot snapshot{versionText(), overview ? *overview : noItems, pages ? *pages : noPages};
        return options.format == ReportFormat::Text ? reportText(snapshot) : reportJSON(snapshot);
    }
    }
    return {};
}

bool writeStandardOutput(std::string_view text) {
    const size_t written = std::fwrite(text.data(), 1, text.size(), stdout);
    return written == text.size() && std::fflush(stdout) == 0;
}

// Launch ends with the power-source listener asked to switch battery monitoring on, on its own thread; until it
// has, the battery rows read "Unknown". A report written at once would show that although the device has a
// battery, so the main loop runs until the listener has worked through its start (its first reading and the
// capture it hands to the main thread), at most a few seconds.
void awaitListenerStart() {
    auto& listener = UIDeviceThread::sharedUIDevice();
    if (!listener.listenerThread) return;
    auto started = std::make_shared<std::atomic<bool>>(false);
    // Queued behind the listener's start, so it runs once that is done.
    listener.listenerThread->performBlock([started] { started->store(true); }, false);
    NSRunLoop::mainRunLoop().runUntil([&] { return started->load(); }, 5.0);
}

// Runs the launch sequence on the main run loop without windows, then hands the delegate to work; its result is
// the exit status.
int runLaunched(const std::function<int(AppDelegate&)>& work, int argc, char** argv) {
    AppDelegate delegate;
    return UIApplicationMain(argc, argv, delegate, UIApplicationKind::Headless, [&](UIApplication& app) {
        awaitListenerStart();
        app.terminateWithStatus(work(delegate));
    });
}

int runReport(const CommandLineOptions& options, int argc, char** argv) {
    // The report looks at the installed application; it must not count as one of its launches.
    NSUserDefaults::standardUserDefaults().setReadOnly(true);
    return runLaunched(
        [&](AppDelegate& delegate) {
            const std::string document = produceReport(delegate, options);
            if (options.output) {
                if (auto error = writeFileAtomically(*options.output, document)) {
                    std::fprintf(stderr, "%s: %s\n", kProgram, error->c_str());
                    return 1;
                }
                return 0;
            }
            if (!writeStandardOutput(document)) {
                std::fprintf(stderr, "%s: could not write the report to standard output\n", kProgram);
                return 1;
            }
            return 0;
        },
        argc, argv);
}

int runWindowed(const CommandLineOptions&, int argc, char** argv) {
    if (UIApplicationHasDisplay()) {
        std::fprintf(stderr,
                     "%s: the windowed screens are not part of this build yet; printing the text report instead\n",
                     kProgram);
    } else {
        std::fprintf(stderr,
                     "%s: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); printing the text report instead\n",
                     kProgram);
    }
    // Printing the report is not a launch of the windowed application, so it does not count as one.
    NSUserDefaults::standardUserDefaults().setReadOnly(true);
    CommandLineOptions text;
    text.format = ReportFormat::Text;
    return runLaunched(
        [&](AppDelegate& delegate) {
            if (!writeStandardOutput(produceReport(delegate, text))) {
                std::fprintf(stderr, "%s: could not write the report to standard output\n", kProgram);
                return 1;
            }
            return 0;
        },
        argc, argv);
}

} // namespace

std::variant<CommandLineOptions, CommandLineError> parseCommandLine(std::span<const std::string_view> arguments) {
    CommandLineOptions options;
    bool formatGiven = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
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
        auto takesNoValue = [&]() { return !attached; };

        if (argument == "--help" || argument == "-h") {
            if (!takesNoValue()) return CommandLineError{"option --help takes no value"};
            options.help = true;
        } else if (argument == "--version") {
            if (!takesNoValue()) return CommandLineError{"option --version takes no value"};
            options.version = true;
        } else if (argument == "--device-root") {
            auto dir = value();
            if (!dir || dir->empty()) return CommandLineError{"option --device-root needs a directory"};
            options.deviceRoot = std::filesystem::path(*dir);
        } else if (argument == "--mail" || argument == "--format" || argument == "--output") {
            if (options.mode != CommandLineOptions::Mode::Report) {
                return CommandLineError{"option " + std::string(argument) + " belongs to 'tavrin report'"};
            }
            if (argument == "--mail") {
                if (!takesNoValue()) return CommandLineError{"option --mail takes no value"};
                options.mail = true;
            } else if (argument == "--format") {
                auto name = value();
                if (!name) return CommandLineError{"option --format needs html, text or json"};
                auto format = formatNamed(*name);
                if (!format)
                    return CommandLineError{"unknown format '" + std::string(*name) + "' (html, text or json)"};
                options.format = *format;
                formatGiven = true;
            } else {
                auto file = value();
                if (!file || file->empty()) return CommandLineError{"option --output needs a file name"};
                options.output = std::filesystem::path(*file);
            }
        } else if (argument == "report" && i == 0) {
            options.mode = CommandLineOptions::Mode::Report;
        } else if (argument.starts_with("-")) {
            return CommandLineError{"unknown option '" + std::string(arguments[i]) + "'"};
        } else {
            return CommandLineError{"unexpected argument '" + std::string(argument) + "'"};
        }
    }
    // The mail variant is a form of the HTML report; the text and JSON forms carry every row with its flags.
    if (options.mail && formatGiven && options.format != ReportFormat::Html) {
        return CommandLineError{"option --mail needs the html format"};
    }
    return options;
}

std::string commandLineHelp() {
    return "Usage: tavrin [--device-root DIR]\n"
           "       tavrin report [--mail] [--format html|text|json] [--output FILE] [--device-root DIR]\n"
           "\n"
           "tavrin                 the windowed application; without a display (and, for now, always) it prints\n"
           "                       the text report instead\n"
           "tavrin report          runs the launch without windows and writes the report; the user defaults are\n"
           "                       read but never changed\n"
           "  --mail               the variant that is e-mailed to the maker, instead of the previewed one (html)\n"
           "  --format FORMAT      html (default), text (pages and sections in columns) or json (every row)\n"
           "  --output FILE        write to FILE (replaced in one step) instead of standard output\n"
           "--device-root DIR      read /proc, /sys, /dev and /etc/os-release under DIR, a captured device with its\n"
           "                       device.json, instead of this machine\n"
           "--help                 this text\n"
           "--version              the version and build number\n"
           "\n"
           "Exit status: 0 on success, 1 when the device root or the output cannot be used, 2 for wrong options.\n";
}

std::optional<std::string> writeFileAtomically(const std::filesystem::path& file, std::string_view text) {
    const auto directory = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    std::random_device random;
    const auto temporary =
        directory / ("." + file.filename().string() + ".tmp-" + std::to_string(random()) + std::to_string(random()));
    auto failed = [&](const std::string& what) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return what;
    };
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return "cannot create a file in " + directory.string();
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        if (!out) return failed("cannot write " + temporary.string());
    }
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    if (error) return failed("cannot replace " + file.string() + ": " + error.message());
    return std::nullopt;
}

int tavrinMain(int argc, char** argv) {
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    auto parsed = parseCommandLine(arguments);
    if (auto* error = std::get_if<CommandLineError>(&parsed)) {
        std::fprintf(stderr, "%s: %s (see tavrin --help)\n", kProgram, error->message.c_str());
        return 2;
    }
    const auto& options = std::get<CommandLineOptions>(parsed);
    if (options.help) {
        std::fputs(commandLineHelp().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s %s\n", kProgram, versionText().c_str());
        return 0;
    }
    if (options.deviceRoot) {
        if (const auto problem = host::deviceRootProblem(*options.deviceRoot)) {
            std::fprintf(stderr, "%s: device root %s %s\n", kProgram, options.deviceRoot->c_str(), problem->c_str());
            return 1;
        }
        if (!host::setDeviceRoot(*options.deviceRoot)) {
            std::fprintf(stderr, "%s: cannot use %s as the device root\n", kProgram, options.deviceRoot->c_str());
            return 1;
        }
    }

    const int status = options.mode == CommandLineOptions::Mode::Report ? runReport(options, argc, argv)
                                                                        : runWindowed(options, argc, argv);
    // Threads started at launch (the power-source listener, the URL loader) live until the process ends; they are
    // not torn down, so the process ends here without running static destructors.
    std::fflush(nullptr);
    std::_Exit(status);
}
