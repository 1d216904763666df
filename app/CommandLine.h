// The command line: "tavrin" (the windowed application), "tavrin report ...", "tavrin diff OLD NEW" and
// "tavrin battery [--watch ...]", with --device-root, --verbose, --debug, --help (-h) and --version (-V) in every mode;
// "--" ends the options.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

enum class ReportFormat { Html, Text, Json, OpenMetrics };
enum class SessionFormat { Csv, Json };

struct CommandLineOptions {
    enum class Mode { Windowed, Report, Diff, Battery } mode = Mode::Windowed;
    bool help = false;
    bool version = false;
    bool mail = false;                               // report: the mail variant of the HTML report
    ReportFormat format = ReportFormat::Html;        // report
    std::optional<std::filesystem::path> output;     // report: standard output unless set
    bool redact = false;                             // report: addresses, Wi-Fi identity, serials, host name hidden
    bool offline = false;                            // report: the bundled device record, no online refresh
    bool schema = false;                             // report: the report schema instead of a report
    bool hardwareTests = false;                      // report: the mail variant with the hardware-test results
    bool all = false;                                // diff: volatile values too
    std::vector<std::filesystem::path> diffFiles;    // diff: OLD and NEW
    bool watch = false;                              // battery: sample until interrupted
    double intervalSeconds = 5;                      // battery: between two samples of the watch
    SessionFormat sessionFormat{};                   // battery: csv unless set
    double replaySpeed = 1;                          // battery: a device root's timeline, times as fast (0: no wait)
    std::optional<std::filesystem::path> deviceRoot; // every mode
    bool verbose = false;                            // every mode: log lines on standard error too
    bool debug = false;                              // every mode: the debug channel on, and --verbose
};

// A one-line explanation of what is wrong with the arguments.
struct CommandLineError {
    std::string message;
};

// Parses the arguments after the program name.
std::variant<CommandLineOptions, CommandLineError> parseCommandLine(std::span<const std::string_view> arguments);

std::string commandLineHelp();

// Writes a report to file: a regular file (or a new one) is replaced in one step and keeps its permissions, a new
// file is readable by its owner only (the report holds addresses and network names), and a device, FIFO or link
// is written through as it is. Returns why the write failed, or nothing on success.
std::optional<std::string> writeReportFile(const std::filesystem::path& file, std::string_view text);

int tavrinMain(int argc, char** argv);
