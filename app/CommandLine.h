// The command line: "tavrin" (the windowed application) and "tavrin report ...", with --device-root, --help and
// --version in every mode.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

enum class ReportFormat { Html, Text, Json };

struct CommandLineOptions {
    enum class Mode { Windowed, Report } mode = Mode::Windowed;
    bool help = false;
    bool version = false;
    bool mail = false;                               // report: the mail variant of the HTML report
    ReportFormat format = ReportFormat::Html;        // report
    std::optional<std::filesystem::path> output;     // report: standard output unless set
    bool redact = false;                             // report: addresses, Wi-Fi identity, serials, host name hidden
    bool offline = false;                            // report: the bundled device record, no online refresh
    std::optional<std::filesystem::path> deviceRoot; // every mode
};

// A one-line explanation of what is wrong with the arguments.
struct CommandLineError {
    std::string message;
};

// Parses the arguments after the program name.
std::variant<CommandLineOptions, CommandLineError> parseCommandLine(std::span<const std::string_view> arguments);

std::string commandLineHelp();

// Writes text to file through a temporary file beside it and a rename, so that readers never see a half-written
// report and an existing file survives a failed write. Returns an error message, or nothing on success.
std::optional<std::string> writeFileAtomically(const std::filesystem::path& file, std::string_view text);

int tavrinMain(int argc, char** argv);
