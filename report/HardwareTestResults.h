// The results of the guided hardware tests (touch, buttons, vibration, audio, sensors, position): what each test
// ended in, when, and why, kept in $XDG_STATE_HOME/tavrin/hardware-tests.json (else ~/.local/state/tavrin/) until
// the test runs again. The window writes them; the report of the window and of the command line reads them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class HardwareTestOutcome { passed, failed, skipped };

struct HardwareTestResult {
    std::string test;           // the test's identifier: "touchGrid", "buttons", ...
    HardwareTestOutcome result; // a device without the hardware skips, never fails
    int64_t time = 0;           // when the test ended, seconds since 1970 (UTC)
    std::string detail;         // what was measured or missing, in English

    bool operator==(const HardwareTestResult&) const = default;
};

// "pass", "fail", "skip": the result as the JSON forms write it.
std::string_view hardwareTestOutcomeName(HardwareTestOutcome outcome);
std::optional<HardwareTestOutcome> hardwareTestOutcomeNamed(std::string_view name);

// The English title of a test ("Touch Grid" for "touchGrid"), the key of its translations; an unknown test keeps
// its identifier.
std::string_view hardwareTestTitle(std::string_view test);
// "Passed", "Failed", "Skipped".
std::string_view hardwareTestOutcomeTitle(HardwareTestOutcome outcome);

// "2026-12-17T10:45:03Z": the time stamp in UTC, the same under every locale and time zone.
std::string hardwareTestTimeText(int64_t secondsSince1970);

// The results file: $XDG_STATE_HOME/tavrin/hardware-tests.json (an absolute path only), else
// ~/.local/state/tavrin/hardware-tests.json; empty when neither is known.
std::filesystem::path hardwareTestResultsFile();

// {"results": [{"test", "result", "time", "detail"}...]}. Reading is strict per entry: an entry with a missing or
// mistyped member, or a test named twice, is left out; a file that is not such an object reads as no results,
// with the reason in error.
std::string hardwareTestResultsJSON(const std::vector<HardwareTestResult>& results);
std::vector<HardwareTestResult> parseHardwareTestResults(std::string_view text, std::string* error = nullptr);

// The results kept in file, in the order the tests were first run; none when the file is missing, and none (logged
// once) when it is unreadable or corrupt.
std::vector<HardwareTestResult> loadHardwareTestResults(const std::filesystem::path& file = hardwareTestResultsFile());

// Keeps result in file in place of the same test's earlier one, atomically, readable by the user only, under a
// lock so that two windows lose no result. A corrupt file is replaced. Nothing on success, else why not.
std::optional<std::string> recordHardwareTestResult(const HardwareTestResult& result,
                                                    const std::filesystem::path& file = hardwareTestResultsFile());
