// "tavrin battery" end to end over replayed traces: the CSV lines of the watch read back to exactly the numbers of
// the JSON export, and Ctrl-C (SIGINT) ends the watch cleanly with its summary. The replay runs without waiting
// (--replay-speed 0) where the test only needs the numbers.
#include "ProcessRunner.h"
#include "TestSupport.h"

#include "PowerSessionExport.h"

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <sstream>

// Declared here so that posix_spawn below can hand the child the same environment this test
// process runs with.
extern char** environ;

namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// Splits on newlines, which std::getline drops. A final newline adds no empty entry, so "a\nb\n"
// gives {"a", "b"}, and a last line without a newline is still kept.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> result;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) result.push_back(field);
    if (!line.empty() && line.back() == ',') result.emplace_back();
    return result;
}

// An empty field stands for a missing reading and comes back as nullopt. Any other text must parse
// to its last character, or the test records a failure and still returns whatever value from_chars
// left.
std::optional<double> number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_TRUE(ec == std::errc() && ptr == text.data() + text.size()) << text;
    return value;
}

// A CSV line of the watch read back into a row (the supply names of these traces need no quoting).
SessionRow rowFrom(const std::string& line) {
    const auto f = fields(line);
    EXPECT_EQ(f.size(), 12u) << line;
    // Only after recording the failure does this return an empty row, so the indexing below never
    // reads past the fields.
    if (f.size() != 12) return {};
    // Fields 4 to 11 stay optional, so a blank reading survives the round trip as no value rather
    // than as zero.
    return SessionRow{*number(f[0]), f[1],         f[2],         f[3],         number(f[4]),  number(f[5]),
                      number(f[6]),  number(f[7]), number(f[8]), number(f[9]), number(f[10]), number(f[11])};
}

// Each device is watched twice from the same replayed trace, differing only in --format, so the
// two outputs describe the same samples.
TEST(BatteryWatch, CsvRoundTripsThroughTheJsonExport) {
    for (const char* device : {"thinkpad-t14", "dell-xps13", "pinephone"}) {
        SCOPED_TRACE(device);
        const std::vector<std::string> common = {
            "battery",        "--watch", "--interval",    "300",
            "--replay-speed", "0",       "--device-root", testsupport::deviceFixture(device).string()};
        auto csvArguments = common;
        csvArguments.insert(csvArguments.end(), {"--format", "csv"});
        auto jsonArguments = common;
        jsonArguments.insert(jsonArguments.end(), {"--format", "json"});
        const auto csv = testsupport::runProgram("tavrin", csvArguments);
        const auto jsonRun = testsupport::runProgram("tavrin", jsonArguments);
        ASSERT_EQ(csv.status, 0) << csv.err;
        ASSERT_EQ(jsonRun.status, 0) << jsonRun.err;

        const auto csvLines = lines(csv.out);
        const auto jsonLines = lines(jsonRun.out);
        ASSERT_GT(csvLines.size(), 10u);
        EXPECT_EQ(csvLines[0], sessionCsvHeader());
        ASSERT_EQ(csvLines.size() - 1, jsonLines.size()) << "one line per supply and sample in both";
        for (size_t i = 1; i < csvLines.size(); ++i) {
            const auto row = rowFrom(csvLines[i]);
            EXPECT_EQ(sessionRowJson(row), json::parse(jsonLines[i - 1])) << csvLines[i];
            EXPECT_EQ(sessionCsvLine(row), csvLines[i]) << "and back to the same text";
        }
        // The summary comes after the readings, on standard error, in both runs alike.
        EXPECT_THAT(csv.err, HasSubstr("samples over"));
        // Standard error is expected to match exactly across both runs, so the summary text must
        // not depend on the output format.
        EXPECT_EQ(csv.err, jsonRun.err);
    }
}

TEST(BatteryWatch, TheWeakPortIsNamedInTheSummary) {
    const auto run =
        testsupport::runProgram("tavrin", {"battery", "--watch", "--interval", "30", "--replay-speed", "0",
                                           "--device-root", testsupport::deviceFixture("pinephone").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("from axp20x-usb; try another charger or cable"));
}

// The child is spawned by hand instead of through runProgram, because the test must signal it
// while it is still running.
TEST(BatteryWatch, InterruptEndsItCleanlyWithTheSummary) {
    int out[2];
    // O_CLOEXEC keeps the read end out of the child. The dup2 onto descriptor 1 gives the child a
    // copy without that flag.
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    testsupport::TempDir dir;
    const auto errFile = dir.path() / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // Standard error goes to a file and not a pipe, so the child never blocks on a full pipe that
    // nobody reads before waitpid.
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string program = (testsupport::binaryDir() / "tavrin").string();
    const std::string root = testsupport::deviceFixture("thinkpad-t14").string();
    // Without --replay-speed the trace plays at its own pace, one second apart, so the watch is
    // still running when the signal arrives.
    std::vector<std::string> arguments = {program, "battery", "--watch", "--interval", "1", "--device-root", root};
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    // Reads until the header and the first readings are there: the watch is running.
    std::string received;
    char buffer[4096];
    while (std::count(received.begin(), received.end(), '\n') < 3) {
        pollfd ready{out[0], POLLIN, 0};
        if (::poll(&ready, 1, 20000) <= 0) break;
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        received.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_GE(std::count(received.begin(), received.end(), '\n'), 3) << received;
    ::kill(pid, SIGINT);
    // This drains everything the child wrote before exiting. End of file comes only once the
    // child's standard output is closed.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Under SIGINT's default action the child would end by the signal, so it must catch the signal
    // and return normally.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal instead of stopping";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_THAT(testsupport::readFile(errFile), HasSubstr("BAT0: "));
    EXPECT_THAT(received, HasSubstr(",battery,BAT0,Discharging,"));
}

TEST(BatteryWatch, WrongOptionsAreRefused) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"battery", "--interval", "0"}, "option --interval needs seconds from 1 to 86400"},
        {{"battery", "--interval", "soon"}, "option --interval needs seconds"},
        {{"battery", "--format", "html"}, "option --format of 'tavrin battery' needs csv or json"},
        {{"battery", "--replay-speed", "-1"}, "option --replay-speed needs a factor"},
        {{"report", "--watch"}, "option --watch belongs to 'tavrin battery'"},
    };
    for (const auto& c : cases) {
        const auto run = testsupport::runProgram("tavrin", c.arguments);
        // Exit status 2 is what every refused option is expected to give.
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_THAT(run.err, HasSubstr(c.message));
    }
}

} // namespace
