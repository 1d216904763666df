// The ground's log sink: one plain line per message, without level, in the system log (syslog(3), identifier
// "tavrin") and, when asked for or when there is no system log, on standard error. Every layer's log ends here
// (foundation's NSLog formats, then calls hostLogLine); tests capture the lines through LogCapture. Messages meant
// for the user (errors with an exit status) do not go through here: they are written with writeStandardErrorLine.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

void hostLogLine(std::string_view line);

// Where a log line goes: always to the system log; to standard error as well with --verbose, with TAVRIN_LOG=stderr
// (or =debug, which also switches the debug channel on), or where no system log listens (its socket is absent), so that
// nothing is lost.
struct LogDestinations {
    bool systemLog = true;
    bool standardError = false;
    bool operator==(const LogDestinations&) const = default;
};
LogDestinations logDestinations(bool verbose, std::string_view tavrinLogVariable, bool systemLogSocketExists);

// --verbose: every log line on standard error too, for the rest of the process.
void setVerboseLogging(bool verbose);
// The system log's socket whose presence is checked (/dev/log); tests point it elsewhere.
void setSystemLogSocketPath(std::filesystem::path path);

// Writes one line (a newline is added) to standard error, escaped for the terminal as every line there is
// (host/TextEncoding.h): a file name, a server's reply or a settings value cannot act on the terminal.
void writeStandardErrorLine(std::string_view line);
// Whether standard output is a terminal, where a document is written escaped with its line breaks kept.
bool standardOutputIsTerminal();

// While an instance lives, every logged line is also kept in it. With quiet set, lines do not reach standard
// error or syslog while it lives (tests that provoke many failures use this).
class LogCapture {
public:
    explicit LogCapture(bool quiet = true);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    bool contains(std::string_view line) const;          // an exact line
    size_t countContaining(std::string_view part) const; // lines that contain part
    void clear();

    struct Impl;

private:
    Impl* impl_;
};
